/*
 * Tests VelmoraTheme, a JUCE LookAndFeel. Some tests read its colour table and fonts directly.
 * Others paint real controls into transparent software images at ten times scale, then sample
 * single pixels, count pixels of one colour, or bound the pixels that differ between two paints.
 * The helpers all share `scale`, so a point in component coordinates becomes an image pixel by
 * multiplying by ten and flooring. Each control is given the theme with setLookAndFeel before it
 * is laid out or painted. The last test paints a whole VelmoraEditor and checks the WCAG contrast
 * of text typed into an opened label.
 */
#include "editor/VelmoraEditor.h"
#include "editor/theme/VelmoraTheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

using namespace velmora;

namespace
{

// Controls are painted ten times larger so that thin strokes cover whole
// pixels and a sample inside one shows its colour unmixed.
constexpr float scale = 10.0f;

// Allocates an ARGB image, cleared to transparent, of the component's size times the scale. Each
// side is at least one pixel, so a zero-sized component still gets a valid image. For example, an
// 80 by 28 button gives an 800 by 280 image.
juce::Image paintScaled (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The transform must be added before painting, so the component draws in its own coordinates
    // and every stroke is magnified.
    g.addTransform (juce::AffineTransform::scale (scale));
    // Painting the entire component includes its children, which is how a combo box's text label
    // shows up in the image.
    component.paintEntireComponent (g, true);
    return image;
}

// The pixel under the point (x, y) in the component's own coordinates.
juce::Colour pixelAt (const juce::Image& image, float x, float y)
{
    // Flooring, rather than rounding, picks the pixel whose square contains the point. For
    // example, x 0.45 becomes 4.5 and then pixel 4, which covers 0.4 to 0.5 in component units.
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

// True when all four channels, alpha included, differ by at most `tolerance`. This means a faint
// pixel does not match `transparent`, and a tolerance of 0 demands an exact match.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // Wraps the comparison in an AssertionResult, so a failure prints both colours as hex strings.
    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got " << actual.toString() << ", expected " << expected.toString();
}

// Pixels of an image area (image pixels) that show `colour`.
int countPixels (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area, int tolerance = 2)
{
    // Clipping lets callers pass scaled rectangles that run past the image edge. An area wholly
    // outside the image counts 0.
    area = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}

// Smallest rectangle (image pixels) holding every pixel that differs.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    // Starts empty and stays empty when the images match, so callers use isEmpty() to mean "no
    // difference". Only a's size drives the loops, so b must be at least as large.
    juce::Rectangle<int> area;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                      : area.getUnion ({ x, y, 1, 1 });

    return area;
}

juce::Rectangle<int> scaled (juce::Rectangle<float> r)
{
    // Maps a rectangle in component units to image pixels, rounding outward. For example, {18, 0,
    // 4.9, 26} becomes {180, 0, 49, 260}.
    return (r * scale).getSmallestIntegerContainer();
}

// Colours shared by several tests. Teal is the linear value fill and the combo chevron, copper the
// slider thumb outline, cream the text of an on button and the toggle tick, and buttonText the
// off-button and combo text. Transparent matches pixels that nothing painted.
const juce::Colour teal { 0xff277c78 };
const juce::Colour copper { 0xffb16c47 };
const juce::Colour cream { 0xfffff6e6 };
const juce::Colour buttonText { 0xff214a4b };
const juce::Colour transparent { 0x00000000 };

// Each test gets a fresh theme. Controls declared in a test body are destroyed before the fixture,
// so the theme outlives every control that points at it.
class VelmoraThemeTest : public ::testing::Test
{
protected:
    VelmoraTheme theme;
};

