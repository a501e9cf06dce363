/*
 * Tests buildInstrumentMesh, which appends an item's triangles to a TriangleList in a fixed order:
 * the model itself, then 256 translucent shadow triangles, then an optional sound-field ring with
 * its facing mark, then an optional selection ring. The helpers build one item into a fresh list,
 * look up each artwork's model size, and compare vertices either within a tolerance or bit for
 * bit. The tests pin down triangle counts, landmark vertices, placement and turning, colours, and
 * the fallbacks for unknown artworks and non-finite fields. They also check that the builder
 * appends to the list rather than replacing it.
 */
#include "editor/stageview/InstrumentModels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace velmora
{
namespace
{

// The field ring is 128 floor triangles plus one mark triangle, which always comes last (see
// SoundFieldTurnsWithTheYawOnly). The selection ring is the 128 triangles alone.
constexpr size_t kShadow = 256, kFieldRing = 129, kSelectionRing = 128;

// Triangles of each model before shadow and rings, stand and chair included.
struct ModelSize { int artwork; size_t triangles; };
// Negative and out-of-range artworks are listed on purpose: below 0 the counts match the violin's
// (artwork 0), and above 16 they match artwork 15's. ModelsThatShareOneBuild shows that these
// cases build identical triangles.
constexpr ModelSize kModelSizes[] = {
    { INT_MIN, 896 }, { -7, 896 }, { -1, 896 },                  // no artwork: violin
    { 0, 896 }, { 1, 896 }, { 2, 896 }, { 3, 896 },              // strings
    { 4, 852 }, { 5, 916 }, { 6, 916 }, { 7, 916 },              // flute has no bell
    { 8, 1716 }, { 9, 556 }, { 10, 556 },
    { 11, 1176 }, { 12, 408 }, { 13, 950 }, { 14, 912 }, { 15, 524 },
    { 16, 1088 },                                                // main microphone array
    { 17, 524 }, { 99, 524 }, { INT_MAX, 524 },                  // beyond: audio source
};

// A linear search. An artwork missing from the table records a non-fatal failure and returns 0, so
// a landmark check on that artwork then fails its ASSERT_LT instead of indexing past the model.
size_t modelTriangles (int artwork)
{
    for (const auto& m : kModelSizes)
        if (m.artwork == artwork)
            return m.triangles;
    ADD_FAILURE() << "no size for artwork " << artwork;
    return 0;
}

// An item whose world X and Z come out (close to) 0.
StageItem centred (int artwork)
{
    StageItem item;
    item.x = 0.0f;
    // The placement cases give world Z = 19 * depth - 9 (depth 0 gives -9, depth 1 gives +10), so
    // 9/19 gives -9 + 9 = 0, up to float rounding. X scales by 7.56, so x = 0 stays at 0.
    item.depth = 9.0f / 19.0f;
    item.artwork = artwork;
    return item;
}

TriangleList build (const StageItem& item)
{
    // Starting from an empty list means the result holds only this item's triangles, so indices
    // count from the model's first triangle.
    TriangleList list;
    buildInstrumentMesh (list, item);
    return list;
}

// Absolute tolerance per component. The default 1e-4 absorbs the rounding of trigonometric
// placement; colour checks pass 1e-6.
void expectNear (Vec3 actual, Vec3 expected, float tolerance = 1.0e-4f)
{
    EXPECT_NEAR (actual.x, expected.x, tolerance);
    EXPECT_NEAR (actual.y, expected.y, tolerance);
    EXPECT_NEAR (actual.z, expected.z, tolerance);
}

// Exact float comparison, used to prove two builds are identical. A NaN component never compares
// equal.
bool sameVertex (Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Lists match only if they have the same length and, in order, every triangle's three vertices,
// colour, material and alpha are exactly equal.
bool sameTriangles (const TriangleList& a, const TriangleList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (! sameVertex (a[i].a, b[i].a) || ! sameVertex (a[i].b, b[i].b) || ! sameVertex (a[i].c, b[i].c)
            || ! sameVertex (a[i].colour, b[i].colour) || a[i].material != b[i].material || a[i].alpha != b[i].alpha)
            return false;
    return true;
}

bool finite (Vec3 v) { return std::isfinite (v.x) && std::isfinite (v.y) && std::isfinite (v.z); }

TEST (InstrumentModels, TriangleCountsPerArtwork)
{
    for (const auto [artwork, model] : kModelSizes)
    {
        SCOPED_TRACE ("artwork " + std::to_string (artwork));
        const auto list = build (centred (artwork));
        // A fatal assertion leaves the whole test, so no later line indexes past a list of the
        // wrong size.
        ASSERT_EQ (list.size(), model + kShadow);

        for (size_t i = 0; i < model; ++i)
        {
            // Model triangles are the lit, fully opaque part. Every triangle after them, the
            // shadow, must be Translucent.
            EXPECT_NE (list[i].material, Translucent);
            EXPECT_NE (list[i].material, Unlit);
            EXPECT_EQ (list[i].alpha, 1.0f);
        }
        for (size_t i = model; i < list.size(); ++i)
            EXPECT_EQ (list[i].material, Translucent);
    }
}

TEST (InstrumentModels, LandmarksOfEachModel)
{
    // Points that a part's first triangles start from: a box's lower corner, a
    // cylinder's bottom-cap centre (triangle 2, vertex a) or top-cap centre
    // (triangle 3), an ellipsoid's top pole, an upright tube's first rim point.
    // The item stands at the origin unturned, so world and model frame agree.
    struct Landmark { int artwork; size_t triangle; int vertex; Vec3 point; const char* part; };
    // Artwork 3's string model is drawn at 1.65 times the violin's size, so its landmarks are
    // written at scale 1 and multiplied. The stand and chair landmarks are not.
    constexpr float bass = 1.65f;
    const Landmark landmarks[] = {
        { 3, 0, 0,      Vec3 { 0, 0.77f, -0.15f } * bass,        "arched front" },
        { 3, 0, 1,      Vec3 { 0, 1.28f, -0.09f } * bass,        "top of the outline" },
        { 3, 32, 1,     Vec3 { 0.219193f, 1.025f, -0.09f } * bass, "upper bout" },
        { 3, 48, 1,     Vec3 { 0.1462f, 0.77f, -0.09f } * bass,  "waist of the outline" },
        { 3, 120, 1,    { -0.335788f, 0.675470f, -0.1485f },     "lower bout, the widest" },
        { 3, 194, 0,    Vec3 { -0.115f, 0.6f, -0.145f } * bass,  "first f-hole" },
        { 3, 415, 0,    Vec3 { 0.105727f, 0.87f, -0.145f } * bass, "top of the right f-hole" },
        { 3, 484, 0,    Vec3 { 0, 1.94f, 0 } * bass,             "scroll" },
        { 3, 604, 0,    Vec3 { -0.065f, 0.66f, -0.19f } * bass,  "bridge" },
        { 3, 722, 0,    Vec3 { 0.35f, 0.26f, -0.12f } * bass,    "bow hair" },
        { 3, 742, 0,    { 0.6f, 0.05f, 0.3f },                   "stand pole, unscaled" },
        { 3, 764, 0,    { 0.34f, 1.12f, 0.15f },                 "stand desk" },
        { 3, 788, 0,    { -0.3f, 0.5f, 0.86f },                  "chair back" },
        { 3, 875, 0,    { 0.25f, 0.43f, 0.87f },                 "last chair leg" },
        { 4, 0, 0,      { 0, 0.36f, -0.035f },                   "flute body" },
        { 7, 0, 0,      { 0, 0.36f, -0.07f },                    "bassoon body" },
        { 6, 632, 0,    { 0.045f, 1.52f, -0.025f },              "last key" },
        { 6, 699, 1,    { 0, 0.22f, 0.11f },                     "bell rim" },
        { 8, 2, 0,      { 0.33f, 1.0f, 0 },                      "coil" },
        { 8, 1283, 0,   { 0.28f, 1.09f, -0.3f },                 "horn bell" },
        { 8, 1363, 0,   { 0.28f, 1.091f, -0.31f },               "horn bell mouth" },
        { 8, 1523, 0,   { 0.08f, 1.1f, 0 },                      "third valve" },
        { 10, 43, 0,    { 0.22f, 0.99f, 0 },                     "upper tube" },
        { 10, 83, 0,    { -0.26f, 0.99f, 0 },                    "crook" },
        { 10, 203, 0,   { 0.2f, 0.941f, -0.31f },                "bell mouth" },
        { 10, 362, 0,   { 0.08f, 0.9f, 0 },                      "third valve" },
        { 11, 0, 0,     { -0.75f, 1.01f, 0 },                    "left kettle" },
        { 11, 392, 0,   { 0, 1.01f, 0.25f },                     "middle kettle, set back" },
        { 11, 651, 1,   { 0, 0.93f, -0.12f },                    "middle drum head rim" },
        { 11, 1138, 0,  { 0.75f, 0.05f, 0 },                     "right drum stand" },
        { 12, 3, 0,     { -0.3f, 2.35f, 0 },                     "pillar top" },
        { 12, 43, 0,    { 0.65f, 1.8f, 0 },                      "neck" },
        { 12, 394, 0,   { 0.597222f, 1.830556f, 0 },             "last string at the neck" },
        { 12, 395, 0,   { 0.586111f, 1.704444f, 0 },             "last string at the soundboard" },
        { 13, 12, 0,    { 0, 1.065f, 0.7f },                     "curved tail" },
        { 13, 334, 0,   { 0, 0.04f, 1.1f },                      "back leg" },
        { 13, 384, 0,   { -0.675f, 1.025f, -0.54f },             "first black key" },
        { 13, 432, 0,   { -0.55f, 0.99f, -0.7f },                "no black key after the third white" },
        { 13, 492, 0,   { -0.425f, 1.025f, -0.54f },             "black key after the sixth white" },
        { 13, 516, 0,   { -0.35f, 0.99f, -0.7f },                "no black key after the seventh white" },
        { 13, 576, 0,   { -0.2f, 0.99f, -0.7f },                 "second octave" },
        { 13, 949, 2,   { -0.72f, 1.75f, 1.15f },                "open lid" },
        { 14, 0, 0,     { -0.46f, 1.77f, 0 },                    "left singer's head" },
        { 14, 563, 1,   { 0, 1.4f, -0.22f },                     "robe widens to the shoulders" },
        { 14, 562, 2,   { 0, 0.15f, -0.16f },                    "robe hem" },
        { 15, 12, 0,    { 0, 1.07f, -0.235f },                   "woofer" },
        { 15, 268, 0,   { 0, 1.27f, -0.235f },                   "tweeter" },
        { 16, 43, 0,    { 0.65f, 1.8f, 0 },                      "bar" },
        { 16, 120, 0,   { -0.65f, 1.845f, -0.24f },              "left grille" },
        { 16, 675, 0,   { 0.65f, 1.8f, -0.22f },                 "right capsule" },
        { 16, 970, 0,   { 0, 0.12f, 0 },                         "tripod hub" },
        { 16, 1011, 0,  { -0.25f, 0.02f, 0.4330127f },           "second tripod foot" },
    };

    for (const auto& l : landmarks)
    {
        SCOPED_TRACE (std::string (l.part) + ", artwork " + std::to_string (l.artwork));
        auto item = centred (l.artwork);
        // Artwork 16 scales vertically by height / 1.8, so 1.8 gives factor 1. For the others, 1.2
        // is the highest height that still leaves the item standing on the floor.
        item.height = l.artwork == 16 ? 1.8f : 1.2f; // the microphone at its built height
        const auto list = build (item);
        // Ensures the landmark index falls inside the model and not in the shadow that follows it.
        ASSERT_LT (l.triangle, modelTriangles (l.artwork));
        const auto& t = list[l.triangle];
        // vertex 0, 1 or 2 selects the triangle's a, b or c.
        expectNear (l.vertex == 0 ? t.a : l.vertex == 1 ? t.b : t.c, l.point);
    }

    // Only the flute is metal.
    expectNear (build (centred (4))[0].colour, { 0.74f, 0.8f, 0.84f }, 1.0e-6f);
    // The first triangle of artwork 5 shares the flute's slot but carries a different body colour.
    // The tight tolerance works because these colours are constants, not derived from the item.
    expectNear (build (centred (5))[0].colour, { 0.72f, 0.36f, 0.11f }, 1.0e-6f);
}

TEST (InstrumentModels, FlagsAddFieldAndSelectionRings)
{
    struct Case { bool showField, selected, assigned; size_t extra; };
    // showField adds the field ring. Either selected or assigned adds a single selection ring, and
    // setting both still adds only one.
    const Case cases[] = {
        { false, false, false, 0 },
        { true,  false, false, kFieldRing },
        { false, true,  false, kSelectionRing },
        { false, false, true,  kSelectionRing },
        { false, true,  true,  kSelectionRing }, // one ring, not two
        { true,  true,  true,  kFieldRing + kSelectionRing },
    };

    for (const auto& c : cases)
    {
        // The trace shows the three flags as digits, for example "101".
        SCOPED_TRACE (std::to_string (c.showField) + std::to_string (c.selected) + std::to_string (c.assigned));
        // Three artworks with different model sizes, so the ring offsets are checked at more than
        // one starting index.
        for (const int artwork : { 0, 13, 16 })
        {
            auto item = centred (artwork);
            item.showField = c.showField;
            item.selected = c.selected;
            item.assigned = c.assigned;
            const auto list = build (item);
            const auto model = modelTriangles (artwork);
            // Asserted before the loop below indexes into the rings.
            ASSERT_EQ (list.size(), model + kShadow + c.extra);

            // Rings follow the shadow and are unlit.
            for (size_t i = model + kShadow; i < list.size(); ++i)
                EXPECT_EQ (list[i].material, Unlit);
        }
    }
}

TEST (InstrumentModels, SelectionRingLineWidth)
{
    struct Case { bool selected, assigned; float lineWidth; };
    // selected draws a 0.045 wide line and assigned alone draws 0.018; when both are set, the
    // selected width wins.
    const Case cases[] = { { true, false, 0.045f }, { false, true, 0.018f }, { true, true, 0.045f } };

    for (const auto& c : cases)
    {
        StageItem item;
        // x 0.5 places the item at world X 3.78 (0.5 * 7.56), and depth 0.25 at Z = 19 * 0.25 - 9
        // = -4.25.
        item.x = 0.5f;
        item.depth = 0.25f;
        item.height = 4.0f; // the ring stays on the floor whatever the lift
        item.pitch = 20.0f;
        item.artwork = 15;
        item.colour = 0xff336699;
        item.selected = c.selected;
        item.assigned = c.assigned;
        const auto list = build (item);
        // 524 is artwork 15's model size. No field ring is requested, so the selection ring starts
        // right after the shadow.
        ASSERT_EQ (list.size(), 524 + kShadow + kSelectionRing);

        const auto& second = list[524 + kShadow + 1]; // (outer(0), inner(t1), inner(0))
        // The outer radius is 1.0 at angle 0, giving 3.78 + 1 = 4.78, at floor height 0.015
        // whatever the lift of 4 and the pitch of 20. The inner edge sits one line width closer
        // in.
        expectNear (second.a, { 3.78f + 1.0f, 0.015f, -4.25f });
        expectNear (second.c, { 3.78f + 1.0f - c.lineWidth, 0.015f, -4.25f });
        // The ring takes the item colour's low three bytes as red, green and blue over 255, at
        // full strength, unlike the field ring's 0.7.
        expectNear (second.colour, { 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f }, 1.0e-6f);
    }
}

TEST (InstrumentModels, PlacementOfTheCabinetCorner)
{
    // The Audio source model starts with its cabinet; the first vertex is the
    // cabinet's corner (-0.35, 0.08, -0.22).
    struct Case { float x, depth, height, yaw, pitch, roll; Vec3 expected; };
    // Worked from the cases: X = 7.56 * x, Z = 19 * depth - 9, lift = max(0, height - 1.2). Pitch
    // and roll turn about a point 0.8 m up. For pitch 30 the corner sits at y -0.72, z -0.22
    // relative to that point, giving y = -0.72 * 0.866 + 0.22 * 0.5 + 0.8 = 0.2865 and z = -0.72 *
    // 0.5 - 0.22 * 0.866 + 0.5 = -0.0505.
    const Case cases[] = {
        { 0.0f, 0.5f, 1.2f, 0.0f, 0.0f, 0.0f, { -0.35f, 0.08f, 0.28f } },
        { 1.0f, 0.0f, 1.2f, 0.0f, 0.0f, 0.0f, { 7.21f, 0.08f, -9.22f } },
        { -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, { -7.91f, 0.08f, 9.78f } },   // below 1.2 m: on the floor
        { 0.0f, 0.5f, 3.2f, 0.0f, 0.0f, 0.0f, { -0.35f, 2.08f, 0.28f } },    // raised by the excess over 1.2 m
        { 0.0f, 0.5f, 12.0f, 0.0f, 0.0f, 0.0f, { -0.35f, 10.88f, 0.28f } },
        { 0.2f, 0.5f, 2.0f, 90.0f, 0.0f, 0.0f, { 1.292f, 0.88f, 0.85f } },
        { 0.0f, 0.5f, 1.2f, 180.0f, 0.0f, 0.0f, { 0.35f, 0.08f, 0.72f } },
        { 0.0f, 0.5f, 1.2f, 0.0f, 30.0f, 0.0f, { -0.35f, 0.2865f, -0.0505f } },
        { 0.0f, 0.5f, 1.2f, 0.0f, 0.0f, 30.0f, { 0.0569f, 0.0015f, 0.28f } },
    };

    // Each case builds a fresh item, so fields not set here keep their StageItem defaults.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.x) + ", " + std::to_string (c.depth) + ", h " + std::to_string (c.height)
                      + ", ypr " + std::to_string (c.yaw) + " " + std::to_string (c.pitch) + " " + std::to_string (c.roll));
        StageItem item;
        item.x = c.x;
        item.depth = c.depth;
        item.height = c.height;
        item.yaw = c.yaw;
        item.pitch = c.pitch;
        item.roll = c.roll;
        item.artwork = 15;
        expectNear (build (item).front().a, c.expected);
    }
}

TEST (InstrumentModels, PitchTipsTheTopBackAndRollTurnsItLeft)
{
    // The cabinet's top front corner (-0.35, 1.35, -0.22) ends its second triangle.
    const auto topCorner = [] (float pitch, float roll)
    {
        auto item = centred (15);
        item.pitch = pitch;
        item.roll = roll;
        // Triangle 1, vertex c, is that corner. It sits 0.55 m above the 0.8 m pivot, so a 30
        // degree turn moves it well over 0.2 m.
        return build (item)[1].c;
    };

    const auto upright = topCorner (0.0f, 0.0f);
    // Positive pitch moves the top toward +Z, and positive roll moves it toward -X.
    EXPECT_GT (topCorner (30.0f, 0.0f).z, upright.z + 0.2f);
    EXPECT_LT (topCorner (0.0f, 30.0f).x, upright.x - 0.2f);
}

TEST (InstrumentModels, SoundFieldTurnsWithTheYawOnly)
{
    struct Case { float yaw; Vec3 tip; Vec3 ringStart; };
    // Item at X = 3.78, Z = 0.5; the mark's tip points where the instrument faces.
    const Case cases[] = {
        { 0.0f,    { 3.78f, 0.025f, -0.15f }, { 5.83f, 0.018f, 0.5f } },
        { 90.0f,   { 3.13f, 0.025f, 0.5f },   { 3.78f, 0.018f, -1.55f } },
        { -90.0f,  { 4.43f, 0.025f, 0.5f },   { 3.78f, 0.018f, 2.55f } },
        { 180.0f,  { 3.78f, 0.025f, 1.15f },  { 1.73f, 0.018f, 0.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("yaw " + std::to_string (c.yaw));
        StageItem item;
        // x 0.5 and depth 0.5 put the centre at X 3.78, Z 0.5.
        item.x = 0.5f;
        item.depth = 0.5f;
        item.height = 6.0f; // lift, pitch and roll leave the field on the floor
        item.pitch = 45.0f;
        item.roll = -30.0f;
        item.yaw = c.yaw;
        // The x radius is width * 1.4 + 0.65, and the z radius stays 0.65.
        item.width = 1.0f; // x radius 2.05
        item.artwork = 9;
        item.colour = 0xff80a0c0;
        item.showField = true;
        const auto list = build (item);
        // The field follows model and shadow: 128 ring triangles, then the mark as the list's last
        // triangle.
        const auto fieldStart = modelTriangles (9) + kShadow;
        ASSERT_EQ (list.size(), fieldStart + kFieldRing);

        const Vec3 colour { 0x80 / 255.0f, 0xa0 / 255.0f, 0xc0 / 255.0f };
        for (size_t i = fieldStart; i < fieldStart + 128; ++i)
        {
            EXPECT_FLOAT_EQ (list[i].a.y, 0.018f);
            // Ring triangles are the item colour dimmed to 0.7, laid at y 0.018 despite the lift
            // of 6, the pitch of 45 and the roll of -30.
            expectNear (list[i].colour, colour * 0.7f, 1.0e-6f);
        }
        // At yaw 0 the ring starts at +X, 3.78 + 2.05 = 5.83. Yaw 90 turns that start to Z 0.5 -
        // 2.05 = -1.55, so the ring's long axis turns with the yaw.
        expectNear (list[fieldStart].a, c.ringStart);

        const auto& mark = list.back();
        // The tip lies 0.65 from the centre along the facing direction: -Z at yaw 0 (0.5 - 0.65 =
        // -0.15) and -X at yaw 90.
        expectNear (mark.a, c.tip);
        expectNear (mark.colour, colour, 1.0e-6f);
        EXPECT_EQ (mark.material, Unlit);
        EXPECT_EQ (mark.alpha, 1.0f);
    }
}

TEST (InstrumentModels, FieldRingWidthFollowsSourceWidth)
{
    for (const float width : { 0.0f, 0.65f, 1.0f })
    {
        auto item = centred (15);
        item.width = width;
        item.showField = true;
        const auto list = build (item);
        const auto ring = 524 + kShadow;
        // outer(0) on +x at the x radius, outer(pi / 2) on +z at 0.65.
        EXPECT_NEAR (list[ring].a.x, width * 1.4f + 0.65f, 1.0e-5f);
        // Triangle 32 of 128 lies a quarter turn round. centred puts Z at 0, so a.z is the radius
        // itself.
        EXPECT_NEAR (list[ring + 32].a.z, 0.65f, 1.0e-5f);
    }
}

TEST (InstrumentModels, ShadowLiesUnderTheItemOnTheFloor)
{
    struct Case { int artwork; float radiusX, radiusZ; };
    // The shadow's radii depend only on the artwork: 13 casts the wider one, and the rest listed
    // share 0.85 by 0.95.
    const Case cases[] = { { 0, 0.85f, 0.95f }, { 13, 1.6f, 1.5f }, { 14, 0.85f, 0.95f }, { 16, 0.85f, 0.95f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("artwork " + std::to_string (c.artwork));
        StageItem item;
        item.x = -0.5f;
        item.depth = 1.0f;
        item.height = 6.0f;
        item.yaw = 45.0f;
        item.pitch = 30.0f;
        item.roll = 10.0f;
        item.artwork = c.artwork;
        const auto list = build (item);
        const auto shadow = modelTriangles (c.artwork);
        ASSERT_EQ (list.size(), shadow + kShadow);

        // Largest layer (the last 32 triangles): first at angle 0, ninth at a quarter turn.
        expectNear (list[shadow].a, { -3.78f, 0.008f, 10.0f });
        // Triangles 224 and 232 are the 1st and 9th of the last 32, angle 0 and 8/32 of a turn.
        // The radii stay on the world X and Z axes even at yaw 45, so the shadow does not turn.
        expectNear (list[shadow + 224].b, { -3.78f + c.radiusX, 0.0087f, 10.0f });
        expectNear (list[shadow + 232].b, { -3.78f, 0.0087f, 10.0f + c.radiusZ });
    }
}

TEST (InstrumentModels, StringScalesLeaveStandAndChairAlone)
{
    // Artworks 0 to 3 share one layout: 740 scaled instrument triangles, then 156 stand and chair
    // triangles.
    constexpr size_t stringModel = 740, standAndChair = 156;
    struct Case { int artwork; float scale; };
    const Case cases[] = { { -1, 0.85f }, { 0, 0.85f }, { 1, 0.92f }, { 2, 1.35f }, { 3, 1.65f } };

    // Reference builds: the violin at scale 0.85, and the flute, whose last 156 triangles are the
    // same stand and chair.
    const auto violin = build (centred (0));
    const auto flute = build (centred (4));

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("artwork " + std::to_string (c.artwork));
        const auto list = build (centred (c.artwork));
        ASSERT_EQ (list.size(), stringModel + standAndChair + kShadow);

        // The body outline spans y 0.26 to 1.28 at scale 1.
        float lowest = 1.0e9f, highest = -1.0e9f;
        // The first 192 triangles form the body outline. Its y range times the scale gives, for
        // the violin, 0.26 * 0.85 = 0.221 up to 1.28 * 0.85 = 1.088.
        for (size_t i = 0; i < 192; ++i)
            for (auto v : { list[i].a, list[i].b, list[i].c })
            {
                lowest = std::fmin (lowest, v.y);
                highest = std::fmax (highest, v.y);
            }
        EXPECT_NEAR (lowest, 0.26f * c.scale, 1.0e-4f);
        EXPECT_NEAR (highest, 1.28f * c.scale, 1.0e-4f);

        // The item stands at the origin, so scaling is a plain multiply of the violin's vertices,
        // for example 1.65 / 0.85 ≈ 1.941 for artwork 3.
        const auto ratio = c.scale / 0.85f;
        for (size_t i = 0; i < stringModel; ++i)
        {
            expectNear (list[i].a, violin[i].a * ratio);
            expectNear (list[i].c, violin[i].c * ratio);
        }

        // Same stand and chair as a woodwind player's, at their built size.
        for (size_t i = 0; i < standAndChair; ++i)
        {
            // The stand and chair are copied unscaled: flute index 852 - 156 = 696 onward matches
            // string index 740 onward.
            expectNear (list[stringModel + i].a, flute[852 - standAndChair + i].a, 1.0e-6f);
            expectNear (list[stringModel + i].b, flute[852 - standAndChair + i].b, 1.0e-6f);
        }
        expectNear (list[stringModel + 36].a, { -0.3f, 0.42f, 0.42f }); // chair seat's lower corner
    }
}

TEST (InstrumentModels, MicrophoneHeightScalesTheModelVertically)
{
    constexpr size_t microphone = 1088;
    auto atBar = centred (16);
    atBar.height = 1.8f;
    const auto unscaled = build (atBar);

    // Height 0 flattens the model to y 0. 3.6 doubles it, because the microphone is scaled rather
    // than lifted above 1.2 m like the sources.
    for (const float height : { 0.0f, 0.1f, 0.9f, 1.5f, 1.8f, 3.6f, 12.0f })
    {
        SCOPED_TRACE ("height " + std::to_string (height));
        auto item = centred (16);
        item.height = height;
        const auto list = build (item);
        ASSERT_EQ (list.size(), microphone + kShadow);

        // The stand's first top cap has its centre on the bar: at the microphone
        // height, not lifted like a source.
        EXPECT_NEAR (list[3].a.y, height, 1.0e-5f);

        // Only Y scales. X and Z must match the height-1.8 build, which has factor 1.
        const auto factor = height / 1.8f;
        for (size_t i = 0; i < microphone; ++i)
        {
            for (auto [v, u] : { std::pair { list[i].a, unscaled[i].a }, std::pair { list[i].c, unscaled[i].c } })
            {
                EXPECT_NEAR (v.x, u.x, 1.0e-6f);
                EXPECT_NEAR (v.z, u.z, 1.0e-6f);
                EXPECT_NEAR (v.y, u.y * factor, 1.0e-5f);
            }
        }
    }
}

TEST (InstrumentModels, MicrophoneTurnsAtItsFoot)
{
    // A source turns about a point 0.8 m up, the microphone about its foot.
    auto item = centred (16);
    item.height = 1.8f;
    item.roll = 90.0f;
    // Roll 90 about the foot swings the stand's top, 1.8 m up, round to X -1.8 at floor level.
    expectNear (build (item)[3].a, { -1.8f, 0.0f, 0.0f }); // top of the stand

    item.artwork = 15;
    item.roll = 0.0f;
    item.pitch = 90.0f;
    // Height 1.8 carries over, so the source is lifted 0.6. Relative to the 0.8 m pivot the foot
    // is at y -0.72, z -0.22, and pitch 90 maps it to y 0.22, z -0.72, so y = 0.22 + 0.8 + 0.6 =
    // 1.62.
    expectNear (build (item)[0].a, { -0.35f, 1.62f, -0.72f }); // cabinet foot swung up and forward, lifted 0.6 m
}

TEST (InstrumentModels, ModelsThatShareOneBuild)
{
    struct Case { int a, b; bool same; };
    const Case cases[] = {
        { 9, 10, true },         // trumpet and trombone
        { 5, 6, true },          // oboe and clarinet
        { -1, 0, true },         // no artwork draws a violin
        { INT_MIN, 0, true },
        { 17, 15, true },        // beyond the microphone: audio source
        { INT_MAX, 15, true },
        { 6, 7, false },         // the bassoon is thicker
        { 0, 1, false },         // the viola is larger
        { 14, 15, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.a) + " vs " + std::to_string (c.b));
        StageItem item;
        item.x = 0.3f;
        item.yaw = 20.0f;
        // Field and selection rings are on, so matching pairs must agree in those triangles as
        // well as in the model.
        item.showField = true;
        item.assigned = true;
        item.artwork = c.a;
        const auto first = build (item);
        item.artwork = c.b;
        EXPECT_EQ (sameTriangles (first, build (item)), c.same);
    }
}

TEST (InstrumentModels, ItemColourDressesOnlyTheChoir)
{
    auto item = centred (0);
    item.colour = 0xff204060;
    const auto blue = build (item);
    item.colour = 0xffe0c0a0;
    // The violin's triangles ignore the item colour entirely.
    EXPECT_TRUE (sameTriangles (blue, build (item))) << "a violin keeps its wood";

    item.artwork = 14;
    const auto choir = build (item);
    // Robes take the item colour at half strength: 0xe0 / 255 * 0.5 for red, and so on.
    const Vec3 robe { 0xe0 / 255.0f * 0.5f, 0xc0 / 255.0f * 0.5f, 0xa0 / 255.0f * 0.5f };
    for (int figure = 0; figure < 3; ++figure)
    {
        // Three figures of 304 triangles each (3 * 304 = 912, artwork 14's size). Each starts with
        // a Glossy head of fixed colour and ends with 48 Matte robe triangles, indices 256 to 303.
        const size_t head = (size_t) figure * 304;
        EXPECT_EQ (choir[head].material, Glossy);
        expectNear (choir[head].colour, { 0.89f, 0.87f, 0.77f }, 1.0e-6f);
        for (size_t i = head + 256; i < head + 304; ++i)
        {
            expectNear (choir[i].colour, robe, 1.0e-6f);
            EXPECT_EQ (choir[i].material, Matte);
        }
    }
}

TEST (InstrumentModels, EveryVertexFiniteForAnyArtworkAndAngle)
{
    constexpr float big = std::numeric_limits<float>::max();
    // Angles include huge, extreme and subnormal values. Pitch takes the negated angle, so the
    // three turns differ in sign.
    const float angles[] = { 0.0f, 90.0f, -180.0f, 359.99f, 1.0e6f, -3.0e38f, big, -big, 1.0e-40f };

    for (const auto [artwork, model] : kModelSizes)
        for (const auto angle : angles)
        {
            StageItem item;
            item.x = -1.0f;
            item.depth = 1.0f;
            item.height = 12.0f;
            item.width = 1.0f;
            item.yaw = angle;
            item.pitch = -angle;
            item.roll = angle;
            item.artwork = artwork;
            item.selected = item.showField = true;
            const auto list = build (item);
            // selected and showField are both set, so every artwork is checked with both rings
            // present.
            ASSERT_EQ (list.size(), model + kShadow + kFieldRing + kSelectionRing);

            for (const auto& t : list)
                ASSERT_TRUE (finite (t.a) && finite (t.b) && finite (t.c) && finite (t.colour))
                    << "artwork " << artwork << ", angle " << angle;
        }
}

TEST (InstrumentModels, NonNumericFieldsDrawTheNeutralItem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Field = float StageItem::*;
    // Pointers to members, so one loop can spoil each float field in turn.
    const Field fields[] = { &StageItem::x, &StageItem::depth, &StageItem::height, &StageItem::yaw,
                             &StageItem::pitch, &StageItem::roll, &StageItem::width };

    for (const int artwork : { 3, 13, 16 })
        for (const auto field : fields)
            for (const auto bad : { nan, inf, -inf })
            {
                StageItem item;
                item.x = 0.4f;
                item.depth = 0.7f;
                item.height = 2.5f;
                item.yaw = 30.0f;
                item.pitch = 10.0f;
                item.roll = -5.0f;
                item.width = 0.9f;
                item.artwork = artwork;
                item.selected = item.showField = true;

                auto neutral = item;
                // The reference item holds that one field at its default-constructed value. A NaN
                // or infinite field must build exactly the same triangles as that default.
                neutral.*field = StageItem {}.*field;
                item.*field = bad;
                EXPECT_TRUE (sameTriangles (build (item), build (neutral)))
                    << "artwork " << artwork << ", value " << bad;
            }
}

TEST (InstrumentModels, FarOffPositionsStayFinite)
{
    constexpr float big = std::numeric_limits<float>::max();
    for (const float value : { 1.0e30f, -1.0e30f, big, -big })
    {
        StageItem item;
        item.x = value;
        item.depth = value;
        item.height = value;
        item.width = value;
        item.artwork = 16;
        item.showField = item.assigned = true;
        // Values up to the float maximum in position, height and width must not overflow any
        // vertex. Colours are not checked here.
        for (const auto& t : build (item))
            ASSERT_TRUE (finite (t.a) && finite (t.b) && finite (t.c)) << value;
    }
}

TEST (InstrumentModels, AppendsAfterWhatTheListHolds)
{
    TriangleList list;
    buildInstrumentMesh (list, centred (15));
    const auto first = list;
    // The second build appends artwork 11's 1176 model triangles plus its shadow and leaves the
    // first item's triangles untouched.
    buildInstrumentMesh (list, centred (11));
    ASSERT_EQ (list.size(), first.size() + 1176 + kShadow);
    // The cast gives the iterator offset a signed type.
    EXPECT_TRUE (sameTriangles (TriangleList (list.begin(), list.begin() + (long) first.size()), first));
}

} // namespace
} // namespace velmora
