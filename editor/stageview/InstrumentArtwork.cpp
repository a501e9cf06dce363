/*
 * Maps instrument names and index numbers to flat 2D icons and paints them with JUCE.
 * artworkFromName scans the keyword table to pick an index from a source's name, and
 * effectiveArtwork chooses between a stored index and that guess. drawInstrumentArtwork maps a 100
 * x 100 design box onto the target rectangle and hands off to one private painter per instrument
 * family. The painters share the palette constants and the small stroke helpers. Some painters add
 * their own rotation, which lasts only until drawInstrumentArtwork's saved graphics state is
 * restored.
 */
#include "InstrumentArtwork.h"

#include <algorithm>

namespace velmora
{

namespace
{
// Keyword rows are tried in order, so the more specific instrument comes
// first: "contrabassoon" is a double bass, "violoncello" a cello.
struct KeywordRow
{
    std::array<const char*, 4> keywords; // UTF-8, lower case; unused slots null
    // Index returned on a match, in the same numbering as kArtworkNames and the switch in
    // drawInstrumentArtwork.
    int artwork;
};

// Within a row the keyword order does not matter; across rows the first match wins. For example,
// "Violoncello I" lowers to "violoncello i", which contains "cello" and returns 2 before the viola
// and violin rows are tried. "Brass ensemble" falls through to the horn row and returns 8.
const KeywordRow keywordRows[] = {
    { { "double bass", "contrabass", "контрабас" }, 3 },
    { { "bassoon", "фагот" }, 7 },
    { { "cello", "виолонч" }, 2 },
    { { "viola", "альт" }, 1 },
    { { "violin", "strings", "скрип" }, 0 },
    { { "flut", "флейт" }, 4 },
    { { "oboe", "гобой" }, 5 },
    { { "clarinet", "woodwind", "кларнет" }, 6 },
    { { "trombon", "тромбон" }, 10 },
    { { "trumpet", "труб" }, 9 },
    { { "horn", "brass", "валторн" }, 8 },
    { { "percussion", "timp", "drum", "ударн" }, 11 },
    { { "harp", "арф" }, 12 },
    { { "piano", "рояль", "фортеп" }, 13 },
    { { "choir", "vocal", "хор" }, 14 },
};

// Shared palette for every painter, built from 32-bit ARGB values.
const juce::Colour dark { 0xff10171b };
const juce::Colour light { 0xffc4d2d1 };
const juce::Colour brass { 0xffd6b56d };
const juce::Colour wood { 0xffb5743c };
const juce::Colour white { 0xffffffff };

// Shapes are given in a 100 x 100 box.
void line (juce::Graphics& g, float x1, float y1, float x2, float y2, float width, juce::Colour colour)
{
    // The colour stays set on g after the stroke, so any later fill in a painter sets its own
    // colour first.
    g.setColour (colour);
    g.drawLine (x1, y1, x2, y2, width);
}

void outline (juce::Graphics& g, const juce::Path& path, float width, juce::Colour colour)
{
    g.setColour (colour);
    // Uses the default stroke joints, unlike strokeIconPath's rounded ones.
    g.strokePath (path, juce::PathStrokeType (width));
}

void fillTriangle (juce::Graphics& g, float x1, float y1, float x2, float y2, float x3, float y3, juce::Colour colour)
{
    // Fills one triangle with a flat colour through a temporary path.
    juce::Path triangle;
    triangle.addTriangle (x1, y1, x2, y2, x3, y3);
    g.setColour (colour);
    g.fillPath (triangle);
}

void rotateAboutCentre (juce::Graphics& g, float radians)
{
    // Rotates about (50, 50), the centre of the design box, because drawInstrumentArtwork has
    // already mapped that box onto the bounds. It is not undone here: it applies to everything the
    // painter draws afterwards and ends when drawInstrumentArtwork's ScopedSaveState goes out of
    // scope.
    g.addTransform (juce::AffineTransform::rotation (radians, 50.0f, 50.0f));
}

// Violin, viola, cello and double bass differ only in body colour, waist and endpin.
void drawString (juce::Graphics& g, int artwork)
{
    // The waist moves the control points of the two inward curves. For violin, viola and cello
    // (waist 11) they sit at 32 and 68. For the double bass (waist 5) they sit at 38 and 62, so
    // its sides bend closer to the centre line at x 50.
    const float waist = artwork == 3 ? 5.0f : 11.0f;
    // The viola is 0.13 darker and the double bass 0.25 darker; violin and cello use plain wood.
    const auto body = artwork == 1 ? wood.darker (0.13f)
                    : artwork == 3 ? wood.darker (0.25f)
                                   : wood;

    // The outline starts at (40, 30), runs down the left side through the waist to the bottom at
    // (49, 91), then back up the right side to (59, 30). The same path serves for the shadow,
    // fill, clip, rim and purfling.
    juce::Path p;
    p.startNewSubPath (40, 30);
    p.cubicTo (17, 27, 19, 43, 33, 49);
    p.quadraticTo (43 - waist, 53, 29, 60);
    p.cubicTo (12, 78, 28, 94, 49, 91);
    p.cubicTo (72, 94, 87, 76, 71, 60);
    p.quadraticTo (57 + waist, 53, 67, 49);
    p.cubicTo (82, 42, 81, 26, 59, 30);
    p.closeSubPath();

    // Drawn first and shifted 2.7 units down, the outline shows below the body as a shadow.
    g.setColour (body.darker (0.7f));
    g.fillPath (p, juce::AffineTransform::translation (0.0f, 2.7f));

    // The gradient runs from (20, 60) to (80, 65) with darkened ends and brighter bands at 25% and
    // 72%, which shades the body as if rounded across its width.
    juce::ColourGradient varnish (body.darker (0.55f), 20, 60, body.darker (0.55f), 80, 65, false);
    varnish.addColour (0.25, body.brighter (0.25f));
    varnish.addColour (0.5, body);
    varnish.addColour (0.72, body.brighter (0.12f));
    g.setGradientFill (varnish);
    g.fillPath (p);

    {
        // Clipping to the body makes the fibres stop at its edge; the save state restores the clip
        // before the rim is stroked.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (p);
        const juce::Colour grain (0xff4b230d);
        // Draws 26 fibres from x 20 to 20 + 2.4 * 25 = 80. Every third fibre (i = 0, 3, 6, ...) is
        // drawn at alpha 0.19, the rest at 0.08.
        for (int i = 0; i < 26; ++i)
        {
            const float x = 20.0f + 2.4f * (float) i;
            juce::Path fibre;
            fibre.startNewSubPath (x, 24);
            fibre.cubicTo (x - 4, 48, x + 4, 70, x, 95);
            outline (g, fibre, 0.4f, grain.withAlpha (i % 3 == 0 ? 0.19f : 0.08f));
        }
    }

    outline (g, p, 0.8f, juce::Colour (0xfff0c888).withAlpha (0.8f));

    // A copy of the outline, shrunk to 94% width and 97% height about (50, 60), gives an inner
    // line just inside the rim.
    juce::Path purfling (p);
    purfling.applyTransform (juce::AffineTransform::scale (0.94f, 0.97f, 50.0f, 60.0f));
    outline (g, purfling, 0.55f, body.darker (0.65f));

    // Two faint white curves on the left upper and lower bouts act as reflections.
    juce::Path highlights;
    highlights.startNewSubPath (32, 33);
    highlights.cubicTo (24, 38, 31, 43, 37, 46);
    highlights.startNewSubPath (27, 67);
    highlights.cubicTo (20, 81, 32, 87, 40, 87);
    outline (g, highlights, 1.3f, white.withAlpha (0.18f));

    // Draws the neck (x 45..55, y 12..73), then the head (x 43..57, y 4..20).
    g.setColour (dark);
    g.fillRoundedRectangle (45, 12, 10, 61, 1.5f);
    g.fillRoundedRectangle (43, 4, 14, 16, 4);

    line (g, 41, 10, 59, 10, 2, brass);
    line (g, 40, 16, 60, 16, 2, brass);

    // Four strings 2 units apart run from y 9 to y 84 over the neck.
    for (const float x : { 47.0f, 49.0f, 51.0f, 53.0f })
        line (g, x, 9, x, 84, 0.65f, light.withAlpha (0.65f));

    line (g, 39, 66, 61, 66, 2, brass);

    // Draws two S-shaped strokes, one on each side of the strings.
    juce::Path soundHoles;
    soundHoles.startNewSubPath (35, 52);
    soundHoles.cubicTo (30, 50, 32, 56, 36, 57);
    soundHoles.cubicTo (39, 60, 32, 61, 35, 64);
    soundHoles.startNewSubPath (64, 52);
    soundHoles.cubicTo (69, 50, 67, 56, 63, 57);
    soundHoles.cubicTo (60, 60, 67, 61, 64, 64);
    outline (g, soundHoles, 1.2f, dark);

    fillTriangle (g, 44, 80, 56, 80, 50, 90, dark);

    // Only the cello (2) and the double bass (3) get a line from the body bottom at 91 down to the
    // box's lower edge at 100.
    if (artwork == 2 || artwork == 3)
        line (g, 50, 91, 50, 100, 1.5f, light);

    // To the right, a wide wood-coloured stroke and a thin light one beside it slant down from the
    // top.
    line (g, 84, 14, 76, 93, 2, wood.brighter (0.4f));
    line (g, 86, 14, 78, 93, 0.7f, light.withAlpha (0.65f));
}

void drawFlute (juce::Graphics& g)
{
    // Tilts the whole flute by -0.55 radians about the box centre.
    rotateAboutCentre (g, -0.55f);

    // The gradient runs across the tube's width, from x 42 to 55, shading it as a cylinder.
    g.setGradientFill (juce::ColourGradient (light.brighter (0.4f), 42, 10, light.darker (0.5f), 55, 15, false));
    g.fillRoundedRectangle (44, 8, 12, 84, 4);

    // Eight keys sit at y 22 to 22 + 8 * 7 = 78. Each is an ellipse on the left edge (x 38..46)
    // with a short rod reaching into the tube at x 51.
    for (int i = 0; i < 8; ++i)
    {
        const float y = 22.0f + 8.0f * (float) i;
        g.setColour (light.brighter (0.25f));
        g.fillEllipse (38, y, 8, 6);
        line (g, 42, y + 3, 51, y + 3, 1, light);
    }

    g.setColour (dark);
    // A dark hole near the top of the tube, at y 13..17.
    g.fillEllipse (47, 13, 6, 4);

    line (g, 49, 24, 49, 87, 1, white.withAlpha (0.5f));
}

// Oboe and clarinet share one picture; the bassoon adds its wooden butt and bocal.
void drawReed (juce::Graphics& g, int artwork)
{
    rotateAboutCentre (g, 0.2f);
    const bool bassoon = artwork == 7;
    // The bassoon body is darker wood; oboe and clarinet use one fixed dark colour.
    const auto body = bassoon ? wood.darker (0.25f) : juce::Colour (0xff303c3f);

    // The bell widens from x 43..57 at y 73 to x 37..63 at y 91 and has a curved lower rim.
    juce::Path bell;
    bell.startNewSubPath (43, 73);
    bell.lineTo (37, 91);
    bell.quadraticTo (50, 98, 63, 91);
    bell.lineTo (57, 73);
    bell.closeSubPath();

    // The gradient is set once and reused for both the body and the bell, so the two read as one
    // piece.
    g.setGradientFill (juce::ColourGradient (body.darker (0.7f), 43, 22, body.brighter (0.7f), 54, 22, false));
    g.fillRoundedRectangle (43, 18, 14, 62, 3);
    g.fillPath (bell);

    g.setColour (light);
    g.drawEllipse (37, 87, 26, 9, 1.5f);

    // A brass stroke above the body, from y 7 to 20.
    line (g, 49, 7, 49, 20, 3, brass);

    // Seven keys sit at y 25 to 67. Each is drawn as a shadow 1 unit lower, then the key, then a
    // small highlight, with a short slanted lever at the right edge.
    for (int i = 0; i < 7; ++i)
    {
        const float y = 25.0f + 7.0f * (float) i;
        g.setColour (light.darker (0.5f));
        g.fillEllipse (44, y + 1, 6, 5);
        g.setColour (light);
        g.fillEllipse (44, y, 6, 5);
        g.setColour (white.withAlpha (0.7f));
        g.fillEllipse (45, y + 0.4f, 2.5f, 1.5f);
        line (g, 54, y - 1, 57, y + 4, 1, light);
    }

    line (g, 55, 22, 55, 75, 1, light.withAlpha (0.7f));

    // The bassoon gets a second, 6-wide wooden tube at x 38 along the left side, and a curved
    // bocal leaving its top.
    if (bassoon)
    {
        line (g, 38, 29, 38, 88, 6, wood);

        juce::Path bocal;
        bocal.startNewSubPath (38, 29);
        bocal.cubicTo (25, 25, 34, 13, 42, 16);
        strokeIconPath (g, bocal, light, 2);
    }
}

void drawFrenchHorn (juce::Graphics& g)
{
    juce::Path tube;
    // The tube spirals inwards in four cubic segments, from (67, 68) to an end near the centre at
    // (46, 64).
    tube.startNewSubPath (67, 68);
    tube.cubicTo (20, 94, 7, 39, 43, 31);
    tube.cubicTo (78, 20, 85, 71, 48, 75);
    tube.cubicTo (20, 78, 26, 44, 48, 45);
    tube.cubicTo (68, 47, 64, 68, 46, 64);
    // The tube is stroked twice, wide and then narrow and brighter, so the narrow stroke reads as
    // a highlight along it; both strokes take strokeIconPath's diagonal shade.
    strokeIconPath (g, tube, brass, 7);
    strokeIconPath (g, tube, brass.brighter (0.35f), 2);

    juce::Path bell;
    // The bell flares up and to the right, to a mouth between (85, 22) and (99, 51), which the
    // dark ellipse below covers.
    bell.startNewSubPath (61, 56);
    bell.quadraticTo (77, 44, 85, 22);
    bell.lineTo (99, 51);
    bell.quadraticTo (76, 52, 68, 65);
    bell.closeSubPath();
    fillIconPath (g, bell);

    g.setColour (brass.darker (0.7f));
    g.fillEllipse (83, 22, 14, 30);

    // Three valves 7 units apart, at x 40, 47 and 54. Each is a light stem from y 37 to 57 topped
    // by a brass cap.
    for (int i = 0; i < 3; ++i)
    {
        const float x = 7.0f * (float) i;
        line (g, 40 + x, 37, 40 + x, 57, 2, light);
        g.setColour (brass);
        g.fillEllipse (37 + x, 34, 7, 5);
    }

    // A short brass stroke leaving the coil to the upper left.
    line (g, 26, 43, 17, 31, 3, brass);
}

void drawTrumpet (juce::Graphics& g)
{
    juce::Path tube;
    // The tube runs right along y 40, loops back along y 70, turns round at the left and runs out
    // along y 53 into the bell.
    tube.startNewSubPath (13, 40);
    tube.lineTo (66, 40);
    tube.cubicTo (86, 40, 80, 70, 61, 70);
    tube.lineTo (28, 70);
    tube.cubicTo (10, 70, 13, 53, 28, 53);
    tube.lineTo (66, 53);
    strokeIconPath (g, tube, brass, 6);
    strokeIconPath (g, tube, brass.brighter (0.3f), 1.5f);

    juce::Path bell;
    bell.startNewSubPath (64, 36);
    bell.quadraticTo (79, 35, 91, 20);
    bell.lineTo (91, 60);
    bell.quadraticTo (76, 45, 64, 46);
    bell.closeSubPath();
    fillIconPath (g, bell);

    // Dark mouth across the bell's open end.
    g.setColour (brass.darker (0.7f));
    g.fillEllipse (86, 20, 10, 40);

    // Valves at x 34, 44 and 54. Each is a light stem from y 30 to 60 with a brass cap at y 29.
    for (int i = 0; i < 3; ++i)
    {
        const float x = 34.0f + 10.0f * (float) i;
        line (g, x, 30, x, 60, 3, light);
        line (g, x - 3, 29, x + 3, 29, 3, brass);
    }

    // A light stroke at the left end of the tube.
    line (g, 4, 40, 15, 40, 3, light);
}

void drawTrombone (juce::Graphics& g)
{
    // Tilts the trombone by -0.28 radians about the box centre.
    rotateAboutCentre (g, -0.28f);

    juce::Path slide;
    // The slide runs down at x 26, turns at the bottom and comes back up at x 51 to y 36.
    slide.startNewSubPath (26, 19);
    slide.lineTo (26, 86);
    slide.cubicTo (26, 98, 51, 98, 51, 86);
    slide.lineTo (51, 36);
    strokeIconPath (g, slide, brass, 4);
    strokeIconPath (g, slide, brass.brighter (0.3f), 1);

    // Two light braces cross the slide at y 48 and y 79; the brass stroke at y 21 leads to the
    // bell.
    line (g, 23, 48, 55, 48, 2, light);
    line (g, 23, 79, 54, 79, 2, light);
    line (g, 48, 21, 72, 21, 5, brass);

    juce::Path bell;
    bell.startNewSubPath (68, 18);
    bell.lineTo (86, 6);
    bell.lineTo (86, 43);
    bell.lineTo (68, 25);
    bell.closeSubPath();
    fillIconPath (g, bell);

    line (g, 25, 18, 16, 12, 2, light);
}

void drawPercussion (juce::Graphics& g)
{
    struct Drum { float x, y, d; };
    // The front drum is listed last, so it is painted over the two behind it. Each drum draws a
    // shell ellipse 32 high set 6 units down with a brass rim, then a head 26 high on top. The
    // head gradient spans that drum's own box.
    for (const Drum drum : { Drum { 12, 21, 36 }, Drum { 51, 21, 36 }, Drum { 33, 54, 38 } })
    {
        g.setColour (wood.darker (0.35f));
        g.fillEllipse (drum.x, drum.y + 6, drum.d, 32);
        g.setColour (brass);
        g.drawEllipse (drum.x, drum.y + 6, drum.d, 32, 2);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe5d8b8), drum.x, drum.y,
                                                 juce::Colour (0xffa79f89), drum.x + drum.d, drum.y + 25, false));
        g.fillEllipse (drum.x, drum.y, drum.d, 26);
        g.setColour (light);
        g.drawEllipse (drum.x, drum.y, drum.d, 26, 1.5f);
    }

    // Two crossing sticks, with light round tips at their upper ends (centres at (12.5, 8.5) and
    // (84.5, 9.5)).
    line (g, 14, 9, 68, 84, 2, wood.brighter (0.5f));
    line (g, 85, 10, 28, 88, 2, wood.brighter (0.5f));

    g.setColour (light);
    g.fillEllipse (7, 3, 11, 11);
    g.fillEllipse (79, 4, 11, 11);
}

