/*
 * Paints an EditorHarness's editor into an EditorPicture and checks what the recorder saw drawn
 * (texts with their font height and colour, shapes with their bounds and colour) or the picture's
 * pixels. The helpers return gtest assertion results so a failure names what was drawn instead.
 * Apart from painting, the tests check how a selection moves the view pan and where the selected
 * row is stored. Each case builds its own harness, so no state carries between cases.
 */
#include "EditorSurfaceFixture.h"

#include "editor/stageview/InstrumentArtwork.h"

#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace
{
// The inspector's background, filled into the reference so that the pixels around the icon compare
// equal too.
const juce::Colour rightPanel { 0xfff2efdf };
// The inspector icon's box in editor pixels, in a picture of 1440 by 900.
const juce::Rectangle<int> iconBox { 1138, 132, 46, 48 };

// The inspector icon, compared pixel by pixel with the icon drawn on its own.
::testing::AssertionResult showsIcon (const EditorPicture& picture, int artwork, juce::Colour colour)
{
    // The reference is the editor's size, so both images are read at the same coordinates.
    juce::Image reference (juce::Image::ARGB, 1440, 900, true);
    {
        // The Graphics is scoped so that drawing ends before the reference's pixels are read.
        juce::Graphics g (reference);
        g.fillAll (rightPanel);
        drawInstrumentArtwork (g, artwork, iconBox.toFloat(), colour);
    }
    // Two pixels beyond the box on every side (x 1136 to 1185, y 130 to 181), so an icon that
    // draws past its box or sits shifted also fails.
    for (int y = iconBox.getY() - 2; y < iconBox.getBottom() + 2; ++y)
        for (int x = iconBox.getX() - 2; x < iconBox.getRight() + 2; ++x)
            if (picture.image.getPixelAt (x, y) != reference.getPixelAt (x, y))
                return ::testing::AssertionFailure() << "icon differs from artwork " << artwork << " at " << x << ", " << y;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult drawsText (const EditorPicture& picture, const juce::String& text, float fontHeight, juce::Colour colour)
{
    // findText gives the recorded entry or null. On a miss, every text that was drawn goes into
    // the message.
    const auto* found = picture.recorder.findText (text);
    if (found == nullptr)
    {
        auto failure = ::testing::AssertionFailure() << "\"" << text << "\" not drawn; texts:";
        for (const auto& t : picture.recorder.texts)
            failure << " [" << t.text << "]";
        return failure;
    }
    // Height and colour must match exactly; a float height of 11.0 against 11.5 fails.
    if (found->fontHeight != fontHeight || found->colour != colour)
        return ::testing::AssertionFailure() << "\"" << text << "\" drawn at height " << found->fontHeight << " in "
                                             << found->colour.toString();
    return ::testing::AssertionSuccess();
}

// Drives the output until its peak settles on `level` (bypassed, so the output is the input).
void playConstant (VelmoraProcessor& processor, float level)
{
    // Bypassed, the output is the input, so the peak the meter reads should come to the level
    // played.
    processor.setParameterByIndex (param::bypass, 1.0f);
    // 300 blocks of 480 samples at 48 kHz is three seconds of steady signal.
    processor.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    for (int block = 0; block < 300; ++block)
    {
        // The buffer is filled again for every block because processBlock writes its output into
        // it.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, 480);
        processor.processBlock (buffer, midi);
    }
}

void addRows (EditorHarness& h, int count)
{
    // updateContent afterwards lets the source list learn the new row count.
    for (int i = 0; i < count; ++i)
        h->addInstrument ("Extra " + juce::String (i), 0.0f, 0.5f, 1);
    h->sourceList.updateContent();
}
} // namespace

TEST (EditorPainting, HeaderNumbersTheSelectedRowWithAtLeastTwoDigits)
{
    EditorHarness h;
    addRows (h, 88);
    // The harness starts with 12 rows, so 88 more makes 100.
    ASSERT_EQ (h->stageTree.getNumChildren(), 100);

    // The header shows the row index plus one, padded to two digits but never cut: 0 gives 01, 9
    // gives 10, 99 gives 100.
    const std::pair<int, const char*> cases[] { { 0, "SOURCE / 01" }, { 9, "SOURCE / 10" }, { 99, "SOURCE / 100" } };
    for (const auto& [row, header] : cases)
    {
        // Called directly rather than through the list, so each case sets the selection the
        // painter reads.
        h->selectedRowsChanged (row);
        EditorPicture picture (*h);
        EXPECT_TRUE (drawsText (picture, header, 11.0f, h->tealColour));
    }
}

TEST (EditorPainting, FixedTitlesAndHelpText)
{
    EditorHarness h;
    EditorPicture picture (*h);
    EXPECT_TRUE (drawsText (picture, "VELMORA", 23.0f, juce::Colour (0xfffbf0d7)));
    EXPECT_TRUE (drawsText (picture, "TOLVANE", 9.0f, juce::Colour (0xffa9d0bb)));
    EXPECT_TRUE (drawsText (picture, "SPATIAL ATELIER", 11.0f, h->tealColour));
    EXPECT_TRUE (drawsText (picture, "ORCHESTRA", 11.0f, h->mutedColour));
    EXPECT_TRUE (drawsText (picture, "STAGE COLLECTION  /  01", 9.0f, juce::Colour (0xffccdfce)));
    EXPECT_TRUE (drawsText (picture, "SOUND & PERSPECTIVE", 9.0f, h->accentColour));
    EXPECT_TRUE (drawsText (picture, "Drag: move   Right drag: orbit   Middle drag: pan   Wheel: zoom", 10.0f, juce::Colour (0xffbed6c5)));

    // Panels, bands and the stage background lie where the user expects them.
    EXPECT_EQ (picture.pixel (700, 20), juce::Colour (0xff164c4d));
    EXPECT_EQ (picture.pixel (700, 70), juce::Colour (0xfff2ead7));
    EXPECT_EQ (picture.pixel (100, 400), juce::Colour (0xff1c5552));
    EXPECT_EQ (picture.pixel (224, 400), juce::Colour (0xffb8c9b7));
    EXPECT_EQ (picture.pixel (1126, 400), juce::Colour (0xffb8c9b7));
    EXPECT_EQ (picture.pixel (1300, 395), juce::Colour (0xfffaf5e8));
    EXPECT_EQ (picture.pixel (1300, 395 + 57), juce::Colour (0xffebe9d9));
    EXPECT_EQ (picture.pixel (700, 880), juce::Colour (0xff164c4d));
}

TEST (EditorPainting, EmptyStageShowsDefaults)
{
    EditorHarness h;
    // No rows are left, but selectedRow stays 0. The painter must fall back to defaults: header
    // 01, coordinates 0.00, audio "Unassigned", and artwork 15 in the colour of an empty tree.
    h->stageTree.removeAllChildren (nullptr);
    h->selectedRow = 0;

    EditorPicture picture (*h);
    EXPECT_TRUE (drawsText (picture, "SOURCE / 01", 11.0f, h->tealColour));
    EXPECT_TRUE (drawsText (picture, "X  0.00    DEPTH  0.00", 10.0f, h->mutedColour));
    EXPECT_TRUE (drawsText (picture, "AUDIO  /  Unassigned", 11.0f, h->accentColour));
    EXPECT_TRUE (showsIcon (picture, 15, VelmoraEditor::instrumentColour ({})));
}

TEST (EditorPainting, InspectorIconFollowsTheEffectiveArtwork)
{
    // artwork is the row's property (void means the property is removed), and drawn is the artwork
    // the icon must match.
    struct Case { juce::var artwork; const char* name; int drawn; };
    const Case cases[] {
        { 40, "Violins I", 15 },          // capped
        { -1, "Solo cello", 2 },           // from the name
        { juce::var(), "Harp", 12 },       // no artwork: from the name
        { 7, "Violins I", 7 },
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        // Row 3 is selected so that the inspector shows it.
        h->sourceList.selectRow (3);
        auto row = h.row (3);
        row.setProperty ("name", c.name, nullptr);
        if (c.artwork.isVoid())
            row.removeProperty ("artwork", nullptr);
        else
            row.setProperty ("artwork", c.artwork, nullptr);

        EditorPicture picture (*h);
        // The colour comes from the same row, so only the choice of artwork differs from the
        // reference.
        EXPECT_TRUE (showsIcon (picture, c.drawn, VelmoraEditor::instrumentColour (row))) << c.name;
    }
}

TEST (EditorPainting, CoordinatesRoundHalvesAwayFromZero)
{
    // -0.125 and 0.375 are exact in binary, so they are true halves. Away from zero they give
    // -0.13 and 0.38, whereas rounding half to even would give -0.12 for x.
    EditorHarness h;
    h->sourceList.selectRow (2);
    h.row (2).setProperty ("x", -0.125, nullptr);
    h.row (2).setProperty ("depth", 0.375, nullptr);
    EditorPicture picture (*h);
    EXPECT_TRUE (drawsText (picture, "X  -0.13    DEPTH  0.38", 10.0f, h->mutedColour));
}

// A row read from a file may hold any number; the text keeps its sign and digits.
TEST (EditorPainting, HugeCoordinatesAreShownWithTheirSign)
{
    // The test checks only the start of the text, so the sign and the leading digits are fixed. At
    // 1e17 all eighteen digits and two decimals must appear.
    const std::pair<double, const char*> cases[] { { 1.0e300, "X1000000000" }, { -1.0e300, "X-1000000000" },
                                                   { 1.0e17, "X100000000000000000.00" } };
    for (const auto& [x, shown] : cases)
    {
        EditorHarness h;
        h->sourceList.selectRow (2);
        h.row (2).setProperty ("x", x, nullptr);
        EditorPicture picture (*h);

        // The last muted-colour text that starts with X is taken as the coordinate line.
        const DrawingRecorder::Text* coordinates = nullptr;
        for (const auto& t : picture.recorder.texts)
            if (t.text.startsWith ("X") && t.colour == h->mutedColour)
                coordinates = &t;
        ASSERT_NE (coordinates, nullptr) << x;
        EXPECT_TRUE (coordinates->text.startsWith (shown)) << coordinates->text;
    }
}

TEST (EditorPainting, LayoutModeRoleAndLinkLines)
{
    EditorHarness h;
    // In layout mode the instance's own audio is row 0, which is what the AUDIO line names.
    ASSERT_EQ (h->findAssignedIndex(), 0);
    {
        EditorPicture picture (*h);
        EXPECT_TRUE (drawsText (picture, "Assigned audio source", 10.0f, h->mutedColour));
        EXPECT_TRUE (drawsText (picture, "LAYOUT SYMBOLS", 10.0f, juce::Colour (0xffbed6c5)));
        EXPECT_TRUE (drawsText (picture, "AUDIO  /  Violins I", 11.0f, h->accentColour));
    }
    // Selecting row 4 changes the role line, while the AUDIO line still names row 0.
    h->sourceList.selectRow (4);
    {
        EditorPicture picture (*h);
        EXPECT_TRUE (drawsText (picture, "Layout symbol / no audio", 10.0f, h->mutedColour));
        EXPECT_TRUE (drawsText (picture, "AUDIO  /  Violins I", 11.0f, h->accentColour)); // the own row, whatever is selected
    }
}

TEST (EditorPainting, DawModeRoleAndLinkLines)
{
    // A second instance in group 3. After the harness joins that group and rebuilds the live
    // scene, the scene holds the two of them.
    VelmoraProcessor remote;
    remote.setParameterByIndex (param::group, 3.0f);

    EditorHarness h (true);
    h.setParameter (param::group, 3.0f);
    h->rebuildLiveScene();
    ASSERT_EQ (h->stageTree.getNumChildren(), 2);
    const int own = h->findAssignedIndex();
    ASSERT_GE (own, 0);

    // The role and group lines are the same for both rows, and the AUDIO line names the harness's
    // own row whichever row is selected.
    for (int row = 0; row < 2; ++row)
    {
        h->sourceList.selectRow (row);
        EditorPicture picture (*h);
        EXPECT_TRUE (drawsText (picture, "Linked DAW audio source", 10.0f, h->mutedColour)) << row;
        EXPECT_TRUE (drawsText (picture, "LINKED  /  GROUP 3", 10.0f, juce::Colour (0xffbed6c5))) << row;
        EXPECT_TRUE (drawsText (picture, "AUDIO  /  " + h.row (own).getProperty ("name").toString(), 11.0f, h->accentColour));
    }
}

TEST (EditorPainting, MeterShowsThisInstancesPeak)
{
    struct Case { float level; bool bar; juce::Colour colour; };
    // At 0 only the track is drawn. At 0.5 and 1.0 the bar takes the accent colour. At 2.0 the
    // level is past full scale, so the bar turns orangered and its width stops at the track's.
    const Case cases[] {
        { 0.0f, false, {} },
        { 0.5f, true, juce::Colour (0xffc98957) },
        { 1.0f, true, juce::Colour (0xffc98957) },
        { 2.0f, true, juce::Colours::orangered },
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        playConstant (h.processor, c.level);
        const float peak = h.processor.getOutputPeak();
        // The peak must have settled on the level before the meter is judged.
        ASSERT_NEAR (peak, c.level, 1.0e-4f);

        EditorPicture picture (*h);
        std::vector<DrawingRecorder::Shape> meter;
        // Meter shapes are picked out by their place, x 1340, y 870 and height 5. The first is the
        // 80-pixel track and the second is the bar, for example 0.5 * 80 = 40 pixels wide.
        for (const auto& s : picture.recorder.shapes)
            if (s.bounds.getX() == 1340.0f && s.bounds.getY() == 870.0f && s.bounds.getHeight() == 5.0f)
                meter.push_back (s);

        ASSERT_EQ (meter.size(), c.bar ? 2u : 1u) << c.level;
        EXPECT_EQ (meter[0].colour, juce::Colour (0xff38746b));
        EXPECT_EQ (meter[0].bounds.getWidth(), 80.0f);
        if (c.bar)
        {
            EXPECT_NEAR (meter[1].bounds.getWidth(), juce::jmin (c.level, 1.0f) * 80.0f, 0.01f) << c.level;
            // The bar colour is checked against the rule and against the table, so the two cannot
            // drift apart.
            EXPECT_EQ (meter[1].colour, peak > 1.0f ? juce::Colours::orangered : h->accentColour) << c.level;
            EXPECT_EQ (meter[1].colour, c.colour) << c.level;
        }
    }
}

TEST (EditorPainting, ListRowsShowNumberNameColourAndOwnDot)
{
    EditorHarness h;
    // The row colour is given as a hex string, and the stripe and the tile of row 0 must use it.
    h.row (0).setProperty ("colour", "ff112233", nullptr);

    struct Case { int row; bool selected; juce::Colour background, number, name; bool dot; juce::Colour dotColour; };
    // Row 0 is the instance's own row and carries the dot; row 9 does not. A selected row swaps to
    // light background and dark text.
    const Case cases[] {
        { 0, false, juce::Colour (0xff23605c), juce::Colour (0xffd9e9d9), juce::Colour (0xfff1efdc), true, h->accentColour },
        { 0, true, juce::Colour (0xfff5ecd8), juce::Colour (0xff345d52), juce::Colour (0xff204e4e), true, juce::Colour (0xff267b72) },
        { 9, false, juce::Colour (0xff23605c), juce::Colour (0xffd9e9d9), juce::Colour (0xfff1efdc), false, {} },
    };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 208, 34, true);
        // The recorder keeps shapes in drawing order, which the indices below rely on.
        DrawingRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            h->paintListBoxItem (c.row, g, 208, 34, c.selected);
        }
        const auto rowColour = VelmoraEditor::instrumentColour (h.row (c.row));

        ASSERT_GE (recorder.shapes.size(), 3u);
        // Background inset by 6 and 2, then a 3-pixel stripe in the row colour, then the number
        // tile in that colour at 18% alpha.
        EXPECT_EQ (recorder.shapes[0].bounds, juce::Rectangle<float> (6.0f, 2.0f, 196.0f, 30.0f));
        EXPECT_EQ (recorder.shapes[0].colour, c.background);
        EXPECT_EQ (recorder.shapes[1].bounds, juce::Rectangle<float> (6.0f, 7.0f, 3.0f, 20.0f));
        EXPECT_EQ (recorder.shapes[1].colour, rowColour);
        EXPECT_EQ (recorder.shapes[2].bounds, juce::Rectangle<float> (14.0f, 7.0f, 22.0f, 21.0f));
        EXPECT_EQ (recorder.shapes[2].colour, rowColour.withAlpha (0.18f));

        // Row 0 reads "01" and row 9 reads "10".
        const auto number = juce::String (c.row + 1).paddedLeft ('0', 2);
        const auto* numberText = recorder.findText (number);
        ASSERT_NE (numberText, nullptr) << number;
        EXPECT_EQ (numberText->fontHeight, 9.0f);
        EXPECT_EQ (numberText->colour, c.number);
        EXPECT_NEAR (numberText->bounds.getCentreX(), 25.0f, 3.0f); // centred in its tile

        const auto name = h.row (c.row).getProperty ("name").toString();
        const auto* nameText = recorder.findText (name);
        ASSERT_NE (nameText, nullptr) << name;
        EXPECT_EQ (nameText->fontHeight, 12.0f);
        EXPECT_EQ (nameText->colour, c.name);
        EXPECT_NEAR (nameText->bounds.getX(), 43.0f, 2.0f);

        const auto dots = recorder.shapesOfColour (c.dotColour);
        // The dot counts only when the last shape in the dot colour is the 5 by 5 square at 191,
        // 14. A row without a dot must draw exactly three shapes.
        const bool hasDot = c.dot && ! dots.empty() && dots.back().bounds == juce::Rectangle<float> (191.0f, 14.0f, 5.0f, 5.0f);
        EXPECT_EQ (hasDot, c.dot) << c.row;
        EXPECT_EQ (recorder.shapes.size(), c.dot ? 4u : 3u);
    }
}

