#pragma once

#include "StageItem.h"
#include "SceneTypes.h"

namespace velmora
{

// The item's instrument model, shadow, sound-field ring and selection ring.
void buildInstrumentMesh (TriangleList& list, const StageItem& item);

} // namespace velmora
