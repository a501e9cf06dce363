#pragma once

#include "StageCamera.h"

namespace velmora
{

// The room around the stage; its walls stand on the sides far from the eye.
void buildVenueGeometry (TriangleList& list, const StageCamera& camera, int venuePreset);

} // namespace velmora
