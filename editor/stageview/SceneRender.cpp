#include "SoftwareRenderer.h"

#include "InstrumentModels.h"
#include "VenueGeometry.h"

#include <algorithm>
#include <array>
#include <cstring>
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

namespace
{
bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }

bool sameView (const StageCamera& a, const StageCamera& b) noexcept
{
    return sameBits (a.yaw, b.yaw) && sameBits (a.elevation, b.elevation) && sameBits (a.distance, b.distance)
        && sameBits (a.panX, b.panX) && sameBits (a.panY, b.panY) && a.topView == b.topView
        && a.viewWidth == b.viewWidth && a.viewHeight == b.viewHeight && sameBits (a.target.x, b.target.x)
        && sameBits (a.target.y, b.target.y) && sameBits (a.target.z, b.target.z);
}

bool drawnInTheVenueLayer (const SceneTriangle& t, const Vec3& eye) noexcept
{
    return t.material != Translucent && ! underTheFloor (t, eye);
}

void render (SceneBuffer& buffer, const StageCamera& camera, const std::vector<StageItem>& items,
             int venuePreset, bool showGrid, float roomSize, VenueLayer* layer)
{
    // A negative size would wrap to an enormous allocation; it renders nothing instead.
    const auto width = std::max (camera.viewWidth, 0);
    const auto height = std::max (camera.viewHeight, 0);
    const auto count = (size_t) width * (size_t) height;

    buffer.width = width;
    buffer.height = height;
    buffer.pixels.resize (count, 0u);
    buffer.depth.resize (count);

    TriangleList list;
    list.reserve (kVenueTriangles + items.size() * kTrianglesPerItem);
    buildVenueGeometry (list, camera, venuePreset);
    const auto venueEnd = list.size();
    for (const auto& item : items)
        buildInstrumentMesh (list, item);

    const RasterContext context (buffer, camera, showGrid, roomSize);
    const auto eye = context.basis.eye;

    const bool reuse = layer != nullptr && layer->valid && sameView (layer->camera, camera)
                    && layer->venuePreset == venuePreset && layer->showGrid == showGrid
                    && sameBits (layer->roomSize, roomSize) && layer->pixels.size() == count;
    if (reuse)
    {
        std::copy (layer->pixels.begin(), layer->pixels.end(), buffer.pixels.begin());
        std::copy (layer->depth.begin(), layer->depth.end(), buffer.depth.begin());
    }
    else
    {
        std::fill (buffer.depth.begin(), buffer.depth.end(), std::numeric_limits<float>::infinity());
        for (int i = 0; i < height; ++i)
        {
            const auto row = buffer.pixels.begin() + (std::ptrdiff_t) ((size_t) i * (size_t) width);
            std::fill (row, row + width, gradientRow ((float) i / (float) height));
        }

        for (size_t i = 0; i < venueEnd; ++i)
            if (drawnInTheVenueLayer (list[i], eye))
                rasterizeTriangle (context, list[i]);

        if (layer != nullptr)
        {
            layer->camera = camera;
            layer->venuePreset = venuePreset;
            layer->showGrid = showGrid;
            layer->roomSize = roomSize;
            layer->valid = true;
            layer->pixels.assign (buffer.pixels.begin(), buffer.pixels.end());
            layer->depth.assign (buffer.depth.begin(), buffer.depth.end());
        }
    }

    // The same order as one pass over the whole list: the venue's part of it
    // comes first. Only surfaces at exactly equal depth could tell the under-floor
    // pass from the list's order, and nothing under the floor meets anything
    // above it except along a line.
    for (size_t i = venueEnd; i < list.size(); ++i)
        if (drawnInTheVenueLayer (list[i], eye))
            rasterizeTriangle (context, list[i]);
    for (const auto& triangle : list)
        if (triangle.material != Translucent && underTheFloor (triangle, eye))
            rasterizeTriangle (context, triangle);

    // Translucent layers blend in list order and leave the depth buffer alone.
    for (const auto& triangle : list)
        if (triangle.material == Translucent)
            rasterizeTriangle (context, triangle);

    applyToneCurve (buffer.pixels);
}
} // namespace

void renderScene (SceneBuffer& buffer, const StageCamera& camera, const std::vector<StageItem>& items,
                  int venuePreset, bool showGrid, float roomSize)
{
    render (buffer, camera, items, venuePreset, showGrid, roomSize, nullptr);
}

void renderScene (SceneBuffer& buffer, const StageCamera& camera, const std::vector<StageItem>& items,
                  int venuePreset, bool showGrid, float roomSize, VenueLayer& layer)
{
    render (buffer, camera, items, venuePreset, showGrid, roomSize, &layer);
}

} // namespace velmora
