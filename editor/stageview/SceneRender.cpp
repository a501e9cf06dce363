#include "SoftwareRenderer.h"

#include "InstrumentModels.h"
#include "VenueGeometry.h"

#include <algorithm>
#include <array>
#include <limits>

namespace velmora
{

namespace
{
// Room for the largest venue and a large model with its rings, so the list grows once.
constexpr size_t kVenueTriangles = 3100;
constexpr size_t kTrianglesPerItem = 2300;

uint32_t gradientRow (float t) noexcept
{
    return packColour ({ 0.13f * (1.0f - t) + 0.07f * t,
                         0.30f * (1.0f - t) + 0.18f * t,
                         0.31f * (1.0f - t) + 0.20f * t });
}

// One table per channel, already shifted into place; runs of equal pixels
// (the background, flat-shaded faces) reuse the last result.
void applyToneCurve (std::vector<uint32_t>& pixels) noexcept
{
    const auto& t = toneTable();
    std::array<uint32_t, 256> red {}, green {}, blue {};
    for (size_t i = 0; i < 256; ++i)
    {
        red[i] = 0xff000000u | ((uint32_t) t[i] << 16);
        green[i] = (uint32_t) t[i] << 8;
        blue[i] = (uint32_t) t[i];
    }

    uint32_t last = 0, lastToned = red[0] | green[0] | blue[0];
    for (auto& p : pixels)
    {
        if (p != last)
        {
            last = p;
            lastToned = red[(p >> 16) & 0xffu] | green[(p >> 8) & 0xffu] | blue[p & 0xffu];
        }
        p = lastToned;
    }
}

// Wholly under the floor plane, seen from above it: hidden wherever the floor is,
// so drawn after it, where the depth test turns most of it away before shading.
bool underTheFloor (const SceneTriangle& t, const Vec3& eye) noexcept
{
    return eye.y > 0.0f && t.a.y < 0.0f && t.b.y < 0.0f && t.c.y < 0.0f;
}
} // namespace

void renderScene (SceneBuffer& buffer, const StageCamera& camera, const std::vector<StageItem>& items,
                  int venuePreset, bool showGrid, float roomSize)
{
    // A negative size would wrap to an enormous allocation; it renders nothing instead.
    const auto width = std::max (camera.viewWidth, 0);
    const auto height = std::max (camera.viewHeight, 0);
    const auto count = (size_t) width * (size_t) height;

    buffer.width = width;
    buffer.height = height;
    buffer.pixels.resize (count, 0u);
    buffer.depth.resize (count);
    std::fill (buffer.depth.begin(), buffer.depth.end(), std::numeric_limits<float>::infinity());

    for (int i = 0; i < height; ++i)
    {
        const auto row = buffer.pixels.begin() + (std::ptrdiff_t) ((size_t) i * (size_t) width);
        std::fill (row, row + width, gradientRow ((float) i / (float) height));
    }

    TriangleList list;
    list.reserve (kVenueTriangles + items.size() * kTrianglesPerItem);
    buildVenueGeometry (list, camera, venuePreset);
    for (const auto& item : items)
        buildInstrumentMesh (list, item);

    const RasterContext context (buffer, camera, showGrid, roomSize);
    const auto eye = context.basis.eye;

    // Only surfaces at exactly equal depth could tell this order from the list's,
    // and nothing under the floor meets anything above it except along a line.
    for (const auto& triangle : list)
        if (triangle.material != Translucent && ! underTheFloor (triangle, eye))
            rasterizeTriangle (context, triangle);
    for (const auto& triangle : list)
        if (triangle.material != Translucent && underTheFloor (triangle, eye))
            rasterizeTriangle (context, triangle);

    // Translucent layers blend in list order and leave the depth buffer alone.
    for (const auto& triangle : list)
        if (triangle.material == Translucent)
            rasterizeTriangle (context, triangle);

    applyToneCurve (buffer.pixels);
}

} // namespace velmora
