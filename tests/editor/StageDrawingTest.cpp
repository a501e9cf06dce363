/*
 * Checks what the editor produces when it draws the stage. It covers the flat scene key that
 * describes each visible item, the render size while the view is being moved, when a new render
 * happens, and the overlays drawn on top: name tags, leader lines, peak dots, the microphone
 * marker and captions. Each test sets up an EditorHarness, changes rows of its stage tree,
 * parameters or view fields, and then builds an EditorPicture. The assertions read the editor's
 * sceneKey, stageImage and sceneBuffer, and the recorder of drawn shapes and text that the picture
 * carries. Tags, dots and leader lines are found by their exact fill colour, so several tests set
 * row colours to make those fills unique.
 */
#include "EditorSurfaceFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{
// Length of the scene-wide header at the start of sceneKey. The item blocks follow it, and item i
// starts at kSceneValues + i × kItemValues.
constexpr size_t kSceneValues = 10;
// Values per item block. With thirteen items the key holds 10 + 13 × 12 = 166 values, the size the
// first test asserts.
constexpr size_t kItemValues = 12;
// Offsets inside one item block of the fields these tests read. Item 12's artwork, for example,
// sits at 10 + 12 × 12 + 7 = 161.
constexpr size_t kYaw = 3, kArtwork = 7, kColour = 8, kSelected = 9, kAssigned = 10, kShowField = 11;

// Fill of the selected row's tag, the same whatever the row colour. Unselected tags use
// plainTagFill instead, so counting shapes of this colour counts selected tags.
const juce::Colour selectedTagFill = juce::Colour (0xff17635e).withAlpha (0.96f);

// at() throws std::out_of_range for an item past the end of the key, so asking for a dropped item
// fails the test instead of reading beyond the vector.
float itemValue (const VelmoraEditor& editor, size_t item, size_t field)
{
    return editor.sceneKey.at (kSceneValues + item * kItemValues + field);
}

size_t itemCount (const VelmoraEditor& editor)
{
    // Item blocks after the header: a key of 166 values gives (166 − 10) / 12 = 13.
    return (editor.sceneKey.size() - kSceneValues) / kItemValues;
}

const juce::ImagePixelData* pictureOf (const VelmoraEditor& editor)
{
    // The pixel data of the last render serves as its identity. Tests keep this pointer and
    // compare it after a change to tell whether the stage was rendered again or the previous image
    // was kept.
    return editor.stageImage.getPixelData();
}

void placeRow (EditorHarness& h, int row, double x, double depth)
{
    // Moves a row on the stage through its x and depth properties; the editor picks the change up
    // when the next picture is built.
    h.row (row).setProperty ("x", x, nullptr);
    h.row (row).setProperty ("depth", depth, nullptr);
}

// Keeps only the given rows visible.
void showOnly (EditorHarness& h, std::initializer_list<int> rows)
{
    // Marks each row hidden unless its index is listed. An empty list therefore hides every row,
    // and listed rows become visible even if a test hid them earlier.
    for (int i = 0; i < h->stageTree.getNumChildren(); ++i)
        h.row (i).setProperty ("hidden", std::find (rows.begin(), rows.end(), i) == rows.end(), nullptr);
}

// Expected tag fill for an unselected row: the row colour darkened by half, with 0.96 alpha. This
// lets a tag be traced back to its row by colour.
juce::Colour plainTagFill (juce::Colour rowColour) { return rowColour.darker (0.5f).withAlpha (0.96f); }
} // namespace