void drawHarp (juce::Graphics& g)
{
    juce::Path frame;
    // The frame goes from the bottom left up to (32, 13), along a curving neck to (83, 19), then
    // down the soundboard to (75, 91).
    frame.startNewSubPath (23, 89);
    frame.lineTo (32, 13);
    frame.cubicTo (41, 5, 60, 34, 83, 19);
    frame.lineTo (75, 91);
    frame.closeSubPath();

    // A translucent fill behind the strings, then the frame stroke over it.
    g.setColour (brass.withAlpha (0.15f));
    g.fillPath (frame);
    strokeIconPath (g, frame, brass, 5);

    // Eight strings. Their tops are at x 35..70 in steps of 5, with y from 25 to 29.9; their
    // bottoms are at x 30..65, y 86, so each string leans slightly left.
    for (int i = 0; i < 8; ++i)
        line (g, 35.0f + 5.0f * (float) i, 25.0f + 0.7f * (float) i, 30.0f + 5.0f * (float) i, 86, 0.8f, light);

    // Wooden base under the frame.
    line (g, 18, 94, 83, 94, 6, wood);
}

void drawGrandPiano (juce::Graphics& g)
{
    juce::Path body;
    // The case has a straight left side at x 22, a curve across the top, and a bent side down to
    // (77, 86).
    body.startNewSubPath (22, 87);
    body.lineTo (22, 20);
    body.cubicTo (30, -3, 83, 4, 83, 31);
    body.cubicTo (83, 54, 52, 44, 77, 86);
    body.closeSubPath();

    g.setColour (juce::Colour (0xff090e12));
    g.fillPath (body);
    outline (g, body, 1.5f, light.withAlpha (0.6f));

    // Ten white keys, 4.5 wide at a 5-unit pitch from x 24, drawn along the bottom from y 71 to
    // 88.
    for (int i = 0; i < 10; ++i)
    {
        const float x = 5.0f * (float) i;
        g.setColour (juce::Colour (0xffe1ded1));
        g.fillRect (24 + x, 71.0f, 4.5f, 17.0f);

        // i % 7 counts through an octave. Skipping 2 and 6 leaves black keys after i = 0, 1, 3, 4,
        // 5, 7 and 8, seven in all. Each is 3 wide and straddles the gap at 28.5..29 between white
        // keys i and i + 1.
        if (i % 7 != 2 && i % 7 != 6)
        {
            g.setColour (dark);
            g.fillRect (27 + x, 71.0f, 3.0f, 10.0f);
        }
    }

    // Two faint brass diagonals across the case.
    line (g, 32, 23, 69, 62, 1, brass.withAlpha (0.6f));
    line (g, 37, 19, 72, 53, 1, brass.withAlpha (0.4f));
}