TEST_F (VelmoraThemeTest, ReplacesTenColoursAndKeepsTheBaseSchemeForTheRest)
{
    // Exact ARGB values are compared as integers, so a mismatch prints both numbers, tagged with
    // the entry name.
    struct Entry { const char* name; int id; juce::uint32 argb; };
    const Entry replaced[] = {
        { "label text",            juce::Label::textColourId,                       0xff254b4b },
        { "slider text box text",  juce::Slider::textBoxTextColourId,               0xff214a4b },
        { "slider text box fill",  juce::Slider::textBoxBackgroundColourId,         0xfffaf5e9 },
        { "combo box text",        juce::ComboBox::textColourId,                    0xff214a4b },
        { "menu background",       juce::PopupMenu::backgroundColourId,             0xfff6efdf },
        { "menu text",             juce::PopupMenu::textColourId,                   0xff214a4b },
        { "menu highlight",        juce::PopupMenu::highlightedBackgroundColourId,  0xffcce0d5 },
        { "menu highlighted text", juce::PopupMenu::highlightedTextColourId,        0xff153d3e },
        { "button text off",       juce::TextButton::textColourOffId,               0xff214a4b },
        { "button text on",        juce::TextButton::textColourOnId,                0xfffff6e6 },
    };

    for (const auto& e : replaced)
        EXPECT_EQ (theme.findColour (e.id).getARGB(), e.argb) << e.name;

    // Lists, scroll bars, text editors and alerts keep the base's default scheme.
    juce::LookAndFeel_V4 base;
    // Comparing against a default LookAndFeel_V4 fails if the theme overrides any of these ids.
    // The casts give the initializer list one element type, because each id belongs to a different
    // enum.
    for (int id : { (int) juce::ListBox::backgroundColourId, (int) juce::ScrollBar::thumbColourId,
                    (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::outlineColourId,
                    (int) juce::AlertWindow::backgroundColourId, (int) juce::ResizableWindow::backgroundColourId,
                    (int) juce::Slider::textBoxOutlineColourId, (int) juce::ComboBox::backgroundColourId })
        EXPECT_EQ (theme.findColour (id), base.findColour (id)) << "colour id 0x" << juce::String::toHexString (id);
}

TEST_F (VelmoraThemeTest, FontsArePlainDefaultTypefaceAtTheirHeights)
{
    juce::TextButton button;
    // The font height is 0.42 times the button height, capped at 12. So 10 gives 4.2, 26 gives
    // 10.92 and 28 gives 11.76, while 29 would give 12.18 and is capped. Every height from 29 up
    // gets 12.
    const struct { int buttonHeight; float fontHeight; } buttonCases[] = {
        { 10, 4.2f }, { 26, 10.92f }, { 28, 11.76f }, { 29, 12.0f }, { 30, 12.0f }, { 200, 12.0f },
    };

    for (const auto& c : buttonCases)
    {
        const auto font = theme.getTextButtonFont (button, c.buttonHeight);
        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-4f) << "button height " << c.buttonHeight;
        // Besides the height, the typeface must be the default sans-serif one with plain style
        // flags.
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (font.getStyleFlags(), (int) juce::Font::plain);
    }

    // The combo box's text label takes its font from the theme whatever the box height.
    for (int height : { 16, 28, 60 })
    {
        // A fresh box per height. The theme is set before setBounds, so the layout pass that
        // setBounds triggers already uses the theme when it gives the label its font.
        juce::ComboBox box;
        box.setLookAndFeel (&theme);
        box.setBounds (0, 0, 200, height);

        const auto font = theme.getComboBoxFont (box);
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (font.getStyleFlags(), (int) juce::Font::plain);

        // Child 0 is expected to be the box's text Label; ASSERT_NE ends the test if it is not.
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 12.0f) << "box height " << height;
    }
}

TEST_F (VelmoraThemeTest, TextButtonColoursFollowToggleMouseAndEnabledStateOnly)
{
    enum class Mouse { away, over, down };
    // Fill and outline depend only on toggle and mouse state. An on button ignores the mouse, over
    // and down share the copper outline, and disabled cases keep their enabled colours, faded
    // through `alpha` below.
    struct Case { const char* name; bool on; Mouse mouse; bool enabled; juce::uint32 fill; juce::uint32 outline; };
    const Case cases[] = {
        { "off",                false, Mouse::away, true,  0xffeee5d2, 0xffb9c8b9 },
        { "off, mouse over",    false, Mouse::over, true,  0xfffdf8ed, 0xffb16c47 },
        { "off, pressed",       false, Mouse::down, true,  0xffc4d8cb, 0xffb16c47 },
        { "on",                 true,  Mouse::away, true,  0xff277c78, 0xff164c4d },
        { "on, mouse over",     true,  Mouse::over, true,  0xff277c78, 0xff164c4d },
        { "on, pressed",        true,  Mouse::down, true,  0xff277c78, 0xff164c4d },
        { "off, disabled",      false, Mouse::away, false, 0xffeee5d2, 0xffb9c8b9 },
        { "on, disabled",       true,  Mouse::away, false, 0xff277c78, 0xff164c4d },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button;
        button.setLookAndFeel (&theme);
        button.setBounds (0, 0, 80, 28);
        // The owner's colours must not show: every text button looks alike.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::blue);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // setState forces the visual state without any real mouse event.
        button.setState (c.mouse == Mouse::down ? juce::Button::buttonDown
                         : c.mouse == Mouse::over ? juce::Button::buttonOver
                         : juce::Button::buttonNormal);

        const auto image = paintScaled (button);
        // A disabled button is expected to be painted at 0.48 opacity, so the expected colour is
        // the table colour with that alpha.
        const float alpha = c.enabled ? 1.0f : 0.48f;
        const int tolerance = c.enabled ? 2 : 3; // unpremultiplying a faint pixel rounds

        // The box is inset by 0.6 with an outline 0.8 wide: 0.2 to 1.0 from each edge.
        EXPECT_TRUE (colourNear (pixelAt (image, 40.0f, 14.0f), juce::Colour (c.fill).withAlpha (alpha), tolerance));
        // The inset box's outline band lies 0.2 to 1.0 from each edge. Sample 0.45 is pixel 4 (0.4
        // to 0.5), and 79.5 is pixel 795 (0.4 to 0.5 from the right edge at 80). Sample 0.1 falls
        // in the uncovered 0.2 margin.
        EXPECT_TRUE (colourNear (pixelAt (image, 0.45f, 14.0f), juce::Colour (c.outline).withAlpha (alpha), tolerance));
        EXPECT_TRUE (colourNear (pixelAt (image, 79.5f, 14.0f), juce::Colour (c.outline).withAlpha (alpha), tolerance));
        EXPECT_TRUE (colourNear (pixelAt (image, 40.0f, 0.45f), juce::Colour (c.outline).withAlpha (alpha), tolerance));
        EXPECT_TRUE (colourNear (pixelAt (image, 0.1f, 14.0f), transparent));
        // Corners are rounded with radius 5.
        EXPECT_TRUE (colourNear (pixelAt (image, 1.0f, 1.0f), transparent));
    }
}