TEST (StageDrawing, OneItemPerVisibleRowAndTheMicrophoneLast)
{
    EditorHarness h;
    EditorPicture picture (*h, true);
    // Thirteen item blocks: one for each visible row of the default layout, then the microphone as
    // the last block.
    ASSERT_EQ (h->sceneKey.size(), kSceneValues + 13 * kItemValues);

    // The microphone's block is index 12, the last. It is neither selected nor shows a field,
    // while row 0, the assigned and selected source, has both flags set.
    const size_t mic = 12;
    EXPECT_EQ (itemValue (*h, mic, kArtwork), 16.0f);
    EXPECT_EQ (itemValue (*h, mic, kColour), (float) 0xc98957);
    EXPECT_EQ (itemValue (*h, mic, kSelected), 0.0f);
    EXPECT_EQ (itemValue (*h, mic, kShowField), 0.0f);
    EXPECT_EQ (itemValue (*h, 0, kAssigned), 1.0f);
    EXPECT_EQ (itemValue (*h, 0, kSelected), 1.0f);
    EXPECT_EQ (itemValue (*h, 0, kShowField), 1.0f);
    EXPECT_EQ (itemValue (*h, 0, kArtwork), 0.0f);  // "Violins I"
    EXPECT_EQ (itemValue (*h, 3, kArtwork), 2.0f);  // "Cellos"
    EXPECT_EQ (itemValue (*h, 1, kColour), (float) 0xc8794e);

    // A hidden row has no item, no tag; the microphone never gets a tag.
    h.row (3).setProperty ("hidden", true, nullptr);
    EditorPicture hidden (*h, true);
    // Hidden rows are left out of the key rather than flagged. The count drops from 13 to 12, and
    // every block after row 3 shifts down one index.
    EXPECT_EQ (itemCount (*h), 12u);
    EXPECT_EQ (hidden.recorder.findText ("Cellos"), nullptr);
    EXPECT_NE (hidden.recorder.findText ("Violas"), nullptr);
    EXPECT_EQ (itemValue (*h, 3, kArtwork), 3.0f); // the double basses moved up
}

TEST (StageDrawing, QualityDropsWhileTheUserMovesThings)
{
    EditorHarness h;
    EditorPicture idle (*h, true);
    // Idle drawing has 1.5 in header value 6, and the image is 1326 × 1029. That is 1.5 times the
    // 884 × 686 stage rectangle (columns 230 to 1113, rows 126 to 811) that the next test's border
    // checks pin down.
    EXPECT_EQ (h->sceneKey[6], 1.5f);
    EXPECT_EQ (h->stageImage.getWidth(), 1326);
    EXPECT_EQ (h->stageImage.getHeight(), 1029);

    // Each of the four interaction flags alone halves that value to 0.75 and the image to 663 ×
    // 514 (1029 / 2 = 514.5, truncated). The flag is cleared before the next one is tried, so
    // every case starts from the idle state.
    for (auto flag : { &VelmoraEditor::draggingSources, &VelmoraEditor::draggingMicrophone,
                       &VelmoraEditor::panning, &VelmoraEditor::orbiting })
    {
        (*h).*flag = true;
        EditorPicture moving (*h, true);
        EXPECT_EQ (h->sceneKey[6], 0.75f);
        EXPECT_EQ (h->stageImage.getWidth(), 663);
        EXPECT_EQ (h->stageImage.getHeight(), 514);
        (*h).*flag = false;
    }

    // With every flag cleared again, the full 1326-wide image returns, so the lower quality lasts
    // only while a flag is set.
    EditorPicture after (*h, true);
    EXPECT_EQ (h->stageImage.getWidth(), 1326);
}

TEST (StageDrawing, PictureIsTheRenderedBufferStretchedOverTheStage)
{
    EditorHarness h;
    EditorPicture picture (*h, true);
    // sceneBuffer holds the rendered pixels row by row, 1326 per row, so pixel (x, y) sits at y ×
    // 1326 + x. The stage image must carry the same colours within one level.
    const auto& buffer = h->sceneBuffer;
    ASSERT_EQ (buffer.width, 1326);
    ASSERT_EQ (buffer.height, 1029);

    // Opposite corners plus interior points, so both ends of each axis are compared and not only
    // the middle.
    for (const auto [x, y] : { std::pair { 0, 0 }, { 700, 300 }, { 1325, 1028 }, { 40, 900 } })
    {
        const juce::Colour rendered (buffer.pixels[(size_t) y * 1326 + (size_t) x]);
        EXPECT_TRUE (coloursNear (h->stageImage.getPixelAt (x, y), rendered, 1)) << x << ", " << y;
    }

    // Nothing is drawn outside the stage rectangle.
    EXPECT_EQ (picture.pixel (229, 300).getAlpha(), 0);
    EXPECT_EQ (picture.pixel (1114, 300).getAlpha(), 0);
    EXPECT_EQ (picture.pixel (600, 125).getAlpha(), 0);
    EXPECT_EQ (picture.pixel (600, 812).getAlpha(), 0);
    // Row 811 is the last row inside the stage and must be fully opaque, while row 812 is empty.
    // This pins the stage's bottom edge to the exact pixel.
    EXPECT_EQ (picture.pixel (600, 811).getAlpha(), 255);
}

