#pragma once

#include "StageCamera.h"
#include "StageItem.h"

#include <array>
#include <cstddef>
#include <vector>

namespace velmora
{

// Renders the venue and the items into the buffer, resized to the camera's view.
void renderScene (SceneBuffer& buffer, const StageCamera& camera, const std::vector<StageItem>& items,
                  int venuePreset, bool showGrid, float roomSize);

// The background with the venue's opaque surfaces above the floor, the first
// thing every render draws. Kept between renders, it spares that work (most of
// a render) while only the items move; the picture is the same either way.
struct VenueLayer
{
    StageCamera camera;
    int venuePreset = 0;
    bool showGrid = false;
    float roomSize = 0.0f;
    bool valid = false;
    std::vector<uint32_t> pixels;
    std::vector<float> depth;
};

// As above, starting from the layer when it was drawn for the same view, venue,
// grid and room size, and keeping it for the next render otherwise.
void renderScene (SceneBuffer& buffer, const StageCamera& camera, const std::vector<StageItem>& items,
                  int venuePreset, bool showGrid, float roomSize, VenueLayer& layer);

void rasterizeTriangle (SceneBuffer& buffer, const StageCamera& camera, const SceneTriangle& triangle,
                        bool showGrid, float roomSize);

// What stays the same for every triangle of one render, set up once.
struct RasterContext
{
    RasterContext (SceneBuffer& target, const StageCamera& view, bool grid, float size) noexcept
        : buffer (target), camera (view), basis (viewBasis (view)), showGrid (grid), roomSize (size)
    {
    }

    SceneBuffer& buffer;
    const StageCamera& camera;
    ViewBasis basis;
    bool showGrid;
    float roomSize;
};

void rasterizeTriangle (const RasterContext& context, const SceneTriangle& triangle);

// Copies the finished picture row by row into pixel memory laid out as 32-bit
// words in the machine's byte order (the framework's ARGB image on x86), the
// rows lineStride bytes apart. The pixels are opaque, so premultiplied or not
// makes no difference.
void copyPixelRows (const SceneBuffer& buffer, uint8_t* destination, std::ptrdiff_t lineStride) noexcept;

uint32_t packColour (Vec3 rgb) noexcept;

void buildToneTable (std::array<int32_t, 256>& table) noexcept;

// The process-wide tone curve, built on first use.
const std::array<int32_t, 256>& toneTable() noexcept;

} // namespace velmora
