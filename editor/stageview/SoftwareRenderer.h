#pragma once

#include "StageCamera.h"
#include "StageItem.h"

#include <array>
#include <vector>

namespace velmora
{

// Renders the venue and the items into the buffer, resized to the camera's view.
void renderScene (SceneBuffer& buffer, const StageCamera& camera, const std::vector<StageItem>& items,
                  int venuePreset, bool showGrid, float roomSize);

void rasterizeTriangle (SceneBuffer& buffer, const StageCamera& camera, const SceneTriangle& triangle,
                        bool showGrid, float roomSize);

uint32_t packColour (Vec3 rgb) noexcept;

void buildToneTable (std::array<int32_t, 256>& table) noexcept;

// The process-wide tone curve, built on first use.
const std::array<int32_t, 256>& toneTable() noexcept;

} // namespace velmora