TEST (StageDrawing, RendersAgainOnlyWhenTheSceneChanges)
{
    // A second processor alive during the test links to this one, so the harness made with true
    // shows exactly two rows.
    VelmoraProcessor remote;
    EditorHarness h (true);
    ASSERT_EQ (h->stageTree.getNumChildren(), 2);
    // Row 0 gets an explicit artwork, so its name no longer decides its model; row 1 keeps the
    // artwork derived from its name.
    h.row (0).setProperty ("artwork", 5, nullptr);

    EditorPicture first (*h, true);
    const auto* picture = pictureOf (*h);

    // Each step changes one thing and states whether a new render must follow. Steps run in order,
    // each judged against the picture left by the one before, so order matters: the yaw step comes
    // after top view is switched on, where yaw is expected to leave the scene unchanged.
    struct Step { const char* what; std::function<void()> change; bool renders; };
    const Step steps[] {
        { "nothing", [] {}, false },
        { "peak", [&] { h.row (1).setProperty ("peak", 0.7, nullptr); }, false },
        { "name of a row with its own artwork", [&] { h.row (0).setProperty ("name", "Something else", nullptr); }, false },
        { "name that keeps the derived artwork", [&] { h.row (1).setProperty ("name", "Audio", nullptr); }, false },
        { "name that changes the derived artwork", [&] { h.row (1).setProperty ("name", "Harp", nullptr); }, true },
        { "fields", [&] { h->fieldsToggle.setToggleState (false, juce::dontSendNotification); }, true },
        { "grid", [&] { h->gridToggle.setToggleState (false, juce::dontSendNotification); }, true },
        { "venue", [&] { h->venueBox.setSelectedId (3, juce::dontSendNotification); }, true },
        { "position", [&] { h.row (1).setProperty ("x", 0.3, nullptr); }, true },
        { "hidden", [&] { h.row (1).setProperty ("hidden", true, nullptr); }, true },
        { "zoom", [&] { h->viewZoom = 1.3f; }, true },
        { "pan", [&] { h->viewPan = { 4.0f, 0.0f }; }, true },
        { "top view", [&] { h->topViewToggle.setToggleState (true, juce::dontSendNotification); }, true },
        { "yaw in top view", [&] { h->viewYaw = 1.0f; }, false },
    };
    for (const auto& step : steps)
    {
        step.change();
        EditorPicture again (*h, true);
        // A different pixel data pointer means a new render; the same pointer means the last image
        // was reused.
        EXPECT_EQ (pictureOf (*h) != picture, step.renders) << step.what;
        // The current picture is carried forward so that the next step is judged on its own change
        // alone.
        picture = pictureOf (*h);
    }
}

TEST (StageDrawing, AutoAimTurnsSourcesTowardsTheMicrophone)
{
    EditorHarness h;
    h.setParameter (param::micY, 10.5f); // microphone at world Z 0.5: depth 0.5 on the stage axis
    placeRow (h, 4, 0.0, 0.9);           // straight behind it
    placeRow (h, 5, 0.5, 0.5);           // to its right at the same depth
    placeRow (h, 6, -0.5, 0.5);          // to its left

    // With auto aim on, plain symbols turn towards the microphone: straight behind it gives yaw 0,
    // to its right 90 and to its left −90 degrees, as read from each item's yaw field.
    EditorPicture picture (*h, true);
    EXPECT_NEAR (itemValue (*h, 4, kYaw), 0.0f, 1.0e-3f);
    EXPECT_NEAR (itemValue (*h, 5, kYaw), 90.0f, 1.0e-3f);
    EXPECT_NEAR (itemValue (*h, 6, kYaw), -90.0f, 1.0e-3f);

    // The assigned symbol follows this instance: auto aim off shows its own yaw.
    h.setParameter (param::autoaim, 0.0f);
    h.setParameter (param::yaw, 30.0f);
    EditorPicture manual (*h, true);
    EXPECT_NEAR (itemValue (*h, 0, kYaw), 30.0f, 1.0e-3f);
    EXPECT_NEAR (itemValue (*h, 4, kYaw), 0.0f, 1.0e-3f); // plain symbols always aim
}