TEST_F (VelmoraThemeTest, TextButtonTextUsesTheOnAndOffColours)
{
    for (bool on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        // The text alone must supply over 100 pixels of the expected colour and none of the other
        // colour anywhere in the image.
        juce::TextButton button ("Remove");
        button.setLookAndFeel (&theme);
        button.setBounds (0, 0, 140, 30);
        button.setToggleState (on, juce::dontSendNotification);

        const auto image = paintScaled (button);
        EXPECT_GT (countPixels (image, on ? cream : buttonText, image.getBounds()), 100);
        EXPECT_EQ (countPixels (image, on ? buttonText : cream, image.getBounds()), 0);
    }
}

TEST_F (VelmoraThemeTest, ToggleButtonDrawsBoxTickAndOutline)
{
    // The fill depends only on the toggle state and the outline only on hover.
    struct Case { const char* name; bool on; bool over; juce::uint32 fill; juce::uint32 outline; };
    const Case cases[] = {
        { "off",             false, false, 0xffdce5d7, 0xff8da89a },
        { "off, mouse over", false, true,  0xffdce5d7, 0xffb16c47 },
        { "on",              true,  false, 0xff277c78, 0xff8da89a },
        { "on, mouse over",  true,  true,  0xff277c78, 0xffb16c47 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ToggleButton toggle ("Snap");
        toggle.setLookAndFeel (&theme);
        toggle.setBounds (0, 0, 66, 26);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.setState (c.over ? juce::Button::buttonOver : juce::Button::buttonNormal);

        const auto image = paintScaled (toggle);
        // The top of the 14-high box centred in a 26-high toggle: 13 - 7 gives 6.
        const float y0 = 26.0f / 2.0f - 7.0f;

        // Box (3, y0, 14, 14), corner 4; the outline is 0.8 wide about its edge.
        EXPECT_TRUE (colourNear (pixelAt (image, 15.0f, y0 + 11.0f), juce::Colour (c.fill)));
        // The edges are at x 3 and 17 with the outline 0.4 each side. So 2.75 and 17.25 fall on
        // it, while 2.4 (pixel 24, covering 2.4 to 2.5) lies just outside the 2.6 to 3.4 band.
        EXPECT_TRUE (colourNear (pixelAt (image, 2.75f, y0 + 7.0f), juce::Colour (c.outline)));
        EXPECT_TRUE (colourNear (pixelAt (image, 17.25f, y0 + 7.0f), juce::Colour (c.outline)));
        EXPECT_TRUE (colourNear (pixelAt (image, 2.4f, y0 + 7.0f), transparent));

        // The tick's first stroke runs from (6, y0 + 7) to (9, y0 + 10).
        EXPECT_TRUE (colourNear (pixelAt (image, 7.5f, y0 + 8.5f), c.on ? cream : juce::Colour (c.fill)));
    }
}

TEST_F (VelmoraThemeTest, ToggleTextIsLightOnlyForTheDawTracksToggle)
{
    // Only the exact text "DAW tracks" gets the light colour; "DAW Tracks" stays dark, so the
    // match is case-sensitive.
    const juce::Colour light (0xffe0eee1);
    const juce::Colour dark (0xff285654);
    const struct { const char* text; juce::Colour expected; juce::Colour other; } cases[] = {
        { "DAW tracks", light, dark },
        { "1 m grid",   dark,  light },
        { "Fields",     dark,  light },
        { "Top view",   dark,  light },
        { "Snap",       dark,  light },
        { "DAW Tracks", dark,  light },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::ToggleButton toggle (c.text);
        toggle.setLookAndFeel (&theme);
        toggle.setBounds (0, 0, 180, 26);

        const auto image = paintScaled (toggle);
        // The text area runs from x 23 to 179, which is image columns 230 to 1789.
        const auto textArea = scaled ({ 23.0f, 0.0f, 156.0f, 26.0f });
        EXPECT_GT (countPixels (image, c.expected, textArea), 100);
        EXPECT_EQ (countPixels (image, c.other, textArea), 0);
        // Nothing is drawn between the box and the text area.
        const auto gap = scaled ({ 18.0f, 0.0f, 4.9f, 26.0f });
        // Tolerance 0 counts only fully transparent pixels, so every pixel in columns 180 to 228
        // must be untouched.
        EXPECT_EQ (countPixels (image, transparent, gap, 0), gap.getWidth() * gap.getHeight());
    }
}

TEST_F (VelmoraThemeTest, ToggleIgnoresEnabledStateAndPressedFlag)
{
    for (bool on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        // A fresh toggle per call, so the enabled and button state of one paint cannot leak into
        // another. It captures `this` to reach the theme.
        auto paintToggle = [this, on] (bool enabled, juce::Button::ButtonState state)
        {
            juce::ToggleButton toggle ("Fields");
            toggle.setLookAndFeel (&theme);
            toggle.setBounds (0, 0, 82, 26);
            toggle.setToggleState (on, juce::dontSendNotification);
            toggle.setEnabled (enabled);
            toggle.setState (state);
            return paintScaled (toggle);
        };

        const auto enabled = paintToggle (true, juce::Button::buttonNormal);
        // A disabled toggle must paint pixel for pixel like an enabled one.
        EXPECT_TRUE (differingArea (enabled, paintToggle (false, juce::Button::buttonNormal)).isEmpty());

        // A pressed toggle is also under the mouse: it looks exactly like a hovered one.
        const auto over = paintToggle (true, juce::Button::buttonOver);
        // Hover does change the paint, so the pressed-versus-hovered comparison below is not
        // trivially true.
        EXPECT_FALSE (differingArea (enabled, over).isEmpty());
        EXPECT_TRUE (differingArea (over, paintToggle (true, juce::Button::buttonDown)).isEmpty());
    }
}

TEST_F (VelmoraThemeTest, ComboBoxDrawsFillOutlineChevronAndText)
{
    juce::ComboBox box;
    box.setLookAndFeel (&theme);
    box.addItem ("Scoring Stage", 1);
    box.addItem ("Grand Hall", 3);
    box.setBounds (0, 0, 200, 28);

    auto image = paintScaled (box);
    EXPECT_TRUE (colourNear (pixelAt (image, 100.0f, 14.0f), juce::Colour (0xfffbf6e9)));
    // Samples 0.3 from the left, the right (199.7 is pixel 1997) and the top all fall on the
    // outline.
    EXPECT_TRUE (colourNear (pixelAt (image, 0.3f, 14.0f), juce::Colour (0xffb9c9bb)));
    EXPECT_TRUE (colourNear (pixelAt (image, 199.7f, 14.0f), juce::Colour (0xffb9c9bb)));
    EXPECT_TRUE (colourNear (pixelAt (image, 100.0f, 0.3f), juce::Colour (0xffb9c9bb)));

    // Chevron (w - 18, 0.43 h) to (w - 14, 0.58 h) to (w - 10, 0.43 h).
    EXPECT_TRUE (colourNear (pixelAt (image, 184.0f, 0.505f * 28.0f), teal));
    EXPECT_TRUE (colourNear (pixelAt (image, 188.0f, 0.505f * 28.0f), teal));
    EXPECT_TRUE (colourNear (pixelAt (image, 186.0f, 0.505f * 28.0f), juce::Colour (0xfffbf6e9)));
    // No item is selected yet, so no text colour may appear.
    EXPECT_EQ (countPixels (image, buttonText, image.getBounds()), 0);

    // Without text, a disabled box looks exactly like an enabled one.
    box.setEnabled (false);
    // `image` still holds the enabled paint from above.
    EXPECT_TRUE (differingArea (image, paintScaled (box)).isEmpty());
    box.setEnabled (true);

    box.setSelectedId (3, juce::dontSendNotification);
    image = paintScaled (box);
    // Selecting id 3 shows "Grand Hall", drawn by the child label left of the chevron, within x 0
    // to 170.
    EXPECT_GT (countPixels (image, buttonText, scaled ({ 0.0f, 0.0f, 170.0f, 28.0f })), 100);
}

TEST_F (VelmoraThemeTest, LinearSliderDrawsTrackFillThumbAndTicks)
{
    const juce::Colour trackColour (0xffc8d3c6);
    const juce::Colour tickColour (0xffa8b9ae);

    for (double value : { 0.0, 0.3, 0.5, 1.0 })
    {
        for (bool enabled : { true, false })
        {
            SCOPED_TRACE ("value " + juce::String (value) + (enabled ? ", enabled" : ", disabled"));
            juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
            slider.setLookAndFeel (&theme);
            slider.setRange (0.0, 1.0);
            slider.setValue (value, juce::dontSendNotification);
            slider.setBounds (0, 0, 200, 28);
            slider.setEnabled (enabled);

            const auto image = paintScaled (slider);
            // The track runs 4 units in from each end of the layout's slider bounds, hence `left`
            // and `length`.
            const auto bounds = theme.getSliderLayout (slider).sliderBounds.toFloat();
            const float left = bounds.getX() + 4.0f;
            const float length = bounds.getWidth() - 8.0f;
            const float cy = bounds.getCentreY();
            // The value's x in component coordinates. Samples within 6 of it are skipped, because
            // the thumb covers them.
            const float pos = slider.getPositionOfValue (value);
            // Only the value fill changes when disabled; the track, thumb and ticks keep their
            // colours.
            const juce::Colour fill = enabled ? teal : juce::Colour (0xffa2b2a7);

            // Along the track: the value fill up to the thumb, the bare track after it.
            for (float x = left + 2.5f; x < left + length - 2.5f; x += 1.0f)
                if (std::abs (x - pos) > 6.0f)
                    EXPECT_TRUE (colourNear (pixelAt (image, x, cy), x < pos ? fill : trackColour)) << "x " << x;

            // The thumb samples: copper at the diagonal corners 3.5 across and 7.5 up or down, the
            // inner colour at the centre, and copper still at 8 above the centre but nothing at
            // 9.5.
            EXPECT_TRUE (colourNear (pixelAt (image, pos - 3.5f, cy - 7.5f), copper));
            EXPECT_TRUE (colourNear (pixelAt (image, pos + 3.5f, cy + 7.5f), copper));
            EXPECT_TRUE (colourNear (pixelAt (image, pos, cy), juce::Colour (0xffffe2b8)));
            EXPECT_TRUE (colourNear (pixelAt (image, pos, cy - 8.0f), copper));
            EXPECT_TRUE (colourNear (pixelAt (image, pos, cy - 9.5f), transparent));
            // The track is 4 high about the centre line.
            for (float x : { left + 10.0f, left + length - 10.0f })
                if (std::abs (x - pos) > 6.0f)
                {
                    // The track is 4 high, so 1.9 from the centre line is inside it and 2.1 either
                    // side is outside.
                    EXPECT_TRUE (colourNear (pixelAt (image, x, cy - 1.9f), x < pos ? fill : trackColour));
                    EXPECT_TRUE (colourNear (pixelAt (image, x, cy - 2.1f), transparent));
                    EXPECT_TRUE (colourNear (pixelAt (image, x, cy + 2.1f), transparent));
                }

            // 17 ticks below the track; every fourth is longer.
            for (int i = 0; i <= 16; ++i)
            {
                // 16 equal intervals give 17 ticks from the track start to its end; i 4 is a
                // quarter of the way along.
                const float tx = left + (float) i * length / 16.0f;
                if (std::abs (tx - pos) < 6.0f)
                    continue;

                // Every tick reaches 6 below the centre. Those with i divisible by 4 (0, 4, 8, 12,
                // 16) also reach 9, and none reaches 10.5.
                EXPECT_TRUE (colourNear (pixelAt (image, tx, cy + 6.0f), tickColour)) << "tick " << i;
                EXPECT_TRUE (colourNear (pixelAt (image, tx, cy + 9.0f), i % 4 == 0 ? tickColour : transparent))
                    << "tick " << i;
                EXPECT_TRUE (colourNear (pixelAt (image, tx, cy + 10.5f), transparent)) << "tick " << i;
                // The point halfway to the next tick must be empty, so ticks are separate marks.
                // The last tick has no successor, hence i < 16.
                if (i < 16 && std::abs (tx + length / 32.0f - pos) > 6.0f)
                    EXPECT_TRUE (colourNear (pixelAt (image, tx + length / 32.0f, cy + 6.0f), transparent)) << "tick " << i;
            }
        }
    }
}

TEST_F (VelmoraThemeTest, DisabledLinearSliderChangesOnlyTheValueFill)
{
    auto paintSlider = [this] (bool enabled)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&theme);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.6, juce::dontSendNotification);
        slider.setBounds (0, 0, 200, 28);
        slider.setEnabled (enabled);
        return paintScaled (slider);
    };

    // The probe is set up like the painted sliders, only to compute the layout and the position of
    // 0.6 without painting.
    juce::Slider probe (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    probe.setLookAndFeel (&theme);
    probe.setRange (0.0, 1.0);
    probe.setBounds (0, 0, 200, 28);
    const auto bounds = theme.getSliderLayout (probe).sliderBounds.toFloat();
    const float pos = probe.getPositionOfValue (0.6);

    // The fill rectangle spans from the track start to the value position, 4 high about the centre
    // line; every differing pixel must fall inside it.
    const auto fillBox = scaled ({ bounds.getX() + 4.0f, bounds.getCentreY() - 2.0f,
                                   pos - bounds.getX() - 4.0f, 4.0f });
    const auto changed = differingArea (paintSlider (true), paintSlider (false));
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (fillBox.contains (changed)) << changed.toString() << " outside " << fillBox.toString();
}

