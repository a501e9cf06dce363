#include "InstrumentModels.h"

#include "InstrumentModelTables.h"
#include "MeshPrimitives.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
constexpr int kLastStringArtwork = 3;
constexpr int kLastSeatedArtwork = 10;
constexpr int kGrandPianoArtwork = 13;

// Size of the string model per artwork: violin, viola, cello, double bass.
constexpr float kStringScales[] = { 0.85f, 0.92f, 1.35f, 1.65f };

// The microphone model is built with its bar at this height.
constexpr float kMicrophoneModelHeight = 1.8f;

// Rows loaded from preset files are not range-checked. A field that is not a
// number falls back to the neutral value of an empty item, and positions stay
// far inside the float range, so every vertex handed to the rasterizer is finite.
constexpr float kLargestCoordinate = 1.0e6f;

float saneCoordinate (float value, float neutral) noexcept
{
    return std::isfinite (value) ? std::clamp (value, -kLargestCoordinate, kLargestCoordinate) : neutral;
}

float saneAngle (float degrees) noexcept
{
    // Multiplying by the ratio, not by pi first, keeps huge angles finite.
    return std::isfinite (degrees) ? degrees * kDegreesToRadians : 0.0f;
}

Vec3 colourOf (uint32_t argb) noexcept
{
    return { (float) ((argb >> 16) & 0xffu) / 255.0f,
             (float) ((argb >> 8) & 0xffu) / 255.0f,
             (float) (argb & 0xffu) / 255.0f };
}

void scaleVertices (TriangleList& list, Vec3 scale)
{
    const auto apply = [scale] (Vec3& v) { v = { v.x * scale.x, v.y * scale.y, v.z * scale.z }; };

    for (auto& t : list)
    {
        apply (t.a);
        apply (t.b);
        apply (t.c);
    }
}

} // namespace

void buildInstrumentMesh (TriangleList& list, const StageItem& item)
{
    const StageItem neutral;
    const auto x = saneCoordinate (item.x, neutral.x);
    const auto depth = saneCoordinate (item.depth, neutral.depth);
    const auto height = saneCoordinate (item.height, neutral.height);
    const auto width = saneCoordinate (item.width, neutral.width);
    const auto yaw = saneAngle (item.yaw);
    const auto pitch = saneAngle (item.pitch);
    const auto roll = saneAngle (item.roll);

    const auto model = modelArtwork (item.artwork);
    const bool microphone = model == kMainMicrophoneArtwork;
    const auto itemColour = colourOf (item.colour);

    TriangleList local;
    buildArtworkModel (local, model, itemColour);

    if (model <= kLastStringArtwork)
    {
        const auto s = kStringScales[model];
        scaleVertices (local, { s, s, s });
    }

    if (microphone)
        scaleVertices (local, { 1.0f, height / kMicrophoneModelHeight, 1.0f });

    if (model <= kLastSeatedArtwork)
        addStandAndChair (local);

    // Roll, pitch and yaw turn a source about a point 0.8 m above its floor;
    // a source above 1.2 m is raised by the excess. The microphone turns at its foot.
    const auto worldX = x * 7.56f;
    const auto worldZ = depth * 19.0f - 9.0f;
    const auto lift = microphone ? 0.0f : std::max (height - 1.2f, 0.0f);
    const auto pivot = microphone ? 0.0f : 0.8f;
    const auto cosY = std::cos (yaw), sinY = std::sin (yaw);
    const auto cosP = std::cos (pitch), sinP = std::sin (pitch);
    const auto cosR = std::cos (roll), sinR = std::sin (roll);

    const auto place = [&] (Vec3 v)
    {
        const auto y0 = v.y - pivot;
        const auto x1 = v.x * cosR - y0 * sinR;
        const auto y1 = v.x * sinR + y0 * cosR;
        const auto y2 = y1 * cosP - v.z * sinP;
        const auto z2 = y1 * sinP + v.z * cosP;
        const auto x3 = x1 * cosY + z2 * sinY;
        const auto z3 = z2 * cosY - x1 * sinY;
        return Vec3 { worldX + x3, y2 + pivot + lift, worldZ + z3 };
    };

    list.reserve (list.size() + local.size() + 256 + 129 + 128);

    for (const auto& t : local)
        list.push_back ({ place (t.a), place (t.b), place (t.c), t.colour, t.material, t.alpha });

    if (model == kGrandPianoArtwork)
        addSoftShadow (list, { worldX, 0.0f, worldZ }, 1.6f, 1.5f);
    else
        addSoftShadow (list, { worldX, 0.0f, worldZ }, 0.85f, 0.95f);

    if (item.showField)
    {
        // The field lies on the floor: it turns with the yaw only.
        TriangleList field;
        addRing (field, { 0.0f, 0.018f, 0.0f }, width * 1.4f + 0.65f, 0.65f, itemColour * 0.7f, 0.017f, Unlit);
        appendTriangle (field, { 0.0f, 0.025f, -0.65f }, { -0.12f, 0.025f, -0.42f }, { 0.12f, 0.025f, -0.42f },
                        itemColour, Unlit, 1.0f);

        const auto turn = [&] (Vec3 v)
        {
            return Vec3 { worldX + v.x * cosY + v.z * sinY, v.y, worldZ + v.z * cosY - v.x * sinY };
        };

        for (const auto& t : field)
            list.push_back ({ turn (t.a), turn (t.b), turn (t.c), t.colour, t.material, t.alpha });
    }

    if (item.selected || item.assigned)
        addRing (list, { worldX, 0.015f, worldZ }, 1.0f, 1.0f, itemColour, item.selected ? 0.045f : 0.018f, Unlit);
}

} // namespace velmora
