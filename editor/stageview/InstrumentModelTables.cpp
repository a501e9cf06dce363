/*
 * Builds the 3D triangle meshes that stand for each artwork index in the stage view. modelArtwork
 * clamps a stored index into the range of models, and buildArtworkModel switches on that index to
 * one builder per instrument family. addStandAndChair appends separate furniture. All of them only
 * append to the TriangleList they are given, through the mesh helpers and the shared colour
 * constants. Models use y up from the floor with the audience towards -z, and some sizes are left
 * for the caller to scale.
 */
#include "InstrumentModelTables.h"

#include "MeshPrimitives.h"
#include "StageItem.h"

#include <cmath>
#include <utility>

namespace velmora
{
namespace
{

constexpr float kTwoPi = 6.2831855f;

// Values 0..15 in the same order as kArtworkNames, so a stored index can be used directly as a
// model index.
enum Artwork
{
    Violin = 0, Viola, Cello, DoubleBass,
    Flute, Oboe, Clarinet, Bassoon,
    FrenchHorn, Trumpet, Trombone,
    Percussion, Harp, GrandPiano, Choir, AudioSource
};

namespace colours
{
// RGB components in 0..1, shared by every builder.
constexpr Vec3 wood { 0.72f, 0.36f, 0.11f };
constexpr Vec3 woodSide { 0.468f, 0.234f, 0.0715f }; // 0.65 of wood: the rim reads as the side of the body
constexpr Vec3 dark { 0.035f, 0.042f, 0.048f };
constexpr Vec3 ivory { 0.89f, 0.87f, 0.77f };
constexpr Vec3 steel { 0.74f, 0.8f, 0.84f };
constexpr Vec3 brass { 0.86f, 0.65f, 0.28f };
constexpr Vec3 seat { 0.14f, 0.13f, 0.11f };
} // namespace colours

// Violin, viola, cello and double bass share this model; the caller scales it.
void buildStringModel (TriangleList& list)
{
    // Waisted outline from y 0.26 to 1.28, widest at the bottom.
    constexpr int outlinePoints = 48;
    // outline(i) returns (half-width, height) for point i of 48 around the body. sin t makes x
    // zero at the top and bottom and negative on the second half, so one formula traces both
    // sides. At c = 0 (y 0.77) the exp term is 1, giving a waist half-width of 0.34 * 0.43 ≈
    // 0.146. At c = ±0.6 (sin 0.8) the half-width is ≈ 0.202 above and ≈ 0.228 below, because the
    // -0.08c term widens the lower bout.
    const auto outline = [] (int i)
    {
        const auto t = (float) i * kTwoPi / (float) outlinePoints;
        const auto c = std::cos (t);
        const auto halfWidth = 0.34f * std::sin (t) * (0.79f - 0.36f * std::exp (-c * c / 0.06f) - 0.08f * c);
        return std::pair<float, float> { halfWidth, 0.77f + 0.51f * c };
    };

    for (int i = 0; i < outlinePoints; ++i)
    {
        const auto [xi, yi] = outline (i);
        // The modulo closes the loop, so point 47 joins back to point 0.
        const auto [xj, yj] = outline ((i + 1) % outlinePoints);

        // The front is arched towards the audience: its centre sits ahead of the rim.
        appendTriangle (list, { 0.0f, 0.77f, -0.15f }, { xi, yi, -0.09f }, { xj, yj, -0.09f }, colours::wood, Glossy, 1.0f);
        // The back is a flat fan at z 0.1, with vertex order reversed from the front fan so it
        // faces the other way.
        appendTriangle (list, { 0.0f, 0.77f, 0.1f }, { xj, yj, 0.1f }, { xi, yi, 0.1f }, colours::wood, Glossy, 1.0f);
        // Two triangles per segment form the rim quad between the front edge at z -0.09 and the
        // back at 0.1.
        appendTriangle (list, { xi, yi, -0.09f }, { xi, yi, 0.1f }, { xj, yj, 0.1f }, colours::woodSide, Matte, 1.0f);
        appendTriangle (list, { xi, yi, -0.09f }, { xj, yj, 0.1f }, { xj, yj, -0.09f }, colours::woodSide, Matte, 1.0f);
    }

    // One wavy hole on each side, made of six segments from y 0.6 to 0.87. Its x is ±0.115
    // wobbling by up to 0.012, at z -0.145, ahead of the rim.
    for (const float side : { -1.0f, 1.0f })
    {
        for (int k = 0; k < 6; ++k)
        {
            const auto y0 = 0.6f + 0.045f * (float) k;
            const auto x0 = side * (0.115f + 0.012f * std::sin (0.9f * (float) k));
            const auto x1 = side * (0.115f + 0.012f * std::sin (0.9f * (float) (k + 1)));
            addCylinder (list, { x0, y0, -0.145f }, { x1, y0 + 0.045f, -0.145f }, 0.006f, colours::dark, Matte, 5);
        }
    }

    // Neck from y 1.2 to 1.85, a fingerboard box in front of it from 0.74 to 1.72, a scroll on
    // top, and an ivory bridge at y 0.66..0.7 standing out to z -0.19.
    addCylinder (list, { 0.0f, 1.2f, 0.0f }, { 0.0f, 1.85f, 0.0f }, 0.045f, colours::wood, Glossy, 10);
    addBox (list, { -0.045f, 0.74f, -0.16f }, { 0.045f, 1.72f, -0.13f }, colours::dark, Matte);
    addEllipsoid (list, { 0.0f, 1.86f, 0.0f }, { 0.07f, 0.08f, 0.07f }, colours::wood, Glossy, 6, 10);
    addBox (list, { -0.065f, 0.66f, -0.19f }, { 0.065f, 0.7f, -0.13f }, colours::ivory, Matte);

    for (int k = 0; k < 4; ++k)
    {
        // Strings at x -0.0255, -0.0085, 0.0085 and 0.0255. They lean from z -0.19 at the bottom,
        // level with the bridge's front, to -0.17 at the top.
        const auto x = ((float) k - 1.5f) * 0.017f;
        addCylinder (list, { x, 0.36f, -0.19f }, { x, 1.79f, -0.17f }, 0.003f, colours::steel, Glossy, 5);
    }

    // Bow at the right: a wooden stick at x 0.37 and a thin ivory line slightly left of it and
    // further forward.
    addCylinder (list, { 0.37f, 0.2f, -0.08f }, { 0.37f, 1.68f, -0.08f }, 0.012f, colours::wood, Glossy, 6);
    addCylinder (list, { 0.35f, 0.26f, -0.12f }, { 0.35f, 1.6f, -0.12f }, 0.003f, colours::ivory, Glossy, 5);
}

void buildWoodwindModel (TriangleList& list, int artwork)
{
    // Only the bassoon's radius differs (0.07 against 0.035); the flute is steel and the other
    // three are wood.
    const bool flute = artwork == Flute;
    addCylinder (list, { 0.0f, 0.36f, 0.0f }, { 0.0f, 1.9f, 0.0f }, artwork == Bassoon ? 0.07f : 0.035f,
                 flute ? colours::steel : colours::wood, Glossy, 14);

    // Ten keys from y 0.55 to 0.55 + 0.105 * 9 = 1.495, set right of and in front of the body's
    // axis.
    for (int k = 0; k < 10; ++k)
        addEllipsoid (list, { 0.045f, 0.55f + 0.105f * (float) k, -0.025f }, { 0.025f, 0.025f, 0.025f },
                      colours::steel, Glossy, 4, 8);

    // Every instrument but the flute gets a dark piece under the body, from y 0.35 down to 0.22.
    if (! flute)
        addCylinder (list, { 0.0f, 0.35f, 0.0f }, { 0.0f, 0.22f, 0.0f }, 0.035f, colours::dark, Glossy, 16, 0.11f);
}

// Three upright valves, shared by the horn, trumpet and trombone.
void addValves (TriangleList& list)
{
    for (int k = 0; k < 3; ++k)
    {
        // Valves at x -0.1, -0.01 and 0.08.
        const auto x = 0.09f * (float) k - 0.1f;
        addCylinder (list, { x, 0.9f, 0.0f }, { x, 1.1f, 0.0f }, 0.025f, colours::steel, Glossy, 10);
    }
}

// A flared bell facing the audience, closed by a dark mouth just in front of it.
void addBell (TriangleList& list, Vec3 start, Vec3 end, Vec3 mouthStart, Vec3 mouthEnd)
{
    addCylinder (list, start, end, 0.06f, colours::brass, Glossy, 20, 0.23f);
    // A dark 0.205-radius cylinder placed just past the bell's end.
    addCylinder (list, mouthStart, mouthEnd, 0.205f, colours::dark, Matte, 20);
}

void buildFrenchHornModel (TriangleList& list)
{
    // 40 straight pieces approximate a circle of radius 0.33 around (0, 1.0) in the x-y plane.
    // Piece i runs from angle 2πi/40 to 2π(i + 1)/40, so neighbouring pieces share their ends.
    constexpr int coilPieces = 40;
    for (int i = 0; i < coilPieces; ++i)
    {
        const auto a = kTwoPi * (float) i / (float) coilPieces;
        const auto b = kTwoPi * (float) (i + 1) / (float) coilPieces;
        addCylinder (list, { 0.33f * std::cos (a), 1.0f + 0.33f * std::sin (a), 0.0f },
                     { 0.33f * std::cos (b), 1.0f + 0.33f * std::sin (b), 0.0f }, 0.048f, colours::brass, Glossy, 8);
    }

    // The bell starts on the coil's right edge at x 0.28 and points to -z. Its mouth spans z
    // -0.305..-0.31, 0.005 past the bell's end.
    addBell (list, { 0.28f, 1.05f, 0.0f }, { 0.28f, 1.09f, -0.3f }, { 0.28f, 1.09f, -0.305f }, { 0.28f, 1.091f, -0.31f });
    addValves (list);
}

void buildTrumpetModel (TriangleList& list)
{
    // Two horizontal tubes at y 0.85 and 0.99, joined at x -0.26 by a vertical one.
    addCylinder (list, { -0.26f, 0.85f, 0.0f }, { 0.26f, 0.85f, 0.0f }, 0.045f, colours::brass, Glossy, 10);
    addCylinder (list, { -0.26f, 0.99f, 0.0f }, { 0.22f, 0.99f, 0.0f }, 0.035f, colours::brass, Glossy, 10);
    addCylinder (list, { -0.26f, 0.85f, 0.0f }, { -0.26f, 0.99f, 0.0f }, 0.045f, colours::brass, Glossy, 10);
    addBell (list, { 0.2f, 0.9f, 0.0f }, { 0.2f, 0.94f, -0.3f }, { 0.2f, 0.94f, -0.305f }, { 0.2f, 0.941f, -0.31f });
    addValves (list);
}

void buildPercussionModel (TriangleList& list)
{
    // Three kettle drums, the middle one set back.
    for (int k = 0; k < 3; ++k)
    {
        // Drums at x -0.75, 0 and 0.75.
        const auto x = 0.75f * (float) (k - 1);
        const auto z = k == 1 ? 0.25f : 0.0f;
        // A bowl centred at y 0.65, a thin ivory head from 0.88 to 0.93, and a dark leg from 0.05
        // to 0.38 beneath.
        addEllipsoid (list, { x, 0.65f, z }, { 0.38f, 0.36f, 0.38f }, colours::brass, Glossy, 8, 16);
        addCylinder (list, { x, 0.88f, z }, { x, 0.93f, z }, 0.37f, colours::ivory, Matte, 24);
        addCylinder (list, { x, 0.05f, z }, { x, 0.38f, z }, 0.025f, colours::dark, Glossy, 10);
    }
}

void buildHarpModel (TriangleList& list)
{
    // Three members form the frame: the pillar, the neck and a wooden soundboard back to the base.
    // The corners are at (-0.5, 0.08), (-0.3, 2.35) and (0.65, 1.8).
    addCylinder (list, { -0.5f, 0.08f, 0.0f }, { -0.3f, 2.35f, 0.0f }, 0.07f, colours::brass, Glossy, 10);
    addCylinder (list, { -0.3f, 2.35f, 0.0f }, { 0.65f, 1.8f, 0.0f }, 0.07f, colours::brass, Glossy, 10);
    addCylinder (list, { 0.65f, 1.8f, 0.0f }, { -0.5f, 0.08f, 0.0f }, 0.1f, colours::wood, Glossy, 10);

    // Strings run from the neck down to the soundboard.
    for (int k = 0; k < 18; ++k)
    {
        // The same fraction t along the neck and along the soundboard keeps each string's ends on
        // both members. For k = 9, t = 0.5: top (0.175, 2.075), bottom (0.075, 0.94). t stops at
        // 17/18.
        const auto t = (float) k / 18.0f;
        addCylinder (list, { 0.95f * t - 0.3f, 2.35f - 0.55f * t, 0.0f }, { 1.15f * t - 0.5f, 0.08f + 1.72f * t, 0.0f },
                     0.003f, colours::steel, Glossy, 4);
    }
}

void buildGrandPianoModel (TriangleList& list)
{
    // A case box plus a flattened ellipsoid that rounds the tail at z 0.7. Next come three legs,
    // two at the front (z -0.3) and one at the back (z 1.1).
    addBox (list, { -0.75f, 0.85f, -0.5f }, { 0.75f, 1.05f, 0.75f }, colours::dark, Glossy);
    addEllipsoid (list, { 0.0f, 0.96f, 0.7f }, { 0.73f, 0.105f, 0.75f }, colours::dark, Glossy, 6, 20);

    for (const auto& [x, z] : { std::pair { -0.6f, -0.3f }, std::pair { 0.6f, -0.3f }, std::pair { 0.0f, 1.1f } })
        addCylinder (list, { x, 0.04f, z }, { x, 0.85f, z }, 0.045f, colours::dark, Glossy, 10);

    // Four octaves of white keys; no black key after E and B.
    for (int k = 0; k < 28; ++k)
    {
        // Each white key is 0.045 wide at a 0.05 pitch. k = 0 spans x -0.7..-0.655 and k = 27 ends
        // at 0.695, with the keys running z -0.7..-0.4 at the front of the case.
        const auto left = 0.05f * (float) k;
        addBox (list, { left - 0.7f, 0.99f, -0.7f }, { left - 0.655f, 1.025f, -0.4f }, colours::ivory, Matte);

        // The black key takes the right 0.02 of white key k; it is raised to y 1.06 and shorter,
        // starting at z -0.54.
        if (k % 7 != 2 && k % 7 != 6)
            addBox (list, { left - 0.675f, 1.025f, -0.54f }, { left - 0.655f, 1.06f, -0.4f }, colours::dark, Matte);
    }

    // The open lid: one flat quad rising from the front edge of the case to the back.
    appendTriangle (list, { -0.72f, 1.08f, -0.3f }, { 0.72f, 1.08f, -0.3f }, { 0.72f, 1.75f, 1.15f }, colours::dark, Glossy, 1.0f);
    appendTriangle (list, { -0.72f, 1.08f, -0.3f }, { 0.72f, 1.75f, 1.15f }, { -0.72f, 1.75f, 1.15f }, colours::dark, Glossy, 1.0f);
}

void buildChoirModel (TriangleList& list, Vec3 itemColour)
{
    // Robes are half the item's colour; heads stay ivory.
    const auto robe = itemColour * 0.5f;

    for (int k = -1; k <= 1; ++k)
    {
        // Singers at x -0.46, 0 and 0.46, each with a head at y 1.6 over a robe from 0.15 to 1.4.
        const auto x = 0.46f * (float) k;
        addEllipsoid (list, { x, 1.6f, 0.0f }, { 0.14f, 0.17f, 0.14f }, colours::ivory, Glossy, 8, 16);
        addCylinder (list, { x, 0.15f, 0.0f }, { x, 1.4f, 0.0f }, 0.16f, robe, Matte, 12, 0.22f);
    }
}

void buildAudioSourceModel (TriangleList& list)
{
    // A cabinet box. The two steel discs at z -0.235 sit just ahead of its front face at -0.22:
    // the larger at y 0.83, the smaller at 1.18.
    addBox (list, { -0.35f, 0.08f, -0.22f }, { 0.35f, 1.35f, 0.22f }, colours::dark, Matte);
    addEllipsoid (list, { 0.0f, 0.83f, -0.235f }, { 0.24f, 0.24f, 0.035f }, colours::steel, Glossy, 8, 16);
    addEllipsoid (list, { 0.0f, 1.18f, -0.235f }, { 0.09f, 0.09f, 0.03f }, colours::steel, Glossy, 8, 16);
}

// Built for a bar at 1.8 m; the caller scales y to the microphone height.
void buildMicrophoneArrayModel (TriangleList& list)
{
    // A pole up to 1.8, and a bar at that height from x -0.65 to 0.65.
    addCylinder (list, { 0.0f, 0.03f, 0.0f }, { 0.0f, 1.8f, 0.0f }, 0.018f, colours::dark, Glossy, 10);
    addCylinder (list, { -0.65f, 1.8f, 0.0f }, { 0.65f, 1.8f, 0.0f }, 0.018f, colours::steel, Glossy, 10);

    // Three arms reach forward to z -0.22 and end in dark capsules at -0.24.
    for (const float x : { -0.65f, 0.0f, 0.65f })
    {
        addCylinder (list, { x, 1.8f, 0.0f }, { x, 1.8f, -0.22f }, 0.04f, colours::steel, Glossy, 10);
        addEllipsoid (list, { x, 1.8f, -0.24f }, { 0.045f, 0.045f, 0.05f }, colours::dark, Glossy, 8, 16);
    }

    for (int k = 0; k < 3; ++k)
    {
        // Feet at angles 0, 2π/3 and 4π/3, each running from the hub at y 0.12 to 0.5 out at y
        // 0.02.
        const auto a = kTwoPi * (float) k / 3.0f;
        addCylinder (list, { 0.0f, 0.12f, 0.0f }, { 0.5f * std::cos (a), 0.02f, 0.5f * std::sin (a) }, 0.018f,
                     colours::dark, Glossy, 10);
    }
}

} // namespace

int modelArtwork (int artwork) noexcept
{
    // Every negative value, the automatic -1 included, becomes the violin; no name lookup happens
    // here.
    if (artwork < 0)
        return Violin;
    // Values above kMainMicrophoneArtwork become the audio source; 0..kMainMicrophoneArtwork pass
    // through unchanged.
    if (artwork > kMainMicrophoneArtwork)
        return AudioSource;
    return artwork;
}

void buildArtworkModel (TriangleList& list, int modelIndex, Vec3 itemColour)
{
    // The trombone reuses the trumpet model. kMainMicrophoneArtwork must differ from every enum
    // value for the case labels to compile, and any index without a case builds the audio source.
    switch (modelIndex)
    {
        case Violin: case Viola: case Cello: case DoubleBass: buildStringModel (list); break;
        case Flute: case Oboe: case Clarinet: case Bassoon:   buildWoodwindModel (list, modelIndex); break;
        case FrenchHorn:                                      buildFrenchHornModel (list); break;
        case Trumpet: case Trombone:                          buildTrumpetModel (list); break;
        case Percussion:                                      buildPercussionModel (list); break;
        case Harp:                                            buildHarpModel (list); break;
        case GrandPiano:                                      buildGrandPianoModel (list); break;
        case Choir:                                           buildChoirModel (list, itemColour); break;
        case kMainMicrophoneArtwork:                          buildMicrophoneArrayModel (list); break;
        case AudioSource:
        default:                                              buildAudioSourceModel (list); break;
    }
}

void addStandAndChair (TriangleList& list)
{
    // A music stand at x 0.6 with its desk at y 1.12..1.15. Behind it, towards +z, stands a chair
    // with its seat at z 0.42..0.92, a back at 0.86..0.94 and four legs.
    addCylinder (list, { 0.6f, 0.05f, 0.3f }, { 0.6f, 1.15f, 0.3f }, 0.015f, colours::dark, Glossy, 6);
    addBox (list, { 0.34f, 1.12f, 0.15f }, { 0.88f, 1.15f, 0.47f }, colours::dark, Matte);
    addBox (list, { -0.3f, 0.42f, 0.42f }, { 0.3f, 0.49f, 0.92f }, colours::seat, Matte);
    addBox (list, { -0.3f, 0.5f, 0.86f }, { 0.3f, 1.0f, 0.94f }, colours::seat, Matte);

    for (const auto& [x, z] : { std::pair { -0.25f, 0.47f }, std::pair { -0.25f, 0.87f },
                               std::pair { 0.25f, 0.47f }, std::pair { 0.25f, 0.87f } })
        addCylinder (list, { x, 0.03f, z }, { x, 0.43f, z }, 0.015f, colours::dark, Glossy, 6);
}

} // namespace velmora
