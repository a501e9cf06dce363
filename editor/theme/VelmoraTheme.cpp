/*
 * Supplies the editor's look and feel: its colour table, plus custom drawing for text buttons,
 * toggles, combo boxes, and linear and rotary sliders. The constructor fills the colour table
 * once. The draw methods read the file-local teal, copper and cream and draw outlines through two
 * helpers: one gives a mitred stroke with butt caps, the other strokes a list of points as one
 * open path. Each draw method works out its geometry from the bounds it is handed, and clamps
 * sizes at zero so that small controls do not produce negative shapes.
 */
#include "editor/theme/VelmoraTheme.h"

#include <cmath>

namespace velmora
{

namespace
{

const juce::Colour teal { 0xff277c78 };
const juce::Colour copper { 0xffb16c47 };
const juce::Colour cream { 0xfffff6e6 };

juce::PathStrokeType mitredStroke (float width)
{
    // Mitred joins keep the corners of the tick and chevron sharp, and butt caps end each line
    // exactly at its last point.
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

void strokePolyline (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float width)
{
    juce::Path path;
    // The first point starts the subpath and each later one extends it; an empty list strokes an
    // empty path.
    bool first = true;

    for (auto p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);

        first = false;
    }

    g.strokePath (path, mitredStroke (width));
}

} // namespace

VelmoraTheme::VelmoraTheme()
{
    setColour (juce::Label::textColourId, juce::Colour (0xff254b4b));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff214a4b));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xfffaf5e9));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff214a4b));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xfff6efdf));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xff214a4b));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffcce0d5));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff153d3e));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff214a4b));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xfffff6e6));

    // Fields being typed into (a source's name, a slider's value box): the
    // base scheme's white text and pale caret vanish on the light panels.
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xff214a4b));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xfffaf5e9));
    setColour (juce::Label::outlineWhenEditingColourId, copper);
    setColour (juce::TextEditor::textColourId, juce::Colour (0xff214a4b));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffcce0d5));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff153d3e));
    setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xffcce0d5));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff153d3e));
}

// The owner's background colour is ignored on purpose: every text button
// looks alike whatever colour it was given.
void VelmoraTheme::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The 0.6 inset keeps the 0.8-wide outline within the button's bounds.
    const auto r = button.getLocalBounds().toFloat().reduced (0.6f);
    // A disabled button keeps its colours but draws them at 48% alpha, for both fill and outline.
    const float alpha = button.isEnabled() ? 1.0f : 0.48f;
    const bool on = button.getToggleState();

    // Priority runs toggled on, then pressed, then hovered, then idle; a toggled-on button stays
    // teal even while pressed.
    const juce::Colour fill = on ? teal
                            : shouldDrawButtonAsDown ? juce::Colour (0xffc4d8cb)
                            : shouldDrawButtonAsHighlighted ? juce::Colour (0xfffdf8ed)
                            : juce::Colour (0xffeee5d2);
    g.setColour (fill.withAlpha (alpha));
    g.fillRoundedRectangle (r, 5.0f);

    // A toggled-on button keeps its dark outline while hovered; only buttons that are off turn
    // copper.
    const juce::Colour outline = on ? juce::Colour (0xff164c4d)
                               : shouldDrawButtonAsHighlighted ? copper
                               : juce::Colour (0xffb9c8b9);
    g.setColour (outline.withAlpha (alpha));
    g.drawRoundedRectangle (r, 5.0f, 0.8f);
}

juce::Font VelmoraTheme::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font size is 42% of the button height, capped at 12: a 24 px button gets 10.08 and a 30
    // px button gets 12.
    return juce::Font (juce::jmin ((float) buttonHeight * 0.42f, 12.0f));
}

