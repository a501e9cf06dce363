/*
 * Helpers that drive the editor the way a host and a user would, and record what it paints.
 * EditorHarness owns a processor and an editor opened in the mode set in the state. mouseAt,
 * dragMouse and wheel build input events from design-space points and scale them to window pixels
 * with the editor's uiScale. EditorPicture paints the editor into a design-sized image through
 * DrawingRecorder, which keeps every solid-colour shape and joins drawn glyphs back into readable
 * texts. coloursNear and pointsNear compare results within a tolerance and put both values in the
 * failure message.
 */
#pragma once

#include "editor/VelmoraEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace velmora::test
{

// A processor with its editor, opened in layout mode or in "DAW tracks" mode.
struct EditorHarness
{
    explicit EditorHarness (bool dawTracks = false)
    {
        // The editor reads "liveView" as it is constructed, so the property has to be written
        // before make_unique.
        processor.parameters.state.setProperty ("liveView", dawTracks, nullptr);
        editor = std::make_unique<VelmoraEditor> (processor);
    }

    // Deletes the editor first, while the processor it refers to is still alive.
    ~EditorHarness() { editor.reset(); }

    VelmoraEditor& operator*() { return *editor; }
    VelmoraEditor* operator->() { return editor.get(); }

    // The index refers to the editor's current stage tree, which is the layout in layout mode and
    // the live scene in DAW tracks mode.
    juce::ValueTree row (int index) { return editor->stageTree.getChild (index); }

    void setParameter (int index, float value) { processor.setParameterByIndex (index, value); }
    float parameter (int index) const { return processor.getRawParameter (index); }

    VelmoraProcessor processor;
    std::unique_ptr<VelmoraEditor> editor;
};

//==============================================================================
// Mouse and keys as the framework delivers them to the editor's own surface.
inline juce::MouseEvent mouseAt (VelmoraEditor& editor, juce::Point<float> designPoint, juce::ModifierKeys mods = {},
                                 int clicks = 1)
{
    // Tests give points in 1440 x 900 design space, and multiplying by uiScale turns them into
    // window pixels. A point therefore hits the same control at any window size: (100, 50) at
    // scale 0.7 lands at (70, 35).
    const auto position = designPoint * editor.uiScale;
    const auto now = juce::Time::getCurrentTime();
    // The editor is both the event component and the originating component. The mouse-down
    // position and time are this event's own, so each event stands alone and carries no earlier
    // press.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &editor, &editor, now, position, now, clicks, false);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys middleButton { juce::ModifierKeys::middleButtonModifier };
inline const juce::ModifierKeys shiftLeftButton { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };

// A press, drags through the given points and a release.
inline void dragMouse (VelmoraEditor& editor, juce::ModifierKeys buttons, std::vector<juce::Point<float>> path)
{
    // path must hold at least one point, because front and back are read unchecked. A single point
    // gives a press and a release with no drag.
    editor.mouseDown (mouseAt (editor, path.front(), buttons));
    for (size_t i = 1; i < path.size(); ++i)
        editor.mouseDrag (mouseAt (editor, path[i], buttons));
    // The release repeats the last point with the buttons cleared, as a real mouse-up reports no
    // button held.
    editor.mouseUp (mouseAt (editor, path.back(), buttons.withoutMouseButtons()));
}

// A plain vertical wheel step with no horizontal part, and not reversed, smooth or inertial, so
// the editor sees deltaY exactly as given.
inline juce::MouseWheelDetails wheel (float deltaY)
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

//==============================================================================
// Paints through the software renderer and records what was drawn, so tests
// can read texts, colours and shapes as a user sees them.
class DrawingRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    // A filled area in image coordinates and the single solid colour it was filled with.
    struct Shape
    {
        juce::Rectangle<float> bounds;
        juce::Colour colour;
    };

    struct Text
    {
        juce::String text; // without the spaces, which draw nothing
        juce::Rectangle<float> bounds; // from the first glyph's origin to the last one's, baseline at the bottom
        float fontHeight = 0.0f;
        juce::Colour colour;
    };

    explicit DrawingRecorder (juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    // The fill is remembered so that record and drawGlyph know the colour of what follows. The
    // base renderer still receives it, so pixels are painted normally.
    void setFill (const juce::FillType& fill) override
    {
        currentFill = fill;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    // Both fillRect overloads and fillPath record their bounds before painting, so a test can find
    // rectangles and path shapes by their colour.
    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        record (r.toFloat());
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        record (r);
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        // The bounds are taken after the transform, so they are in the image's coordinates.
        record (path.getBoundsTransformed (t));
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        const juce::Point<float> origin (t.getTranslationX(), t.getTranslationY());
        const auto character = characterOf (font, glyph);
        const float height = font.getHeight();
        const auto colour = currentFill.colour; // a colour fill keeps its opacity in its alpha

        // A new text starts at a new baseline, font, colour or after a wide gap.
        const bool continues = ! texts.empty() && texts.back().fontHeight == height && texts.back().colour == colour
                               && std::abs (texts.back().bounds.getBottom() - origin.y) < 0.01f
                               && origin.x >= texts.back().bounds.getRight() - 0.01f
                               && origin.x - lastGlyphX < 2.5f * height;
        // A glyph joins the last text only if all of these hold: same height and colour, baseline
        // within 0.01 px, not left of the text's end, and less than 2.5 font heights from the
        // previous glyph. At height 12, a glyph up to 30 px after the last one still joins. That
        // bridges the space in "SOURCE / 01", which draws nothing, and gives "SOURCE/01".
        if (continues)
        {
            texts.back().text << character;
            // The right edge moves to this glyph's origin, not to its far side, so a one-glyph
            // text has width zero.
            texts.back().bounds.setRight (origin.x);
        }
        else
        {
            // A new text starts zero wide, with its top one font height above the baseline.
            texts.push_back ({ juce::String::charToString (character), { origin.x, origin.y - height, 0.0f, height }, height, colour });
        }
        lastGlyphX = origin.x;
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    // Texts drawn, in order; spaces removed ("SOURCE / 01" reads "SOURCE/01").
    std::vector<Text> texts;
    std::vector<Shape> shapes;

    // Spaces are stripped from the query because recorded texts hold none. Returns the first match
    // in drawing order, or nullptr. The pointer is valid only until texts is changed.
    const Text* findText (const juce::String& withSpaces) const
    {
        const auto wanted = withSpaces.removeCharacters (" ");
        for (const auto& t : texts)
            if (t.text == wanted)
                return &t;
        return nullptr;
    }

    // Uses the same space stripping, so "A B" and "AB" count as the same text.
    int countText (const juce::String& withSpaces) const
    {
        const auto wanted = withSpaces.removeCharacters (" ");
        int n = 0;
        for (const auto& t : texts)
            n += t.text == wanted ? 1 : 0;
        return n;
    }

    // The comparison is exact and includes alpha, so a shape drawn at partial opacity does not
    // match the opaque colour. Shapes are returned as copies.
    std::vector<Shape> shapesOfColour (juce::Colour colour) const
    {
        std::vector<Shape> found;
        for (const auto& s : shapes)
            if (s.colour == colour)
                found.push_back (s);
        return found;
    }

private:
    void record (juce::Rectangle<float> bounds)
    {
        // Gradient and image fills are skipped, because a Shape holds just one colour.
        if (currentFill.isColour())
            shapes.push_back ({ bounds, currentFill.colour });
    }

    // The character a glyph of the font stands for (printable ASCII and the ellipsis).
    juce::juce_wchar characterOf (const juce::Font& font, int glyph)
    {
        // One table for each typeface name and style, filled the first time that face is seen. The
        // font's height is not part of the key.
        auto& table = glyphTables[font.getTypefaceName() + font.getTypefaceStyle()];
        if (table.empty())
        {
            // Each printable character is laid out on its own, so its glyph number maps back to
            // that character alone.
            for (juce::juce_wchar c = 33; c < 127; ++c)
                addGlyphs (font, juce::String::charToString (c), table);
            addGlyphs (font, juce::String::charToString ((juce::juce_wchar) 0x2026), table);
            addGlyphs (font, "...", table);
        }
        const auto found = table.find (glyph);
        // A glyph missing from the table reads as '?', so a text with other characters still
        // records, with the placeholder in place of each unknown one.
        return found != table.end() ? found->second : (juce::juce_wchar) '?';
    }

    static void addGlyphs (const juce::Font& font, const juce::String& text, std::map<int, juce::juce_wchar>& table)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (text, glyphs, offsets);
        // Stops at the shorter of the glyph and character lists, since a font may give a different
        // number of glyphs than characters. emplace keeps the first character already stored for a
        // glyph number.
        for (int i = 0; i < glyphs.size() && i < text.length(); ++i)
            table.emplace (glyphs[i], text[i]);
    }

    // lastGlyphX is the x origin of the most recent glyph, whichever text it went into.
    juce::FillType currentFill;
    float lastGlyphX = 0.0f;
    std::map<juce::String, std::map<int, juce::juce_wchar>> glyphTables;
};

// Everything the editor paints itself (not its child controls), at scale 1.
struct EditorPicture
{
    // The image is 1440 x 900 and starts cleared. Painting through the recorder fills pixels and
    // records shapes and texts in one pass. stageOnly paints just drawStage instead of the whole
    // editor.
    explicit EditorPicture (VelmoraEditor& editor, bool stageOnly = false)
        : image (juce::Image::ARGB, 1440, 900, true), recorder (image)
    {
        juce::Graphics g (recorder);
        if (stageOnly)
            editor.drawStage (g);
        else
            editor.paint (g);
    }

    // Coordinates are truncated to whole pixels, so 10.9 reads pixel 10.
    juce::Colour pixel (float x, float y) const { return image.getPixelAt ((int) x, (int) y); }

    juce::Image image;
    DrawingRecorder recorder;
};

// Every channel, alpha included, must be within the tolerance. With the default of 2, (100, 50, 0,
// 255) against (102, 49, 0, 255) passes, and against (103, 50, 0, 255) fails.
inline ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << " is not near " << expected.toString();
}

// Straight-line distance: (3, 4) is exactly 5 from (0, 0), so it passes at tolerance 5.
inline ::testing::AssertionResult pointsNear (juce::Point<float> actual, juce::Point<float> expected, float tolerance)
{
    if (actual.getDistanceFrom (expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not within " << tolerance
                                         << " of (" << expected.x << ", " << expected.y << ")";
}

} // namespace velmora::test