TEST (StageDrawing, TagWidthFollowsTheNameLength)
{
    // Names of growing length. Up to eight characters the tag stays at its 64-pixel minimum, ten
    // characters widen it to 74, and from 24 characters on it stays at 148. Every tag is 19 high.
    const std::pair<const char*, float> cases[] {
        { "", 64.0f }, { "Horns", 64.0f }, { "Eight ch", 64.0f }, { "Ten chars!", 74.0f },
        { "Twenty-four characters..", 148.0f }, { "A much longer name than any tag can hold", 148.0f },
    };
    for (const auto& [name, width] : cases)
    {
        // A fresh harness per case, with only row 6 shown and selected, so exactly one tag carries
        // the selected fill and its bounds are the ones measured.
        EditorHarness h;
        showOnly (h, { 6 });
        h->sourceList.selectRow (6);
        h.row (6).setProperty ("name", name, nullptr);

        EditorPicture picture (*h, true);
        const auto tags = picture.recorder.shapesOfColour (selectedTagFill);
        ASSERT_EQ (tags.size(), 1u) << name;
        EXPECT_NEAR (tags[0].bounds.getWidth(), width, 1.0e-3f) << name;
        EXPECT_NEAR (tags[0].bounds.getHeight(), 19.0f, 1.0e-3f);
    }
}

TEST (StageDrawing, TagsAtOneSpotStackUpToFourTimes)
{
    EditorHarness h;
    // Rows 1 to 6 share one place and one colour but have distinct names, so their six tags would
    // cover one another unless stacked.
    for (int row = 1; row <= 6; ++row)
    {
        placeRow (h, row, 0.1, 0.5);
        h.row (row).setProperty ("colour", "ff8040c0", nullptr);
        h.row (row).setProperty ("name", "Tag " + juce::String (row), nullptr);
    }
    showOnly (h, { 1, 2, 3, 4, 5, 6 });

    EditorPicture picture (*h, true);
    const auto tags = picture.recorder.shapesOfColour (plainTagFill (juce::Colour (0xff8040c0)));
    ASSERT_EQ (tags.size(), 6u);
    // Offsets are measured upward from the first tag's top. Each further tag is lifted 21 pixels,
    // more than the 19-pixel tag height so stacked tags do not touch, up to 84; the sixth gets no
    // fifth step.
    const float top = tags[0].bounds.getY();
    const float expected[] { 0.0f, 21.0f, 42.0f, 63.0f, 84.0f, 84.0f }; // the sixth overlaps the fifth
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_NEAR (top - tags[i].bounds.getY(), expected[i], 1.0e-3f) << i;
        // Stacking moves tags only vertically: all six share the first tag's left edge.
        EXPECT_EQ (tags[i].bounds.getX(), tags[0].bounds.getX());
    }

    // Names are drawn inside their tags.
    const auto* sixth = picture.recorder.findText ("Tag 6");
    ASSERT_NE (sixth, nullptr);
    // Even though the sixth tag overlaps the fifth, its name must lie within its own tag, allowing
    // half a pixel of slack.
    EXPECT_TRUE (tags[5].bounds.expanded (0.5f).contains (sixth->bounds));
}

TEST (StageDrawing, TagLeavingTheInsetStageIsNotDrawnAtAll)
{
    VelmoraProcessor remote;
    EditorHarness h (true);
    ASSERT_EQ (h->stageTree.getNumChildren(), 2);
    for (int row = 0; row < 2; ++row)
    {
        // Both rows carry a peak of 0.5, which would give each a dot at 0.9 alpha, and distinct
        // colours so that their shapes can be told apart.
        h.row (row).setProperty ("peak", 0.5, nullptr);
        h.row (row).setProperty ("colour", row == 0 ? "ff2080ff" : "ffff8020", nullptr);
    }

    // Row 1 sits just below the stage's top edge: its tag, hanging above it, would cross the inset border.
    h->sourceList.selectRow (0);
    // screenToStage at row 1's own display height finds the stage place that puts its symbol at
    // window point (800, 150), 24 pixels below the stage's top edge at 126.
    const auto stage = h->screenToStage ({ 800.0f, 150.0f }, h->displayHeight (1));
    placeRow (h, 1, stage.x, stage.depth);
    // Row 0 sits well inside the stage and is selected, so its tag uses the selected fill. That is
    // why only its leader line and dot are counted by colour below.
    placeRow (h, 0, -0.2, 0.4);

    EditorPicture picture (*h, true);
    const auto remoteName = h.row (1).getProperty ("name").toString();
    EXPECT_EQ (picture.recorder.findText (remoteName), nullptr);
    EXPECT_TRUE (picture.recorder.shapesOfColour (juce::Colour (0xffff8020).withAlpha (0.5f)).empty());  // no leader line
    EXPECT_TRUE (picture.recorder.shapesOfColour (plainTagFill (juce::Colour (0xffff8020))).empty());
    EXPECT_TRUE (picture.recorder.shapesOfColour (juce::Colour (0xffff8020).withAlpha (0.9f)).empty());   // no peak dot

    // The other row is drawn with its leader line and dot.
    EXPECT_NE (picture.recorder.findText (h.row (0).getProperty ("name").toString()), nullptr);
    EXPECT_EQ (picture.recorder.shapesOfColour (juce::Colour (0xff2080ff).withAlpha (0.5f)).size(), 1u);
    EXPECT_EQ (picture.recorder.shapesOfColour (juce::Colour (0xff2080ff).withAlpha (0.9f)).size(), 1u);
}