// Neither the pressed flag nor the enabled state changes a toggle's look.
void VelmoraTheme::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                     bool shouldDrawButtonAsHighlighted, bool)
{
    const float width = (float) button.getWidth();
    const float height = (float) button.getHeight();
    // The 14 px box is centred vertically: its top sits 7 px above half the height.
    const float y0 = height / 2.0f - 7.0f;
    const bool on = button.getToggleState();

    const juce::Rectangle<float> box (3.0f, y0, 14.0f, 14.0f);
    g.setColour (on ? teal : juce::Colour (0xffdce5d7));
    g.fillRoundedRectangle (box, 4.0f);

    g.setColour (shouldDrawButtonAsHighlighted ? copper : juce::Colour (0xff8da89a));
    g.drawRoundedRectangle (box, 4.0f, 0.8f);

    if (on)
    {
        g.setColour (cream);
        // The tick is drawn inside the 14 px box, from x = 6 to 14.
        strokePolyline (g, { { 6.0f, y0 + 7.0f }, { 9.0f, y0 + 10.0f }, { 14.0f, y0 + 4.0f } }, 1.5f);
    }

    // "DAW tracks" sits on the dark left panel; every other toggle on a light one.
    const auto text = button.getButtonText();
    // The comparison is on the exact button text, so a toggle with different text gets the
    // dark-on-light colour.
    g.setColour (text == "DAW tracks" ? juce::Colour (0xffe0eee1) : juce::Colour (0xff285654));
    g.setFont (juce::Font (11.0f));
    // The text starts 23 px from the left, 6 px past the box's right edge; its width is clamped so
    // a narrow toggle gets an empty area rather than a negative one.
    g.drawText (text, juce::Rectangle<float> (23.0f, 0.0f, juce::jmax (0.0f, width - 24.0f), height),
                juce::Justification::centredLeft, true);
}

void VelmoraTheme::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                 juce::ComboBox& box)
{
    const float w = (float) width;
    const float h = (float) height;
    // The half-pixel inset keeps the 0.8-wide outline inside the component; widths and heights are
    // clamped at zero for tiny boxes.
    const juce::Rectangle<float> area (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    g.setColour (juce::Colour (0xfffbf6e9));
    g.fillRoundedRectangle (area, 5.0f);

    // Focus is checked including child components, so the outline also changes colour while the
    // box's own editor has focus.
    g.setColour (box.hasKeyboardFocus (true) ? juce::Colour (0xffae704e) : juce::Colour (0xffb9c9bb));
    g.drawRoundedRectangle (area, 5.0f, 0.8f);

    g.setColour (teal);
    // The chevron sits 10 to 18 px from the right edge, between 43% and 58% of the height.
    strokePolyline (g, { { w - 18.0f, h * 0.43f }, { w - 14.0f, h * 0.58f }, { w - 10.0f, h * 0.43f } }, 1.3f);
}

juce::Font VelmoraTheme::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (12.0f);
}

// Every slider is drawn as a horizontal single-value one.
void VelmoraTheme::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                     float sliderPos, float, float, juce::Slider::SliderStyle,
                                     juce::Slider& slider)
{
    const float left = (float) x + 4.0f;
    const float length = juce::jmax (0.0f, (float) width - 8.0f);
    const float cy = (float) y + (float) height / 2.0f;

    g.setColour (juce::Colour (0xffa8b9ae));
    // 17 ticks from i = 0 to 16 split the track into 16 equal steps; every fourth one (0, 4, 8,
    // 12, 16) is 2 px longer.
    for (int i = 0; i <= 16; ++i)
    {
        const float tx = left + (float) i * length / 16.0f;
        const float bottom = (i % 4 == 0) ? cy + 10.0f : cy + 8.0f;
        g.drawLine (tx, cy + 5.0f, tx, bottom, 0.6f);
    }

    g.setColour (juce::Colour (0xffc8d3c6));
    g.fillRoundedRectangle ({ left, cy - 2.0f, length, 4.0f }, 2.0f);

    g.setColour (slider.isEnabled() ? teal : juce::Colour (0xffa2b2a7));
    // The filled part runs from the track's left end to the thumb; it is clamped so a thumb left
    // of the track draws no negative width.
    g.fillRoundedRectangle ({ left, cy - 2.0f, juce::jmax (sliderPos - left, 0.0f), 4.0f }, 2.0f);

    g.setColour (copper);
    g.fillRoundedRectangle ({ sliderPos - 5.0f, cy - 9.0f, 10.0f, 18.0f }, 3.0f);

    g.setColour (juce::Colour (0xffffe2b8));
    g.drawLine (sliderPos, cy - 5.0f, sliderPos, cy + 5.0f, 1.2f);
}