TEST_F (VelmoraThemeTest, LinearValueFillStartsAfterTheTrackStartAndEndsAtThePosition)
{
    // This default slider only satisfies drawLinearSlider's parameter. The track spans x + 4 to x
    // + width - 4, which is 14 to 206 for x 10 and width 200.
    juce::Slider slider;
    const juce::Colour trackColour (0xffc8d3c6);

    // Positions at or left of x + 4 draw no fill; x + width - 4 fills the whole track.
    const struct { float pos; bool filled; } cases[] = {
        { -30.0f, false }, { 10.0f, false }, { 14.0f, false }, { 206.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("position " + juce::String (c.pos));
        // 2400 by 400 pixels is 240 by 40 units, enough to hold the slider drawn at (10, 6, 200,
        // 28).
        juce::Image image (juce::Image::ARGB, 2400, 400, true, juce::SoftwareImageType());
        {
            // The braces end the Graphics before the image is read.
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            theme.drawLinearSlider (g, 10, 6, 200, 28, c.pos, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        }

        // The centre line is at y + h / 2, which is 6 + 14.
        const float cy = 6.0f + 14.0f;
        if (! c.filled)
            EXPECT_EQ (countPixels (image, teal, image.getBounds()), 0);

        // Samples run from 16.5 to 203.5 along the centre line, skipping the thumb within 6 of the
        // position.
        for (float x = 16.5f; x < 204.0f; x += 1.0f)
            if (std::abs (x - c.pos) > 6.0f)
                EXPECT_TRUE (colourNear (pixelAt (image, x, cy), c.filled ? teal : trackColour)) << "x " << x;
    }
}

TEST_F (VelmoraThemeTest, RotarySliderGeometryAt116Pixels)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // c is half of the 116-pixel size.
    const float c = 58.0f; // r = 47, knob radius 41, inner disc radius 38
    const juce::Colour trackColour (0xff090e13);
    const juce::Colour knobTop (0xff50575b), knobBottom (0xff141b22);
    const juce::Colour discTop (0xff343c42), discBottom (0xff1c242b);

    // Angle 0 points straight up and grows clockwise: 0.5π is right, π is the bottom, and 1.5π is
    // left.
    auto pointAt = [c] (float radius, float angle) // clockwise from straight up
    {
        return juce::Point<float> (c + radius * std::sin (angle), c - radius * std::cos (angle));
    };

    const struct { double value; bool enabled; } cases[] = {
        { 0.0, true }, { 0.5, true }, { 1.0, true }, { 0.5, false },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE ("value " + juce::String (tc.value) + (tc.enabled ? "" : ", disabled"));
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&theme);
        // Travel runs 1.5π from 1.25π (lower left) to 2.75π (lower right), leaving a 0.5π gap
        // centred on the bottom.
        slider.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
        slider.setRange (0.0, 1.0);
        slider.setValue (tc.value, juce::dontSendNotification);
        slider.setBounds (0, 0, 116, 116);
        slider.setEnabled (tc.enabled);

        const auto image = paintScaled (slider);
        auto at = [&image] (juce::Point<float> p) { return pixelAt (image, p.x, p.y); };
        // The value angle: value 0.5 gives 1.25π + 0.75π = 2π, straight up.
        const float a = 1.25f * pi + (float) tc.value * 1.5f * pi;

        // Arcs at radius 47: the value arc's gradient runs from (cx - r) to (cx + r).
        const juce::Colour left = tc.value > 0.2 ? juce::Colour (0xff8e6e3a) : trackColour;
        const juce::Colour right = tc.value > 0.8 ? juce::Colour (0xffefd5a1) : trackColour;
        EXPECT_TRUE (colourNear (at (pointAt (47.0f, 1.5f * pi)), left));
        EXPECT_TRUE (colourNear (at (pointAt (47.0f, 0.5f * pi)), right));
        // Just past the value angle the bare track shows. At full value, a + 0.1 lies beyond the
        // arc's end, where nothing is drawn.
        EXPECT_TRUE (colourNear (at (pointAt (47.0f, a + 0.1f)), tc.value < 1.0 ? trackColour : transparent));
        if (tc.value > 0.0)
            EXPECT_FALSE (colourNear (at (pointAt (47.0f, a - 0.1f)), trackColour, 40));
        // Radius 49 lies outside the arc band, and 44.5 lies between the arc and the knob edge at
        // 41.
        EXPECT_TRUE (colourNear (at (pointAt (49.0f, 1.5f * pi)), transparent));
        EXPECT_TRUE (colourNear (at (pointAt (44.5f, 0.5f * pi)), transparent));
        EXPECT_TRUE (colourNear (at (pointAt (47.0f, pi)), transparent)); // the gap at the bottom

        // Shadow: the knob moved 3 down in black at alpha 0.35.
        EXPECT_TRUE (colourNear (pixelAt (image, c, c + 43.5f), juce::Colours::black.withAlpha (0.35f)));

        // Right of the centre: inner disc to 38, knob ring to 41, then nothing.
        const float k = 41.0f;
        // The knob colour as a fraction (dx + 82) / 164 of the way from top to bottom. For
        // example, dx 38.5 gives 120.5 / 164 ≈ 0.73.
        auto knobAt = [&] (float dx) { return knobTop.interpolatedWith (knobBottom, (dx + 2.0f * k) / (4.0f * k)); };
        // Along the centre row the inner disc shows its halfway colour at every sampled distance.
        const auto discMiddle = discTop.interpolatedWith (discBottom, 0.5f);
        EXPECT_TRUE (colourNear (pixelAt (image, c + 10.0f, c), discMiddle));
        EXPECT_TRUE (colourNear (pixelAt (image, c + 37.5f, c), discMiddle));
        EXPECT_TRUE (colourNear (pixelAt (image, c + 38.5f, c), knobAt (38.5f)));
        EXPECT_TRUE (colourNear (pixelAt (image, c + 40.3f, c), knobAt (40.3f)));
        EXPECT_TRUE (colourNear (pixelAt (image, c + 41.5f, c), transparent));

        // Pointer from 20.5 to 37 from the centre along the value angle.
        const juce::Colour pointer = tc.enabled ? juce::Colour (0xffebd2a0) : juce::Colour (0xff61666a);
        // Radii 21, 28 and 36.5 lie within the pointer's 20.5 to 37. Radii 20 and 37.5, just
        // outside, must miss its colour even at tolerance 20.
        for (float radius : { 21.0f, 28.0f, 36.5f })
            EXPECT_TRUE (colourNear (at (pointAt (radius, a)), pointer)) << "radius " << radius;
        for (float radius : { 20.0f, 37.5f })
            EXPECT_FALSE (colourNear (at (pointAt (radius, a)), pointer, 20)) << "radius " << radius;
    }
}