TEST (StageDrawing, TagMustKeepThreePixelsFromTheStageBorder)
{
    // Tops and lefts just inside and just outside the inset stage rectangle.
    struct Case { float top, left; bool drawn; };
    // Each pair straddles the three-pixel limit. A tag edge 3.5 pixels inside the stage rectangle
    // (top at 126, left at 230) keeps the tag; one at 2.5 pixels removes it.
    const Case cases[] {
        { 126.0f + 3.5f, 500.0f, true },
        { 126.0f + 2.5f, 500.0f, false },
        { 300.0f, 230.0f + 3.5f, true },
        { 300.0f, 230.0f + 2.5f, false },
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        showOnly (h, { 4 });
        h.row (4).setProperty ("name", "Tag", nullptr); // audio-source artwork: tag anchored 2.25 m up
        h.row (4).setProperty ("colour", "ff8040c0", nullptr);
        placeRow (h, 4, 0.0, 0.5);

        // Depth 0.5 maps to world z 0.5 × 19 − 9 = 0.5. Projecting the tag anchor through the
        // stage camera gives a point relative to the stage, so the stage origin (230, 126) is
        // added below.
        const auto anchor = projectToScreen (h->buildStageCamera(), { 0.0f, 2.25f, 0.5f * 19.0f - 9.0f });
        const float tagLeft = anchor.x + 230.0f - 32.0f; // the tag is 64 wide and 19 high
        const float tagTop = anchor.y + 126.0f - 18.0f;
        // The pan is set to the difference between the wanted corner and the unpanned tag corner,
        // expecting a pan to move screen positions one to one. The drawn tag must then sit at the
        // wanted corner within 0.01 pixels.
        h->viewPan = { c.left - tagLeft, c.top - tagTop };

        EditorPicture picture (*h, true);
        const auto tags = picture.recorder.shapesOfColour (plainTagFill (juce::Colour (0xff8040c0)));
        ASSERT_EQ (tags.size(), c.drawn ? 1u : 0u) << c.top << ", " << c.left;
        if (c.drawn)
            EXPECT_TRUE (pointsNear (tags[0].bounds.getPosition(), { c.left, c.top }, 0.01f));
    }
}

TEST (StageDrawing, PeakDotsShowLevelsOfLinkedInstances)
{
    // Peak level to dot alpha: 0.001 draws no dot, 0.01 gives 0.1, 0.1 gives 0.4 and 0.5 gives
    // 0.9. A peak of 3.0 also stays at 0.9, so the alpha is capped.
    const std::pair<double, float> cases[] { { 0.001, 0.0f }, { 0.01, 0.1f }, { 0.1, 0.4f }, { 0.5, 0.9f }, { 3.0, 0.9f } };
    for (const auto& [peak, alpha] : cases)
    {
        EditorHarness h (true);
        h.row (0).setProperty ("colour", "ff3366cc", nullptr);
        h.row (0).setProperty ("peak", peak, nullptr);
        placeRow (h, 0, 0.1, 0.4);

        EditorPicture picture (*h, true);
        // The leader line ends at the instrument's screen position, and the dot is a 6 × 6 square
        // centred there. Shapes are matched by these exact bounds, so a missing dot is told apart
        // from one drawn in an unexpected colour.
        const auto leaderEnd = h->instrumentScreenPosition (0);
        std::vector<DrawingRecorder::Shape> dots;
        for (const auto& s : picture.recorder.shapes)
            if (s.bounds == juce::Rectangle<float> (leaderEnd.x - 3.0f, leaderEnd.y - 3.0f, 6.0f, 6.0f))
                dots.push_back (s);

        ASSERT_EQ (dots.size(), alpha > 0.0f ? 1u : 0u) << peak;
        if (alpha > 0.0f)
        {
            // The dot keeps the row's colour with only its alpha changed; the alpha must be within
            // 0.003 of the expected value.
            EXPECT_EQ (dots[0].colour.withAlpha ((juce::uint8) 255), juce::Colour (0xff3366cc));
            EXPECT_NEAR (dots[0].colour.getFloatAlpha(), alpha, 0.003f) << peak;
        }
    }

    // Layout symbols never show a level, whatever their rows carry.
    EditorHarness layout;
    layout.row (2).setProperty ("peak", 0.5, nullptr);
    layout.row (2).setProperty ("colour", "ff3366cc", nullptr);
    // Row 2 is given a peak and a colour that would produce a 0.9-alpha dot on a linked instance,
    // yet no shape of that colour may appear.
    EditorPicture picture (*layout, true);
    EXPECT_TRUE (picture.recorder.shapesOfColour (juce::Colour (0xff3366cc).withAlpha (0.9f)).empty());
}