TEST (EditorPainting, SelectingAnOffStageSourceCentresIt)
{
    EditorHarness h;
    // A pan of 500 pushes row 3 past the stage's right edge.
    h->viewPan = { 500.0f, 0.0f }; // most sources now sit beyond the right edge
    const auto before = h->instrumentScreenPosition (3);
    // 1084 is 30 pixels short of 1114; the source must lie beyond that.
    ASSERT_GT (before.x, 1114.0f - 30.0f);

    h->sourceList.selectRow (3);
    EXPECT_EQ (h->selectedRow, 3);
    // Selecting through the list pans so that the source lands at 672, 469.
    EXPECT_TRUE (pointsNear (h->instrumentScreenPosition (3), { 672.0f, 469.0f }, 0.01f));

    // Once inside the view the pan stays, also when the row is selected again.
    const auto pan = h->viewPan;
    // Row 3 is now inside the view, so selecting it again leaves the pan alone.
    h->selectedRowsChanged (3);
    EXPECT_EQ (h->viewPan, pan);

    // With no pan, row 6 already lies inside the view, so selecting it moves nothing.
    h->viewPan = {};
    const auto inside = h->instrumentScreenPosition (6);
    h->selectedRowsChanged (6);
    EXPECT_EQ (h->viewPan, juce::Point<float>());
    EXPECT_EQ (h->instrumentScreenPosition (6), inside);
}