TEST_F (VelmoraThemeTest, DisabledRotarySliderChangesOnlyThePointer)
{
    auto paintKnob = [this] (bool enabled)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&theme);
        slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
        slider.setBounds (0, 0, 116, 116);
        slider.setEnabled (enabled);
        return paintScaled (slider);
    };

    // At half travel the pointer stands straight up, 20.5 to 37 above the centre.
    const auto pointerBox = scaled ({ 58.0f - 1.5f, 58.0f - 37.5f, 3.0f, 17.5f });
    const auto changed = differingArea (paintKnob (true), paintKnob (false));
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (pointerBox.contains (changed)) << changed.toString() << " outside " << pointerBox.toString();
}

TEST_F (VelmoraThemeTest, DegenerateSizesDrawWithoutFault)
{
    // One image takes every paint; its contents are never checked, only that painting returns.
    juce::Image image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());

    juce::TextButton textButton ("Assign this track");
    juce::ToggleButton toggle ("DAW tracks");
    juce::ComboBox box;
    box.addItem ("Grand Hall", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    rotary.setValue (0.7, juce::dontSendNotification);

    juce::Component* controls[] = { &textButton, &toggle, &box, &linear, &rotary };
    for (auto* control : controls)
    {
        control->setLookAndFeel (&theme);
        // Widths 0 to 48 are each tried with heights 0, 1, 2 and w.
        for (int w = 0; w <= 48; ++w)
            for (int h : { 0, 1, 2, w })
            {
                control->setBounds (0, 0, w, h);
                // A new Graphics per paint, so no clip or transform state carries over.
                juce::Graphics g (image);
                control->paintEntireComponent (g, true);
            }
    }

    // The framework may skip painting an empty component; the theme itself must cope too.
    juce::Graphics g (image);
    for (int size : { -1, 0, 1 })
    {
        // Bounds are clamped to 0, but size -1 reaches the direct draw calls unchanged.
        textButton.setBounds (0, 0, juce::jmax (0, size), juce::jmax (0, size));
        theme.drawButtonBackground (g, textButton, juce::Colours::red, true, true);
        toggle.setToggleState (true, juce::dontSendNotification);
        theme.drawToggleButton (g, toggle, true, true);
        theme.drawComboBox (g, size, size, false, 0, 0, 0, 0, box);
        theme.drawLinearSlider (g, 0, 0, size, size, 0.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, linear);
        theme.drawRotarySlider (g, 0, 0, size, size, 0.5f, 0.0f, 1.0f, rotary);
    }

    // Reaching this line means no paint crashed.
    SUCCEED();
}