namespace
{
// Weighted sum of the channels using the luma weights 0.299, 0.587 and 0.114, scaled from 0 for
// black to 1 for white.
double lightness (juce::Colour c) { return (c.getRed() * 0.299 + c.getGreen() * 0.587 + c.getBlue() * 0.114) / 255.0; }

// Mean lightness of the pixels whose centres lie between two distances of a point.
double meanLightnessAround (const juce::Image& image, juce::Point<float> centre, float inner, float outer)
{
    // Scans the square around the centre with a one-pixel margin, measuring distances to pixel
    // centres at +0.5. Returns −1 when no pixel centre falls inside the band.
    double sum = 0;
    int count = 0;
    for (int y = (int) (centre.y - outer) - 1; y <= (int) (centre.y + outer) + 1; ++y)
        for (int x = (int) (centre.x - outer) - 1; x <= (int) (centre.x + outer) + 1; ++x)
        {
            const auto d = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (centre);
            if (d >= inner && d <= outer)
            {
                sum += lightness (image.getPixelAt (x, y));
                ++count;
            }
        }
    return count > 0 ? sum / count : -1.0;
}
} // namespace

// The dot sits on the source's model, often of its own colour: a ring of the
// opposite lightness, light on a dark model and dark on a light one, makes it
// stand out whatever the model and the colour.
TEST (StageDrawing, PeakDotHasAContrastingRing)
{
    // Dark, light and mid colours on several artworks chosen through the names, so the ring is
    // tried against both light and dark surfaces.
    struct Case { const char* colour; const char* name; };
    const Case cases[] { { "ff203048", "Audio 1" }, { "ffe8e0c8", "Audio 1" }, { "ff203048", "Violins" },
                         { "ffe8e0c8", "Violins" }, { "ff409a87", "Cellos" }, { "ffd6bc86", "Choir" },
                         { "ffc8794e", "Timpani" }, { "ff9973ad", "Harp" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.colour) + " " + c.name);
        EditorHarness h (true);
        h.row (0).setProperty ("colour", c.colour, nullptr);
        h.row (0).setProperty ("name", c.name, nullptr);
        placeRow (h, 0, 0.1, 0.4);
        const auto leaderEnd = h->instrumentScreenPosition (0);

        // The same scene is drawn without and then with a peak of 0.05, so the band around the dot
        // can be compared before and after the dot is drawn.
        EditorPicture without (*h, true);
        h.row (0).setProperty ("peak", 0.05, nullptr);
        EditorPicture with (*h, true);

        // The dot itself is as before.
        const auto dots = with.recorder.shapesOfColour (juce::Colour::fromString (c.colour).withAlpha (0.2f));
        ASSERT_EQ (dots.size(), 1u);
        EXPECT_EQ (dots[0].bounds, juce::Rectangle<float> (leaderEnd.x - 3.0f, leaderEnd.y - 3.0f, 6.0f, 6.0f));

        // Around it, the ring differs clearly from the model it covers.
        const double below = meanLightnessAround (without.image, leaderEnd, 3.3f, 3.9f);
        const double ring = meanLightnessAround (with.image, leaderEnd, 3.3f, 3.9f);
        EXPECT_GT (std::abs (ring - below), 0.4) << "ring " << ring << " on " << below;
        EXPECT_TRUE (ring > 0.8 || ring < 0.2) << ring;
    }
}