TEST (EditorPainting, SourceWithoutAPlaceKeepsTheView)
{
    // A hand-edited preset may carry "nan" as a position; centring on it would lose every source.
    EditorHarness h;
    h->viewPan = { 500.0f, 0.0f };
    // With a NaN x the row is still selected, but the view is not centred on it.
    h.row (3).setProperty ("x", std::numeric_limits<double>::quiet_NaN(), nullptr);
    h->selectedRowsChanged (3);
    EXPECT_EQ (h->selectedRow, 3);
    EXPECT_EQ (h->viewPan, juce::Point<float> (500.0f, 0.0f));
}

TEST (EditorPainting, SelectionIsStoredInLayoutModeOnly)
{
    {
        EditorHarness h;
        h->selectedRowsChanged (5);
        EXPECT_EQ ((int) h.processor.parameters.state.getChildWithName ("StageLayout").getProperty ("selected"), 5);

        // Requests outside the rows are ignored.
        h->selectedRowsChanged (-1);
        h->selectedRowsChanged (12);
        EXPECT_EQ (h->selectedRow, 5);
        EXPECT_EQ ((int) h->stageTree.getProperty ("selected"), 5);
    }
    {
        VelmoraProcessor other;
        // DAW mode with a second processor shows two rows. Selecting here writes nothing to the
        // live tree and keeps the stored layout selection as it was.
        EditorHarness h (true);
        ASSERT_EQ (h->stageTree.getNumChildren(), 2);
        const auto layoutSelected = h.processor.parameters.state.getChildWithName ("StageLayout").getProperty ("selected");
        h->selectedRowsChanged (1);
        EXPECT_EQ (h->selectedRow, 1);
        EXPECT_FALSE (h->stageTree.hasProperty ("selected"));
        EXPECT_EQ (h.processor.parameters.state.getChildWithName ("StageLayout").getProperty ("selected"), layoutSelected);
    }
}
