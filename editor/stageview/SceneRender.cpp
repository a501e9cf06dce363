#include "SoftwareRenderer.h"

#include "InstrumentModels.h"
#include "VenueGeometry.h"

#include <algorithm>
#include <limits>

namespace velmora
{

namespace
{
uint32_t gradientRow (float t) noexcept
{
    return packColour ({ 0.13f * (1.0f - t) + 0.07f * t,
                         0.30f * (1.0f - t) + 0.18f * t,
                         0.31f * (1.0f - t) + 0.20f * t });
}

void applyToneCurve (std::vector<uint32_t>& pixels) noexcept
{
    const auto& t = toneTable();
    for (auto& p : pixels)
        p = 0xff000000u | ((uint32_t) t[(p >> 16) & 0xffu] << 16) | ((uint32_t) t[(p >> 8) & 0xffu] << 8)
          | (uint32_t) t[p & 0xffu];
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
    buildVenueGeometry (list, camera, venuePreset);
    for (const auto& item : items)
        buildInstrumentMesh (list, item);

    for (const auto& triangle : list)
        if (triangle.material != Translucent)
            rasterizeTriangle (buffer, camera, triangle, showGrid, roomSize);

    // Translucent layers blend in list order and leave the depth buffer alone.
    for (const auto& triangle : list)
        if (triangle.material == Translucent)
            rasterizeTriangle (buffer, camera, triangle, showGrid, roomSize);

    applyToneCurve (buffer.pixels);
}

} // namespace velmora
