/*
 * Checks the instrument artwork helpers: the table of selector names, picking a picture from a
 * track name by keyword, resolving a row's own picture or its name's picture, and drawing each
 * icon into a box. Each test that draws renders an icon into a new transparent software image and
 * then inspects pixel alpha. A nonzero alpha counts as paint, so helpers can count painted pixels
 * in an area, find their bounding box or compare two renderings exactly. The tests share no state.
 */
#include "editor/stageview/InstrumentArtwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace velmora;

namespace
{
// Test names are UTF-8 literals, some of them Cyrillic, so they are wrapped in CharPointer_UTF8 to
// be decoded as UTF-8 rather than in the default narrow encoding.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::Image blankImage (int width, int height)
{
    // The final argument clears the image to transparent, so any pixel with alpha above zero was
    // put there by the drawing under test.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// The defaults give a 300 x 300 canvas, which is larger than the boxes most tests use, so paint
// that spills out of a box stays visible instead of being cut off at the image edge.
juce::Image drawIcon (int artwork, juce::Rectangle<float> bounds, juce::Colour colour = juce::Colour (0xff3a7bd5),
                      int imageWidth = 300, int imageHeight = 300)
{
    auto image = blankImage (imageWidth, imageHeight);
    juce::Graphics g (image);
    drawInstrumentArtwork (g, artwork, bounds, colour);
    return image;
}

// Any alpha counts, faint antialiased edge pixels included, which is why the bounds checks allow
// at least a one-pixel margin.
bool painted (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() > 0;
}

int countPainted (const juce::Image& image, juce::Rectangle<int> area)
{
    // Clipping to the image keeps getPixelAt in range; for example, an area of {100, 100, 250,
    // 250} on a 300 x 300 image counts only 200 x 200 pixels.
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += painted (image, x, y) ? 1 : 0;
    return count;
}

// Smallest rectangle holding every painted pixel; empty when nothing is painted.
juce::Rectangle<int> paintedBounds (const juce::Image& image)
{
    // The extremes start inverted so that the first painted pixel sets all four; right stays -1
    // only if nothing is painted. A single painted pixel at (5, 7) yields x 5, y 7, width 1,
    // height 1, through the +1 exclusive edges.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (painted (image, x, y))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// The whole ARGB value is compared, so two renderings that differ in one antialiased pixel count
// as different, and images of different sizes are unequal at once.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}
} // namespace

TEST (InstrumentArtwork, NamesInSelectorOrder)
{
    const char* const expected[] = { "Violin", "Viola", "Cello", "Double bass", "Flute", "Oboe", "Clarinet", "Bassoon",
                                     "French horn", "Trumpet", "Trombone", "Percussion", "Harp", "Grand piano", "Choir",
                                     "Audio source" };

    // ASSERT stops the test when the lengths differ, before expected[i] could be read past its
    // end.
    ASSERT_EQ (kArtworkNames.size(), std::size (expected));
    for (int i = 0; i < kNumArtworks; ++i)
    {
        EXPECT_STREQ (kArtworkNames[(size_t) i], expected[i]) << "artwork " << i;
        EXPECT_EQ (artworkName (i), juce::String (expected[i])) << "artwork " << i;
    }

    // The main microphone and "choose from the name" have no entry in the selector.
    EXPECT_EQ (kMainMicrophoneArtwork, 16);
    EXPECT_TRUE (artworkName (kMainMicrophoneArtwork).isEmpty());
    // Both the main microphone index and the automatic value must give an empty name rather than a
    // selector entry.
    EXPECT_TRUE (artworkName (kAutoArtwork).isEmpty());
}

// Pairs a UTF-8 track name with the index artworkFromName must return for it.
struct NameCase
{
    const char* name; // UTF-8
    int artwork;
};

TEST (InstrumentArtwork, PictureFromName)
{
    // Index 15, the audio source, is the result when no keyword matches. "Bass" on its own maps to
    // 15 because only the "double bass" and "contrabass" forms map to 3. In the overlap group,
    // "Contrabassoon" holds both a double bass keyword and a bassoon keyword, and the earlier row,
    // 3, wins.
    const NameCase cases[] = {
        // every keyword
        { "Double bass", 3 }, { "Contrabass section", 3 }, { "контрабас", 3 },
        { "Bassoon", 7 }, { "фагот", 7 },
        { "Cello", 2 }, { "виолончели", 2 },
        { "Viola", 1 }, { "альты", 1 },
        { "Violin", 0 }, { "Strings", 0 }, { "первые скрипки", 0 },
        { "Flute", 4 }, { "Alto flutes", 4 }, { "флейта", 4 },
        { "Oboe", 5 }, { "гобой", 5 },
        { "Clarinet", 6 }, { "Woodwinds", 6 }, { "кларнет", 6 },
        { "Trombone", 10 }, { "тромбоны", 10 },
        { "Trumpet", 9 }, { "трубы", 9 },
        { "Horns", 8 }, { "Brass", 8 }, { "валторна", 8 },
        { "Percussion", 11 }, { "Timpani", 11 }, { "Snare drum", 11 }, { "ударные", 11 },
        { "Harp", 12 }, { "арфа", 12 },
        { "Piano", 13 }, { "рояль", 13 }, { "фортепиано", 13 },
        { "Choir", 14 }, { "Vocals", 14 }, { "хор", 14 },

        // section names as users type them
        { "Violins I", 0 }, { "Violas", 1 }, { "Cellos", 2 }, { "Double basses", 3 }, { "Flutes", 4 },

        // the earlier row wins where names overlap
        { "Contrabassoon", 3 }, { "Double bassoon", 3 }, { "Violoncello", 2 }, { "Violin & cello", 2 },
        { "Viola & violin", 1 }, { "Bass trombone", 10 }, { "Trumpets and trombones", 10 },
        { "Horn & trombone", 10 }, { "Brass trumpets", 9 }, { "English horn", 8 }, { "Bass clarinet", 6 },
        { "Harpsichord", 12 }, { "Strings & harp", 0 }, { "тромбоны и трубы", 10 },

        // Latin capitals do not matter
        { "TRUMPETS", 9 }, { "VIOLINS", 0 }, { "cLaRiNeT", 6 }, { "DOUBLE BASS", 3 },

        // nothing matches
        { "Custom source", 15 }, { "Bass", 15 }, { "Synth pad", 15 }, { "Track 1", 15 }, { "", 15 },
    };

    // The name is streamed into the failure message so a failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ (artworkFromName (utf8 (c.name)), c.artwork) << "name \"" << c.name << "\"";
}

TEST (InstrumentArtwork, RowPictureIsItsOwnOrFromItsName)
{
    // A negative artwork means "take it from the name" (-1 and -7 alike). Values 0 to 15 are kept
    // as they are, and 16 or more give 15 whatever the name says; for example, {16, "Harp"} gives
    // 15, not 12.
    struct Case { int artwork; const char* name; int expected; };
    const Case cases[] = {
        { -1, "Violins I", 0 }, { -1, "", 15 }, { -7, "Harp", 12 },
        { 0, "Harp", 0 }, { 5, "Harp", 5 }, { 15, "Harp", 15 },
        { 16, "Harp", 15 }, { 22, "Violins", 15 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (effectiveArtwork (c.artwork, utf8 (c.name)), c.expected) << c.artwork << " \"" << c.name << "\"";
}

TEST (InstrumentArtwork, EveryIconDrawsInsideItsBox)
{
    const juce::Rectangle<float> box (50, 50, 200, 200);
    const auto boxPixels = box.toNearestInt();

    // The range covers two negative values, all sixteen pictures, the main microphone at 16, and
    // 17 beyond it.
    for (int artwork = -2; artwork <= 17; ++artwork)
    {
        SCOPED_TRACE ("artwork " + std::to_string (artwork));
        const auto image = drawIcon (artwork, box);

        // Every icon covers a good part of its box...
        EXPECT_GT (countPainted (image, boxPixels), boxPixels.getWidth() * boxPixels.getHeight() / 10);
        const auto painted = paintedBounds (image);
        EXPECT_GT (painted.getWidth(), boxPixels.getWidth() / 4);
        EXPECT_GT (painted.getHeight(), boxPixels.getHeight() / 4);
        EXPECT_GT (std::max (painted.getWidth(), painted.getHeight()), boxPixels.getWidth() * 3 / 5);

        // ...and stays in it, give or take antialiasing; the trombone's bell,
        // tilted back, pokes a few design units out at the top.
        const int margin = artwork == 10 ? 10 : 1;
        EXPECT_TRUE (boxPixels.expanded (margin).contains (painted))
            << "painted " << painted.toString() << " box " << boxPixels.toString();
    }
}

TEST (InstrumentArtwork, IconFitsTheInspectorBox)
{
    // The inspector draws into 46 x 48 design pixels.
    const juce::Rectangle<float> box (7, 9, 46, 48);

    for (int artwork = 0; artwork < kNumArtworks; ++artwork)
    {
        SCOPED_TRACE ("artwork " + std::to_string (artwork));
        // A 60 x 66 image around the box at 7..53 by 9..57 leaves room, so overflow shows up in
        // paintedBounds instead of being clipped.
        const auto image = drawIcon (artwork, box, juce::Colour (0xffd6bc86), 60, 66);
        // 46 * 48 / 10 is 220 pixels.
        EXPECT_GT (countPainted (image, box.toNearestInt()), 46 * 48 / 10);

        const int margin = artwork == 10 ? 3 : 1;
        EXPECT_TRUE (box.toNearestInt().expanded (margin).contains (paintedBounds (image)))
            << "painted " << paintedBounds (image).toString();
    }
}

TEST (InstrumentArtwork, IconIsStretchedToTheBox)
{
    // The audio-source frame spans design x 23..77 and y 11..89 (outline of width 2).
    const juce::Rectangle<float> boxes[] = { { 0, 0, 46, 48 }, { 10, 20, 200, 100 }, { 5, 5, 100, 280 }, { 40, 60, 240, 150 } };

    for (const auto& box : boxes)
    {
        SCOPED_TRACE ("box " + box.toString().toStdString());
        const auto painted = paintedBounds (drawIcon (kAudioSourceArtwork, box));
        // Design units 0..100 map linearly onto each axis separately. For the box {10, 20, 200,
        // 100}: x(23) = 56, x(77) = 164, y(11) = 31, y(89) = 109. Unequal scales prove the icon is
        // stretched, not kept square.
        const auto x = [&] (float design) { return box.getX() + design * box.getWidth() / 100.0f; };
        const auto y = [&] (float design) { return box.getY() + design * box.getHeight() / 100.0f; };

        EXPECT_NEAR (painted.getX(), x (23), 1.0);
        EXPECT_NEAR (painted.getRight(), x (77), 1.0);
        EXPECT_NEAR (painted.getY(), y (11), 1.0);
        EXPECT_NEAR (painted.getBottom(), y (89), 1.0);
    }
}

TEST (InstrumentArtwork, IndicesOutsideTheSixteenDrawTheAudioSource)
{
    const juce::Rectangle<float> box (50, 50, 200, 200);
    const auto audioSource = drawIcon (kAudioSourceArtwork, box);

    // The int extremes must also give the audio source picture, just like plain out-of-range
    // values.
    for (const int artwork : { kMainMicrophoneArtwork, 22, std::numeric_limits<int>::max(), -1, -5, std::numeric_limits<int>::min() })
        EXPECT_TRUE (samePixels (drawIcon (artwork, box), audioSource)) << "artwork " << artwork;
}

TEST (InstrumentArtwork, EveryInstrumentHasItsOwnPicture)
{
    const juce::Rectangle<float> box (50, 50, 200, 200);
    std::vector<juce::Image> icons;
    for (int artwork = 0; artwork < kNumArtworks; ++artwork)
        icons.push_back (drawIcon (artwork, box));

    for (int a = 0; a < kNumArtworks; ++a)
        for (int b = a + 1; b < kNumArtworks; ++b)
        {
            // Oboe and clarinet share one picture.
            const bool shared = a == 5 && b == 6;
            // Every other pair of icons must differ in at least one pixel.
            EXPECT_EQ (samePixels (icons[(size_t) a], icons[(size_t) b]), shared) << a << " and " << b;
        }
}

TEST (InstrumentArtwork, OnlyChoirAndAudioSourceTakeTheInstrumentColour)
{
    const juce::Rectangle<float> box (50, 50, 200, 200);

    for (int artwork = 0; artwork <= kMainMicrophoneArtwork; ++artwork)
    {
        // Only artworks 14 to 16 must change when the colour changes; all lower ones must render
        // the same pixels with either colour.
        const bool usesColour = artwork >= 14;
        const bool same = samePixels (drawIcon (artwork, box, juce::Colour (0xffd6bc86)),
                                      drawIcon (artwork, box, juce::Colour (0xff2060c0)));
        EXPECT_EQ (same, ! usesColour) << "artwork " << artwork;
    }

    // The audio source's dot is the colour itself, its frame a quarter-opaque tint of it.
    const juce::Colour colour (0xff2060c0);
    const auto image = drawIcon (kAudioSourceArtwork, box, colour);
    // In the 200-pixel box at 50, a pixel sits at 50 + 2 * design; at(50, 30) reads (150, 110), on
    // the dot, and at(30, 20) reads (110, 90), on the frame.
    const auto at = [&] (float dx, float dy) { return image.getPixelAt ((int) (50 + 2 * dx), (int) (50 + 2 * dy)); };

    EXPECT_EQ (at (50, 30).getARGB(), colour.getARGB());

    const auto tint = at (30, 20);
    // 64 is a quarter of 255, rounded. The colour channels are allowed a small error from
    // premultiplied storage.
    EXPECT_NEAR (tint.getAlpha(), 64, 1);
    EXPECT_NEAR (tint.getRed(), colour.getRed(), 4);
    EXPECT_NEAR (tint.getGreen(), colour.getGreen(), 4);
    EXPECT_NEAR (tint.getBlue(), colour.getBlue(), 4);
}

TEST (InstrumentArtwork, OnlyCelloAndDoubleBassStandOnAnEndpin)
{
    const juce::Rectangle<float> box (50, 50, 200, 200);

    for (int artwork = 0; artwork <= 3; ++artwork)
    {
        const auto image = drawIcon (artwork, box);
        // Design point (50, 97), below the body.
        EXPECT_EQ (painted (image, 150, 244), artwork >= 2) << "artwork " << artwork;
    }
}

TEST (InstrumentArtwork, FluteLiesFromUpperLeftToLowerRight)
{
    // Turned anticlockwise about the centre, the flute's ends lie upper left
    // and lower right; turned the other way they would lie upper right and lower left.
    const auto image = drawIcon (4, { 0, 0, 200, 200 });
    // The four 100 x 100 quadrants of the 200 x 200 image.
    const int upperLeft = countPainted (image, { 0, 0, 100, 100 });
    const int lowerRight = countPainted (image, { 100, 100, 100, 100 });
    const int upperRight = countPainted (image, { 100, 0, 100, 100 });
    const int lowerLeft = countPainted (image, { 0, 100, 100, 100 });

    EXPECT_GT (upperLeft, 3 * upperRight);
    EXPECT_GT (lowerRight, 3 * lowerLeft);

    // Design points 35 units above and below the centre along the tube.
    EXPECT_TRUE (painted (image, 63, 40));
    EXPECT_TRUE (painted (image, 137, 160));
    EXPECT_FALSE (painted (image, 137, 40));
    EXPECT_FALSE (painted (image, 63, 160));
}

TEST (InstrumentArtwork, CallerDrawsOnUnchangedAfterwards)
{
    // The inspector goes on painting after the icon: its transform, clip and
    // colour must be its own again.
    for (int artwork = 0; artwork <= kMainMicrophoneArtwork; ++artwork)
    {
        auto image = blankImage (300, 300);
        {
            // The Graphics object lives in an inner scope so that all drawing is finished before
            // the pixels are read.
            juce::Graphics g (image);
            g.setColour (juce::Colours::red);
            // The icon sits at 100..250, away from every area checked below.
            drawInstrumentArtwork (g, artwork, { 100, 100, 150, 150 }, juce::Colours::green);
            g.fillRect (0, 0, 20, 20);
            g.drawLine (0.0f, 60.5f, 300.0f, 60.5f, 1.0f);
        }

        SCOPED_TRACE ("artwork " + std::to_string (artwork));
        // A full 20 x 20 red square and a line filling exactly row 60 across all 300 pixels show
        // that the colour, transform and clip are back to the caller's own.
        EXPECT_EQ (countPainted (image, { 0, 0, 20, 20 }), 400);
        EXPECT_EQ (countPainted (image, { 0, 60, 300, 1 }), 300);
        EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), juce::Colours::red.getARGB());
        // Empty areas beside the square show that it was neither scaled nor shifted by a leftover
        // transform.
        EXPECT_EQ (countPainted (image, { 20, 0, 280, 20 }), 0);
        EXPECT_EQ (countPainted (image, { 0, 20, 20, 40 }), 0);
    }
}

TEST (InstrumentArtwork, EmptyBoxDrawsNothing)
{
    // Zero width, zero height and a default empty rectangle are each tried with every index up to
    // the main microphone.
    for (const juce::Rectangle<float> box : { juce::Rectangle<float> (10, 10, 0, 50), juce::Rectangle<float> (10, 10, 50, 0),
                                              juce::Rectangle<float>() })
        for (int artwork = 0; artwork <= kMainMicrophoneArtwork; ++artwork)
            EXPECT_EQ (countPainted (drawIcon (artwork, box), { 0, 0, 300, 300 }), 0) << "artwork " << artwork;
}
