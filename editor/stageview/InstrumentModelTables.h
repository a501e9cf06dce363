#pragma once

#include "SceneTypes.h"

namespace velmora
{

// The models of the stage view, built in the instrument's own frame: metres,
// y up from the floor it stands on, front facing -z, x to the right.

// The artwork whose model is drawn: below 0 the Violin, 15 and above 16 the
// Audio source, 16 the main microphone array.
int modelArtwork (int artwork) noexcept;

// Appends the model of one artwork (0..16, as modelArtwork returns it).
// The choir's robes take the item colour.
void buildArtworkModel (TriangleList& list, int modelIndex, Vec3 itemColour);

// Music stand and chair of the seated players; never scaled with the instrument.
void addStandAndChair (TriangleList& list);

} // namespace velmora