TEST_F (VelmoraThemeTest, FieldsBeingTypedIntoUseTheLightPalette)
{
    struct Entry { const char* name; int id; juce::uint32 argb; };
    const Entry typing[] = {
        { "label text when editing",       juce::Label::textWhenEditingColourId,       0xff214a4b },
        { "label field when editing",      juce::Label::backgroundWhenEditingColourId, 0xfffaf5e9 },
        { "label outline when editing",    juce::Label::outlineWhenEditingColourId,    0xffb16c47 },
        { "text editor text",              juce::TextEditor::textColourId,             0xff214a4b },
        { "text editor highlight",         juce::TextEditor::highlightColourId,        0xffcce0d5 },
        { "text editor highlighted text",  juce::TextEditor::highlightedTextColourId,  0xff153d3e },
        { "slider text box highlight",     juce::Slider::textBoxHighlightColourId,     0xffcce0d5 },
        { "caret",                         juce::CaretComponent::caretColourId,        0xff153d3e },
    };

    for (const auto& e : typing)
        EXPECT_EQ (theme.findColour (e.id).getARGB(), e.argb) << e.name;
}

// WCAG's relative luminance and contrast ratio (1 to 21).
double luminance (juce::Colour c)
{
    // Converts an 8-bit sRGB channel to linear light, using the 0.03928 threshold between the
    // linear and power segments.
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    // (Lmax + 0.05) / (Lmin + 0.05). For example, white on black gives 1.05 / 0.05 = 21, and
    // identical colours give 1.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// The field's own colour (the commonest pixel) and its darkest pixel, which
// belongs to the typed text.
struct FieldPixels
{
    juce::Colour field, ink;
};

FieldPixels readField (const juce::Image& image, juce::Rectangle<int> area)
{
    // Pixels are tallied by ARGB value. `ink` starts white, the brightest luminance, so any darker
    // pixel replaces it. The area is expected to hold at least one pixel.
    std::map<juce::uint32, int> counts;
    FieldPixels result { {}, juce::Colours::white };
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            ++counts[c.getARGB()];
            if (luminance (c) < luminance (result.ink))
                result.ink = c;
        }

    // On a tie, max_element keeps the first maximum, which is the lowest ARGB value because the
    // map is ordered by key.
    const auto commonest = std::max_element (counts.begin(), counts.end(),
                                             [] (const auto& a, const auto& b) { return a.second < b.second; });
    result.field = juce::Colour (commonest->first);
    return result;
}