// Angles run clockwise from straight up, as the framework's arcs take them.
// Parts whose radius comes out zero or negative on a tiny slider are left out
// rather than drawn inside out.
void VelmoraTheme::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                     float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                     juce::Slider& slider)
{
    const float w = juce::jmax ((float) width - 16.0f, 0.0f);
    const float h = juce::jmax ((float) height - 16.0f, 0.0f);
    // The radius comes from the smaller side after an 8 px margin on each edge, less 3 more: a 60
    // × 60 slider gives w = h = 44, r = 19 and a knob radius k of 13.
    const float r = juce::jmin (w, h) / 2.0f - 3.0f;
    const float cx = (float) x + 8.0f + w / 2.0f;
    const float cy = (float) y + 8.0f + h / 2.0f;
    // a is the value angle, interpolated linearly between the start and end angles.
    const float a = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    if (r > 0.0f)
    {
        juce::Path track;
        track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
        g.setColour (juce::Colour (0xff090e13));
        g.strokePath (track, mitredStroke (3.0f));

        juce::Path value;
        value.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, a, true);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8e6e3a), cx - r, cy,
                                                 juce::Colour (0xffefd5a1), cx + r, cy, false));
        g.strokePath (value, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }

    // The knob sits 6 px inside the arc track.
    const float k = r - 6.0f;
    if (k <= 0.0f)
        return;

    const juce::Rectangle<float> knob (cx - k, cy - k, 2.0f * k, 2.0f * k);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // The shadow is the knob's ellipse moved 3 px down.
    g.fillEllipse (knob.translated (0.0f, 3.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff50575b), cx - k, cy - k,
                                             juce::Colour (0xff141b22), cx + k, cy + k, false));
    g.fillEllipse (knob);

    g.setColour (juce::Colour (0xff697074).withAlpha (0.55f));
    g.drawEllipse (knob, 0.7f);

    // The inner face is drawn only when a 3 px inset still leaves a positive radius.
    if (k > 3.0f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff343c42), cx, cy - k,
                                                 juce::Colour (0xff1c242b), cx, cy + k, false));
        g.fillEllipse (knob.reduced (3.0f));
    }

    // The first tick points straight down.
    g.setColour (juce::Colours::white.withAlpha (0.025f));
    for (int i = 0; i < 22; ++i)
    {
        const float t = (float) i * juce::MathConstants<float>::twoPi / 22.0f;
        // The ticks add cos to y while the pointer subtracts it, so at the same angle a tick and
        // the pointer face opposite ways.
        g.drawLine (cx + (k - 2.0f) * std::sin (t), cy + (k - 2.0f) * std::cos (t),
                    cx + k * std::sin (t), cy + k * std::cos (t), 0.7f);
    }

    g.setColour (slider.isEnabled() ? juce::Colour (0xffebd2a0) : juce::Colour (0xff61666a));
    // Subtracting cos makes angle 0 point straight up, matching the arc's angles; the pointer runs
    // from half the knob radius to 4 px inside its rim.
    g.drawLine (cx + (k / 2.0f) * std::sin (a), cy - (k / 2.0f) * std::cos (a),
                cx + (k - 4.0f) * std::sin (a), cy - (k - 4.0f) * std::cos (a), 2.0f);
}

} // namespace velmora