// The label stands on light wood with the stand drawn through it: a dark plate
// behind it keeps it readable, at the label's own place and size.
TEST (StageDrawing, MainArrayLabelStandsOnADarkPlate)
{
    // Both projections are checked, because the microphone and its label land at different places
    // in each.
    for (const bool top : { false, true })
    {
        SCOPED_TRACE (top ? "top view" : "perspective");
        EditorHarness h;
        h->topViewToggle.setToggleState (top, juce::dontSendNotification);
        EditorPicture picture (*h, true);

        const auto m = h->microphoneScreenPosition();
        // The label box is 110 × 16, centred on the microphone across and starting 12 pixels below
        // it.
        const juce::Rectangle<int> box ((int) (m.x - 55.0f), (int) (m.y + 12.0f), 110, 16);
        const auto* label = picture.recorder.findText ("MAIN ARRAY");
        ASSERT_NE (label, nullptr);
        EXPECT_TRUE (box.toFloat().contains (label->bounds));

        // Around and between the letters the plate shows, not the light floor.
        const auto accent = h->accentColour;
        std::vector<double> behind;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = (int) label->bounds.getX(); x < (int) label->bounds.getRight(); ++x)
            {
                // Pixels far from the accent colour, with a summed channel difference over 90, are
                // taken as background rather than letter strokes.
                const auto p = picture.image.getPixelAt (x, y);
                const int fromAccent = std::abs (p.getRed() - accent.getRed()) + std::abs (p.getGreen() - accent.getGreen())
                                     + std::abs (p.getBlue() - accent.getBlue());
                if (fromAccent > 90)
                    behind.push_back (lightness (p));
            }
        // More than 100 background samples are required, so the median is not taken from a handful
        // of pixels.
        ASSERT_GT (behind.size(), 100u);
        // The median stands for the background, so stray light pixels of the floor or the stand
        // cannot pull it the way a mean would.
        std::nth_element (behind.begin(), behind.begin() + (long) behind.size() / 2, behind.end());
        const double background = behind[behind.size() / 2];
        // The background must be dark, below 0.25, and at least 0.35 darker than the
        // accent-coloured text.
        EXPECT_LT (background, 0.25);
        EXPECT_GT (lightness (accent) - background, 0.35);
    }
}

TEST (StageDrawing, SelectedTagIsHighlighted)
{
    EditorHarness h;
    // Only rows 2 and 8 are shown, and row 8 is selected. Row 2's tag takes its plain fill, row
    // 8's takes the selected fill, and no tag uses row 8's own darkened colour.
    showOnly (h, { 2, 8 });
    h.row (2).setProperty ("colour", "ff40a040", nullptr);
    h.row (8).setProperty ("colour", "ffa04040", nullptr);
    h->sourceList.selectRow (8);

    EditorPicture picture (*h, true);
    EXPECT_EQ (picture.recorder.shapesOfColour (selectedTagFill).size(), 1u);
    EXPECT_EQ (picture.recorder.shapesOfColour (plainTagFill (juce::Colour (0xff40a040))).size(), 1u);
    EXPECT_TRUE (picture.recorder.shapesOfColour (plainTagFill (juce::Colour (0xffa04040))).empty());

    const auto* name = picture.recorder.findText (h.row (8).getProperty ("name").toString());
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->colour, juce::Colour (0xfffafcf8));
    EXPECT_EQ (name->fontHeight, 10.0f);
}

TEST (StageDrawing, MicrophoneMarkerAndCaption)
{
    EditorHarness h;
    {
        EditorPicture picture (*h, true);
        const auto m = h->microphoneScreenPosition();
        const auto* label = picture.recorder.findText ("MAIN ARRAY");
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->colour, h->accentColour);
        EXPECT_EQ (label->fontHeight, 9.0f);
        EXPECT_NEAR (label->bounds.getCentreX(), m.x, 4.0f);
        EXPECT_GT (label->bounds.getY(), m.y + 9.0f);

        // The marker is taken as any accent-coloured shape whose bounds are centred on the
        // microphone within 0.01 pixels.
        bool ring = false;
        for (const auto& s : picture.recorder.shapesOfColour (h->accentColour))
            ring = ring || s.bounds.getCentre().getDistanceFrom (m) < 0.01f;
        EXPECT_TRUE (ring);

        const auto* caption = picture.recorder.findText ("PERSPECTIVE / 3D VENUE");
        ASSERT_NE (caption, nullptr);
        EXPECT_EQ (caption->colour, juce::Colour (0xffbac5c9));
        // The caption starts about 14 pixels right of the stage's left edge at 230.
        EXPECT_NEAR (caption->bounds.getX(), 244.0f, 1.5f);
    }
    // Switching to top view replaces the caption text rather than adding a second caption.
    h->topViewToggle.setToggleState (true, juce::dontSendNotification);
    EditorPicture top (*h, true);
    EXPECT_NE (top.recorder.findText ("TOP / ORTHOGRAPHIC"), nullptr);
    EXPECT_EQ (top.recorder.findText ("PERSPECTIVE / 3D VENUE"), nullptr);
}