void drawChoir (juce::Graphics& g, juce::Colour colour)
{
    // Three figures at x 16, 43 and 70, with the middle one raised (y 16 against 27). Each has a
    // head in the caller's colour, a robe triangle 0.3 darker from the neck down 58 units, and a
    // light bar at y + 30.
    for (int i = 0; i < 3; ++i)
    {
        const float x = 16.0f + 27.0f * (float) i;
        const float y = i == 1 ? 16.0f : 27.0f;

        g.setColour (colour);
        g.fillEllipse (x, y, 18, 19);
        fillTriangle (g, x + 9, y + 17, x - 5, y + 58, x + 23, y + 58, colour.darker (0.3f));
        line (g, x + 3, y + 30, x + 15, y + 30, 1, light);
    }
}

void drawAudioSource (juce::Graphics& g, juce::Colour colour)
{
    // Drawn entirely in the caller's colour: a translucent panel, its outline, a large ring in the
    // lower half and a small filled circle above it.
    g.setColour (colour.withAlpha (0.25f));
    g.fillRoundedRectangle (24, 12, 52, 76, 7);

    g.setColour (colour);
    g.drawRoundedRectangle (24, 12, 52, 76, 7, 2);
    g.drawEllipse (33, 43, 34, 34, 2);
    g.fillEllipse (43, 23, 14, 14);
}
} // namespace