// Renaming a source and typing a value draw dark text on a light field, both
// while the opened text is still selected and after typing over it.
TEST (TypedText, IsDarkOnTheLightFieldOfAnOpenEditor)
{
    const auto nameField = [] (velmora::VelmoraEditor& e) -> juce::Label& { return e.nameLabel; };
    // Shows the first slider's text box and returns its first Label child. The throw reaches
    // gtest, which reports it as a failure.
    const auto valueBox = [] (velmora::VelmoraEditor& e) -> juce::Label&
    {
        e.sliders[0].showTextBox();
        for (auto* child : e.sliders[0].getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;
        throw std::runtime_error ("slider without text box");
    };

    // std::function gives the two lambdas one type, so both fit in a single table.
    struct Case { const char* name; std::function<juce::Label& (velmora::VelmoraEditor&)> field; const char* typed; };
    const Case cases[] = {
        { "source name", nameField, "Violas" },
        { "slider value", valueBox, "-3" },
    };

    for (const auto& c : cases)
    {
        for (const bool typing : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (typing ? ", typing" : ", just opened"));
            velmora::VelmoraProcessor processor;
            // Set on the processor's state before the editor is built, so the editor sees it from
            // construction.
            processor.parameters.state.setProperty ("liveView", false, nullptr);
            velmora::VelmoraEditor editor (processor);
            auto& label = c.field (editor);
            // Opening the label creates its TextEditor, which must exist before it is selected or
            // typed into.
            label.showEditor();
            auto* text = label.getCurrentTextEditor();
            ASSERT_NE (text, nullptr);
            if (typing)
            {
                // Selecting everything first makes the insert replace the opened text.
                text->selectAll();
                text->insertTextAtCaret (c.typed);
            }

            juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                editor.paintEntireComponent (g, true);
            }

            // The text editor's bounds, mapped into editor coordinates and shrunk by 3 so that its
            // border does not enter the tally.
            const auto area = editor.getLocalArea (text, text->getLocalBounds()).reduced (3);
            const auto pixels = readField (image, area);
            // The field needs luminance above 0.7, and its darkest pixel needs contrast at least 7
            // against it.
            EXPECT_GT (luminance (pixels.field), 0.7) << "field " << pixels.field.toString();
            EXPECT_GE (contrast (pixels.ink, pixels.field), 7.0)
                << "text " << pixels.ink.toString() << " on " << pixels.field.toString();

            // The caret stands out as well as the text.
            for (auto* child : text->getChildren())
                if (auto* caret = dynamic_cast<juce::CaretComponent*> (child))
                    EXPECT_GE (contrast (caret->findColour (juce::CaretComponent::caretColourId), pixels.field), 7.0);

            // Closing with discarded changes before the editor and processor go out of scope.
            label.hideEditor (true);
        }
    }
}

} // namespace