// The window shows the picture resampled with high quality onto the stage
// rectangle, at any window scale, and always the latest render: the copy kept
// at window size must never go stale.
TEST (StageDrawing, WindowShowsTheLatestPictureResampledToTheStage)
{
    EditorHarness h;
    showOnly (h, {}); // no name tags over the picture

    struct Likeness { double alike = 0; double meanDifference = 0; };

    // Stage pixels compared with the picture drawn straight onto the window:
    // the share within 3 levels, and the mean difference per channel. The
    // caption and the microphone marker cover a few pixels of the stage; the
    // plate under the microphone's label is left out.
    const auto likeDirectDraw = [&h] (float scale)
    {
        // The label plate's rectangle, as in MainArrayLabelStandsOnADarkPlate, in window pixels at
        // this scale and one pixel wider on each side, so it can be skipped.
        const auto m = h->microphoneScreenPosition();
        const auto plate = (juce::Rectangle<int> ((int) (m.x - 55.0f), (int) (m.y + 12.0f), 110, 16).toFloat() * scale).expanded (1.0f);

        // The editor's stage is drawn at the window scale into a (1440 × 900) × scale image. Then
        // stageImage is drawn straight onto stageRect with high-quality resampling into a second
        // image of the same size.
        const auto size = juce::Rectangle<float> (1440.0f, 900.0f) * scale;
        juce::Image shown (juce::Image::ARGB, (int) size.getWidth(), (int) size.getHeight(), true);
        {
            juce::Graphics g (shown);
            g.addTransform (juce::AffineTransform::scale (scale));
            h->drawStage (g);
        }
        juce::Image direct (juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);
        {
            juce::Graphics g (direct);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (h->stageImage, h->stageRect, juce::RectanglePlacement::stretchToFit);
        }

        // Every second pixel in each direction is compared, two pixels in from the stage edge,
        // skipping the plate.
        const auto area = (h->stageRect * scale).reduced (2.0f).toNearestInt();
        int alike = 0, all = 0;
        double difference = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
            {
                if (plate.contains ((float) x, (float) y))
                    continue;
                ++all;
                const auto a = shown.getPixelAt (x, y), b = direct.getPixelAt (x, y);
                alike += coloursNear (a, b, 3) ? 1 : 0;
                difference += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                            + std::abs (a.getBlue() - b.getBlue());
            }
        return Likeness { (double) alike / all, difference / (3.0 * all) };
    };

    // Elsewhere they differ by a fraction of a pixel's position.
    EXPECT_LT (likeDirectDraw (0.7f).meanDifference, 3.0);

    // Where the stage lands on whole pixels the two agree but for the overlays.
    for (const float scale : { 1.5f, 0.5f, 1.0f })
        EXPECT_GT (likeDirectDraw (scale).alike, 0.998) << "scale " << scale;

    h->viewPan = { 120.0f, -60.0f }; // a new render at the same window scale
    EXPECT_GT (likeDirectDraw (1.0f).alike, 0.998) << "after the view moved";
}

TEST (StageDrawing, APlaceThatIsNoNumberIsDrawnAtTheNeutralPlaceAndRenderedOnce)
{
    // Non-finite places for row 4: NaN across, NaN deep, both, and an infinite x.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* what; double x, depth; };
    const Case cases[] {
        { "x", nan, 0.3 },
        { "depth", -0.2, nan },
        { "both", nan, nan },
        { "infinite x", inf, 0.3 },
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        placeRow (h, 4, c.x, c.depth);
        EditorPicture first (*h, true);
        const auto* picture = pictureOf (*h);

        // A second picture with nothing changed must keep the same pixel data, so a non-finite
        // place does not cause a render on every picture.
        EditorPicture again (*h, true);
        EXPECT_EQ (pictureOf (*h), picture) << c.what;

        // The same scene as the row at the neutral place: 0 across, 0.5 deep.
        placeRow (h, 4, std::isfinite (c.x) ? c.x : 0.0, std::isfinite (c.depth) ? c.depth : 0.5);
        EditorPicture neutral (*h, true);
        EXPECT_EQ (pictureOf (*h), picture) << c.what;
    }
}
