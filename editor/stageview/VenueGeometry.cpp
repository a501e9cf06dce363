/*
 * Fills a triangle list with the room around the stage: a dark base slab, a plank floor, a back
 * wall and one side wall lined with slats, lamps and canopies, three stepped benches with optional
 * seats, and a front edge strip. The end the back wall stands at and the side the side wall stands
 * on are chosen from the eye's position. The list therefore suits only cameras whose eye is on the
 * same sides of X = 0 and Z = 1. Top view lowers the walls to 1 m and leaves out the tall dark
 * panels, lamps and canopies.
 */
#include "VenueGeometry.h"

#include "MeshPrimitives.h"

#include <algorithm>

namespace velmora
{

namespace
{
// Only these two preset values change the geometry; every other value gets the default wood, the
// default back wall and no seats.
constexpr int kChamberRoom = 2;
constexpr int kGrandHall = 3;

const Vec3 kDark { 0.07f, 0.16f, 0.17f };
const Vec3 kSideWall { 0.40f, 0.36f, 0.31f };
const Vec3 kLightStrip { 0.95f, 0.62f, 0.27f };
const Vec3 kBulb { 1.0f, 0.78f, 0.42f };
const Vec3 kSeat { 0.29f, 0.065f, 0.06f };
const Vec3 kSeatBack { 0.34f, 0.075f, 0.065f };
const Vec3 kEdgeStrip { 0.68f, 0.49f, 0.23f };
} // namespace

void buildVenueGeometry (TriangleList& list, const StageCamera& camera, int venuePreset)
{
    const auto chamber = venuePreset == kChamberRoom;
    const auto grandHall = venuePreset == kGrandHall;
    const auto wood = chamber ? Vec3 { 0.72f, 0.58f, 0.40f } : Vec3 { 0.80f, 0.66f, 0.47f };
    const auto backWall = chamber ? Vec3 { 0.54f, 0.56f, 0.57f } : Vec3 { 0.45f, 0.38f, 0.30f };

    // The two walls stand on the sides away from the eye, so none hides the stage.
    const auto eye = eyePosition (camera);
    const auto fromAudience = eye.z < 1.0f;
    // d is the sign of the side away from the eye: an eye at x ≤ 0 puts the side wall at x =
    // +10.6.
    const auto d = eye.x <= 0.0f ? 1.0f : -1.0f;
    // The back wall stands at the far end of the room: Z = 12.5 when the eye is on the audience
    // side (z < 1), otherwise Z = -11.5.
    const auto e = fromAudience ? 12.5f : -11.5f;
    const auto top = camera.topView;
    const auto f = top ? 1.0f : 7.4f;
    const auto sideX = 10.6f * d;

    addBox (list, { -10.6f, -0.55f, -11.5f }, { 10.6f, -0.08f, 12.5f }, kDark, Matte);

    // The floor is two triangles over one rectangle, inset 0.1 m within the base slab and laid at
    // Y = 0, just above the slab's top at -0.08.
    appendTriangle (list, { -10.5f, 0.0f, -11.4f }, { 10.5f, 0.0f, -11.4f }, { 10.5f, 0.0f, 12.4f }, wood, Planks, 1.0f);
    appendTriangle (list, { -10.5f, 0.0f, -11.4f }, { 10.5f, 0.0f, 12.4f }, { -10.5f, 0.0f, 12.4f }, wood, Planks, 1.0f);

    addBox (list, { -10.7f, 0.0f, e - 0.15f }, { 10.7f, f, e + 0.15f }, backWall, Matte);
    addBox (list, { sideX - 0.15f, 0.0f, -11.5f }, { sideX + 0.15f, f, 12.5f }, kSideWall, Matte);

    for (int i = 0; i < 36; ++i)
    {
        // t runs from -10.1 (i = 0) to 10.025 (i = 35) in steps of 0.575.
        const auto t = (float) i * 0.575f - 10.1f;
        addBox (list, { t, 0.12f, e - 0.24f }, { t + 0.075f, f - 0.15f, e + 0.24f }, wood, Slats);

        // Every fourth slat, from i = 0, gets a dark panel beside it, which makes 9 panels.
        if (i % 4 == 0 && ! top)
            addBox (list, { t + 0.14f, 0.4f, e - 0.25f }, { t + 0.47f, 5.7f, e + 0.25f }, kDark, Matte);
    }

    for (int i = 0; i < 24; ++i)
    {
        // Side-wall slats run from z = -11.1 to 11.9, one metre apart.
        const auto z = (float) i - 11.1f;
        addBox (list, { sideX - 0.22f, 0.08f, z }, { sideX + 0.22f, f - 0.1f, z + 0.09f }, wood, Slats);
    }

    if (! top)
    {
        // Lamps and canopies hang on the camera's side of the back wall.
        const auto bulbZ = fromAudience ? e - 0.55f : e + 0.55f;
        for (int i = 0; i < 7; ++i)
        {
            const auto c = (float) i * 2.9f - 8.8f;
            addBox (list, { c, 0.35f, e - 0.28f }, { c + 0.025f, 6.6f, e + 0.28f }, kLightStrip, Unlit);
            addBox (list, { c, 6.3f, e - 0.55f }, { c + 0.36f, 6.55f, e + 0.55f }, kDark, Matte);
            addEllipsoid (list, { c + 0.18f, 6.18f, bulbZ }, { 0.12f, 0.07f, 0.12f }, kBulb, Unlit, 4, 8);
        }

        const auto z0 = fromAudience ? e - 2.6f : e + 0.5f;
        const auto z1 = fromAudience ? e - 0.5f : e + 2.6f;
        const auto rodZ = fromAudience ? e - 1.0f : e + 1.0f;
        for (int i = 0; i < 5; ++i)
        {
            const auto c = (float) i * 3.6f - 8.6f;
            addBox (list, { c, 6.45f, z0 }, { c + 2.9f, 6.63f, z1 }, wood, Slats);
            addCylinder (list, { c + 0.2f, 6.63f, rodZ }, { c + 0.2f, 7.3f, rodZ }, 0.012f, kDark, Glossy, 10, -1.0f);
        }
    }

    for (int i = 0; i < 3; ++i)
    {
        // The benches step outward on the side-wall side; min and max order the corners when d is
        // -1. For example, i = 0 gives a = -8.9 and b = -9.35, so lo = -9.35 and hi = -8.9.
        const auto a = (8.9f + 0.5f * (float) i) * d;
        const auto b = a + 0.45f * d;
        const auto lo = std::min (a, b), hi = std::max (a, b);
        // Each bench stands 0.13 m higher than the one before it.
        const auto k = 0.13f * (float) i;
        addBox (list, { lo, 0.02f, -9.8f }, { hi, k + 0.15f, 10.7f }, wood, Matte);

        if (grandHall)
        {
            for (int j = 0; j < 18; ++j)
            {
                // 18 seats per bench, starting at -9.3 and ending at 9.06.
                const auto o = (float) j * 1.08f - 9.3f;
                addBox (list, { lo + 0.03f, k + 0.2f, o }, { hi - 0.03f, k + 0.32f, o + 0.62f }, kSeat, Glossy);
                addBox (list, { lo + 0.03f, k + 0.3f, o + 0.55f }, { hi - 0.03f, k + 0.95f, o + 0.65f }, kSeatBack, Glossy);
            }
        }
    }

    addBox (list, { -10.4f, 0.02f, -11.35f }, { 10.4f, 0.05f, -11.29f }, kEdgeStrip, Glossy);
}

} // namespace velmora