juce::String artworkName (int artwork)
{
    // For example, -1 (automatic) and 16 both return an empty string.
    if (artwork < 0 || artwork >= kNumArtworks)
        return {};

    // The cast happens only after the range check, so the index is 0..15 here.
    return kArtworkNames[(size_t) artwork];
}

int artworkFromName (const juce::String& name)
{
    // Lower-cased once so the lower-case keywords match the capitals the platform lowers.
    // contains() is a substring test, so "flut" matches both "Flute" and "Flutes".
    const auto lowered = name.toLowerCase();

    for (const auto& row : keywordRows)
        for (const char* keyword : row.keywords)
            if (keyword != nullptr && lowered.contains (juce::CharPointer_UTF8 (keyword)))
                return row.artwork;

    // Returned when no keyword matches, including for an empty name.
    return kAudioSourceArtwork;
}

int effectiveArtwork (int artwork, const juce::String& name)
{
    // For example, -1 with "Solo trumpet" gives 9, 7 stays 7, and 16 gives min(16, 15) = 15, so
    // any index past the audio source draws that icon.
    return artwork < 0 ? artworkFromName (name) : std::min (artwork, kAudioSourceArtwork);
}

void drawInstrumentArtwork (juce::Graphics& g, int artwork, juce::Rectangle<float> bounds, juce::Colour colour)
{
    // A zero-sized box would make the transform singular.
    if (bounds.isEmpty())
        return;

    // The save state is restored on return, so the scale, any rotation a painter adds, and colour
    // and clip changes do not reach the caller.
    juce::Graphics::ScopedSaveState state (g);
    // Maps design point (x, y) to (bx + x * w / 100, by + y * h / 100). For bounds (10, 20, 40,
    // 60), the centre (50, 50) lands at (30, 50). Non-square bounds stretch the icon.
    g.addTransform (juce::AffineTransform::scale (bounds.getWidth() / 100.0f, bounds.getHeight() / 100.0f)
                        .translated (bounds.getX(), bounds.getY()));

    // Cases follow the kArtworkNames order. 15 and every other value, -1 included, fall to the
    // default, so an automatic index draws the audio-source icon unless effectiveArtwork resolves
    // it first.
    switch (artwork)
    {
        case 0: case 1: case 2: case 3: drawString (g, artwork); break;
        case 4:                         drawFlute (g); break;
        case 5: case 6: case 7:         drawReed (g, artwork); break;
        case 8:                         drawFrenchHorn (g); break;
        case 9:                         drawTrumpet (g); break;
        case 10:                        drawTrombone (g); break;
        case 11:                        drawPercussion (g); break;
        case 12:                        drawHarp (g); break;
        case 13:                        drawGrandPiano (g); break;
        case 14:                        drawChoir (g, colour); break;
        default:                        drawAudioSource (g, colour); break;
    }
}

void strokeIconPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    // The shade is fixed in design coordinates, not to the path: darkest at (15, 75) at the lower
    // left, brightest at (65, 25) at the upper right.
    g.setGradientFill (juce::ColourGradient (colour.darker (0.65f), 15, 75, colour.brighter (0.35f), 65, 25, false));
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void fillIconPath (juce::Graphics& g, const juce::Path& path)
{
    // The fill is brightest at (20, 20) and darkest at (80, 90); the 1-unit stroke then draws a
    // bright rim over the path's edge.
    g.setGradientFill (juce::ColourGradient (brass.brighter (0.3f), 20, 20, brass.darker (0.45f), 80, 90, false));
    g.fillPath (path);
    g.setColour (brass.brighter (0.3f));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

} // namespace velmora
