/*
 * Draws the editor's face in design pixels scaled by uiScale, and keeps repaints to the parts that
 * changed. describeFaceTexts builds the texts that follow the rows and parameters. paint draws
 * those texts, and describeFace pairs them, with the stage parts, meter and source list, with the
 * areas they occupy. repaintChangedParts compares that description, index by index, with the one
 * it last requested and repaints only the areas whose place or content differ. selectedRowsChanged
 * commits pending edits, pans a source near the border back into view and refreshes the inspector.
 */
#include "editor/VelmoraEditor.h"
#include "editor/stageview/InstrumentArtwork.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{
// Two decimals, with halves rounded away from zero ("0.125" shows 0.13).
juce::String twoDecimals (double value)
{
    // Beyond the range of a 64-bit count of hundredths (a row from a file may
    // hold 1e300) there is nothing left to round.
    if (! std::isfinite (value) || std::abs (value) >= 9.0e16)
        return juce::String (value, 2);

    // llround rounds halves away from zero: 0.125 gives 12.5 hundredths, then 13, shown as 0.13.
    // The 9.0e16 bound above keeps value * 100 within 9.0e18, inside the range of long long.
    const auto hundredths = (long long) std::llround (value * 100.0);
    // Sign and digits are split so that / and % work on a non-negative count; -105 hundredths
    // would otherwise give -1 and -5 and print "-1.-5". A value such as -0.004 rounds to 0
    // hundredths and shows 0.00 with no sign.
    const auto magnitude = hundredths < 0 ? -hundredths : hundredths;
    return (hundredths < 0 ? "-" : "") + juce::String (magnitude / 100) + "."
           + juce::String (magnitude % 100).paddedLeft ('0', 2);
}

// Row numbers are shown with at least two digits: 01, 10, 100.
juce::String rowNumber (int row)
{
    // row is counted from zero: row 0 shows 01 and row 99 shows 100.
    return juce::String (row + 1).paddedLeft ('0', 2);
}

void drawBoxedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                    juce::Justification justification = juce::Justification::centredLeft)
{
    g.drawText (text, box, justification, true);
}

void drawBoxedText (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h,
                    juce::Justification justification = juce::Justification::centredLeft)
{
    drawBoxedText (g, text, { x, y, w, h }, justification);
}

// Where the parts that change from outside the editor lie (design pixels).
const juce::Rectangle<float> sourceHeaderBox { 1151.0f, 94.0f, 260.0f, 20.0f };
const juce::Rectangle<float> artworkIconBox { 1138.0f, 132.0f, 46.0f, 48.0f };
const juce::Rectangle<float> coordinatesBox { 1140.0f, 730.0f, 280.0f, 20.0f };
const juce::Rectangle<float> roleBox { 1140.0f, 752.0f, 280.0f, 18.0f };
const juce::Rectangle<float> audioLineBox { 16.0f, 861.0f, 300.0f, 24.0f };
const juce::Rectangle<float> linkLineBox { 1140.0f, 861.0f, 200.0f, 24.0f };
// paint draws into these same boxes and describeFace reports them as repaint areas, so moving a
// box here moves both.
const juce::Rectangle<float> meterBox { 1340.0f, 870.0f, 80.0f, 5.0f };

// The output meter's bar: its length in design pixels and whether it clips.
struct MeterBar
{
    float length;
    bool clipping;
};

MeterBar meterBar (float peak)
{
    // The peak is clamped to 0..1 of the box width: 0.5 gives 40 of 80 pixels, and 1.3 gives the
    // full 80 and counts as clipping. A NaN peak comes out of both clamps as NaN and is not
    // clipping.
    return { std::min (std::max (peak, 0.0f), 1.0f) * meterBox.getWidth(), peak > 1.0f };
}
} // namespace

// The texts of the face that follow the rows and parameters.
struct VelmoraEditor::FaceTexts
{
    juce::String sourceHeader, coordinates, role, audioLine, linkLine;
    int artwork;
    juce::Colour artworkColour;
};

VelmoraEditor::FaceTexts VelmoraEditor::describeFaceTexts() const
{
    const auto selected = stageTree.getChild (selectedRow);
    // A negative index means no row is assigned, and the audio line then names Unassigned.
    const int ownRow = findAssignedIndex();

    auto ownName = ownRow >= 0 ? stageTree.getChild (ownRow).getProperty ("name").toString() : juce::String();
    if (ownName.isEmpty())
        ownName = "Unassigned";

    FaceTexts texts;
    texts.sourceHeader = "SOURCE / " + rowNumber (selectedRow);
    // When selectedRow names no child, the invalid tree yields the defaults, and the line reads X
    // 0.00    DEPTH  0.00.
    texts.coordinates = "X  " + twoDecimals ((double) selected.getProperty ("x", 0.0))
                      + "    DEPTH  " + twoDecimals ((double) selected.getProperty ("depth", 0.0));
    // DAW mode wins over the assignment; in layout mode only the assigned row is called an audio
    // source.
    texts.role = liveView                 ? "Linked DAW audio source"
                 : selectedRow == ownRow  ? "Assigned audio source"
                                          : "Layout symbol / no audio";
    texts.audioLine = "AUDIO  /  " + ownName;
    texts.linkLine = liveView ? "LINKED  /  GROUP " + juce::String ((int) processor.getRawParameter (param::group))
                              : juce::String ("LAYOUT SYMBOLS");
    texts.artwork = effectiveArtwork ((int) selected.getProperty ("artwork", -1), selected.getProperty ("name").toString());
    texts.artworkColour = instrumentColour (selected);
    return texts;
}

std::vector<VelmoraEditor::FacePart> VelmoraEditor::describeFace()
{
    std::vector<FacePart> parts;
    // Parts are compared by index, so the stage parts come first and each later part keeps its
    // place; a change in the number of stage parts shifts every later index and makes those parts
    // repaint too.
    describeStageParts (parts);

    const auto texts = describeFaceTexts();
    parts.push_back ({ sourceHeaderBox, texts.sourceHeader });
    parts.push_back ({ artworkIconBox, juce::String (texts.artwork) + " " + texts.artworkColour.toString() });
    parts.push_back ({ coordinatesBox, texts.coordinates });
    parts.push_back ({ roleBox, texts.role });
    parts.push_back ({ audioLineBox, texts.audioLine });
    parts.push_back ({ linkLineBox, texts.linkLine });

    const auto bar = meterBar (processor.getOutputPeak());
    parts.push_back ({ meterBox, juce::String (bar.length) + (bar.clipping ? " clips" : "") });

    // The source list's rows: names, colours and the own-row dot.
    juce::String rows (findAssignedIndex());
    for (const auto& row : stageTree)
        rows << "\n" << row.getProperty ("name").toString() << " " << instrumentColour (row).toString();
    parts.push_back ({ sourceList.getBounds().toFloat(), rows });

    return parts;
}

void VelmoraEditor::repaintChangedParts()
{
    auto face = describeFace();
    // Running to the longer of the two lists also repaints parts that appeared or disappeared
    // since the last request.
    for (size_t i = 0; i < std::max (face.size(), requestedFace.size()); ++i)
    {
        const auto* now = i < face.size() ? &face[i] : nullptr;
        const auto* before = i < requestedFace.size() ? &requestedFace[i] : nullptr;
        if (now != nullptr && before != nullptr && now->area == before->area && now->content == before->content)
            continue;

        if (now != nullptr)
            repaintDesignArea (now->area);
        // An unchanged area is already covered by the repaint above, so only a moved or vanished
        // part adds its old area.
        if (before != nullptr && (now == nullptr || before->area != now->area))
            repaintDesignArea (before->area); // what was drawn there before goes too
    }
    requestedFace = std::move (face);
}

void VelmoraEditor::repaintDesignArea (juce::Rectangle<float> area)
{
    // A pixel more on every side for antialiased edges.
    repaint ((area * uiScale).getSmallestIntegerContainer().expanded (1));
}

void VelmoraEditor::paint (juce::Graphics& g)
{
    // These are the same texts describeFace reports, so what is drawn matches what
    // repaintChangedParts compared.
    const auto texts = describeFaceTexts();

    g.addTransform (juce::AffineTransform::scale (uiScale));
    g.setFont (juce::Font (23.0f));

    {
        // Inside the stage its own opaque background covers this fill; at window
        // scale 1 it is left out there, which spares a stage repaint one fill.
        juce::Graphics::ScopedSaveState outsideStage (g);
        // The 2-pixel border of the stage stays in this fill; only the interior is excluded.
        if (uiScale == 1.0f)
            g.excludeClipRegion (stageRect.reduced (2.0f).toNearestInt());
        g.fillAll (juce::Colour (0xffe7e6d7));
    }

    g.setColour (juce::Colour (0xff164c4d));
    // The bands are the header 0 to 54, the subheader 54 to 81, and the left column 0 to 224 and
    // inspector 1126 to 1440, both running from 81 down to the footer at 852.
    g.fillRect (0.0f, 0.0f, 1440.0f, 54.0f);
    g.setColour (juce::Colour (0xfff2ead7));
    g.fillRect (0.0f, 54.0f, 1440.0f, 27.0f);
    g.setColour (juce::Colour (0xff1c5552));
    g.fillRect (0.0f, 81.0f, 224.0f, 771.0f);
    g.setColour (juce::Colour (0xfff2efdf));
    g.fillRect (1126.0f, 81.0f, 314.0f, 771.0f);

    g.setColour (juce::Colour (0xffb8c9b7));
    g.drawVerticalLine (224, 81.0f, 852.0f);
    g.drawVerticalLine (1126, 81.0f, 852.0f);

    // Logo: three concentric arcs opening downwards.
    juce::Path logo;
    // Each arc spans 2.3 radians centred on twelve o'clock; the true starts it as a new subpath,
    // so the three arcs are not joined.
    for (const float radius : { 8.0f, 12.0f, 16.0f })
        logo.addCentredArc (25.0f, 28.0f, radius, radius, 0.0f, -1.15f, 1.15f, true);
    g.setColour (accentColour);
    g.strokePath (logo, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (0xfffbf0d7));
    g.setFont (23.0f);
    drawBoxedText (g, "VELMORA", 48.0f, 8.0f, 120.0f, 33.0f);
    g.setColour (juce::Colour (0xffa9d0bb));
    g.setFont (9.0f);
    drawBoxedText (g, "TOLVANE", 173.0f, 12.0f, 60.0f, 26.0f);

    g.setColour (accentColour);
    g.fillRect (232.0f, 54.0f, 188.0f, 2.0f);
    g.setColour (tealColour);
    g.setFont (11.0f);
    drawBoxedText (g, "SPATIAL ATELIER", 248.0f, 56.0f, 250.0f, 22.0f);
    g.setColour (mutedColour);
    drawBoxedText (g, "ORCHESTRA", 16.0f, 58.0f, 180.0f, 20.0f);

    g.setColour (accentColour);
    g.fillRect (1140.0f, 95.0f, 3.0f, 17.0f);
    g.setColour (tealColour);
    drawBoxedText (g, texts.sourceHeader, sourceHeaderBox);

    g.setColour (juce::Colour (0xffccdfce));
    g.setFont (9.0f);
    drawBoxedText (g, "STAGE COLLECTION  /  01", 16.0f, 754.0f, 190.0f, 18.0f);

    g.setColour (juce::Colour (0xffd2d9c8));
    g.drawLine (1140.0f, 321.0f, 1420.0f, 321.0f, 0.8f);
    g.setColour (accentColour);
    drawBoxedText (g, "SOUND & PERSPECTIVE", 1140.0f, 309.0f, 260.0f, 16.0f);

    // Six alternating panels on a 57-pixel pitch, 55 high with 2-pixel gaps, run from 384 to 724,
    // above coordinatesBox at 730.
    for (int k = 0; k < 6; ++k)
    {
        g.setColour (juce::Colour (k % 2 == 0 ? 0xfffaf5e8 : 0xffebe9d9));
        g.fillRoundedRectangle (1134.0f, 384.0f + 57.0f * (float) k, 292.0f, 55.0f, 5.0f);
    }

    drawInstrumentArtwork (g, texts.artwork, artworkIconBox, texts.artworkColour);

    g.setColour (juce::Colour (0xff171b1e));
    g.fillRect (stageRect);
    // A repaint of the meter or a text alone leaves the stage as it is.
    if (g.clipRegionIntersects (stageRect.getSmallestIntegerContainer()))
        drawStage (g);

    g.setColour (mutedColour);
    g.setFont (10.0f);
    drawBoxedText (g, texts.coordinates, coordinatesBox);
    drawBoxedText (g, texts.role, roleBox);

    g.setColour (juce::Colour (0xff164c4d));
    g.fillRect (0.0f, 852.0f, 1440.0f, 48.0f);

    g.setColour (accentColour);
    g.setFont (11.0f);
    drawBoxedText (g, texts.audioLine, audioLineBox);

    g.setColour (juce::Colour (0xffbed6c5));
    g.setFont (10.0f);
    drawBoxedText (g, "Drag: move   Right drag: orbit   Middle drag: pan   Wheel: zoom", 340.0f, 861.0f, 680.0f, 24.0f);
    drawBoxedText (g, texts.linkLine, linkLineBox);

    // Output meter: this instance's last block peak, orangered once it clips.
    const auto bar = meterBar (processor.getOutputPeak());
    g.setColour (juce::Colour (0xff38746b));
    g.fillRect (meterBox);
    if (bar.length > 0.0f) // also refuses a NaN peak
    {
        g.setColour (bar.clipping ? juce::Colours::orangered : accentColour);
        g.fillRect (meterBox.withWidth (bar.length));
    }
}

void VelmoraEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto tree = stageTree.getChild (row);
    const auto colour = instrumentColour (tree);
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (juce::Colour (rowIsSelected ? 0xfff5ecd8 : 0xff23605c));
    g.fillRoundedRectangle (6.0f, 2.0f, w - 12.0f, h - 4.0f, 5.0f);

    g.setColour (colour);
    g.fillRoundedRectangle (6.0f, 7.0f, 3.0f, h - 14.0f, 1.0f);
    g.setColour (colour.withAlpha (0.18f));
    g.fillRoundedRectangle (14.0f, 7.0f, 22.0f, 21.0f, 4.0f);

    g.setColour (juce::Colour (rowIsSelected ? 0xff345d52 : 0xffd9e9d9));
    g.setFont (juce::Font (9.0f));
    drawBoxedText (g, rowNumber (row), 14.0f, 0.0f, 22.0f, h, juce::Justification::centred);

    g.setColour (juce::Colour (rowIsSelected ? 0xff204e4e : 0xfff1efdc));
    g.setFont (12.0f);
    // The name box ends 21 pixels from the right edge, clear of the own-row dot at w - 17.
    drawBoxedText (g, tree.getProperty ("name").toString(), 43.0f, 0.0f, w - 64.0f, h);

    if (row == findAssignedIndex())
    {
        g.setColour (rowIsSelected ? juce::Colour (0xff267b72) : accentColour);
        g.fillEllipse (w - 17.0f, 14.0f, 5.0f, 5.0f);
    }
}

void VelmoraEditor::selectedRowsChanged (int lastRowSelected)
{
    // A cleared selection (-1) or a stale index leaves selectedRow and the view as they were.
    if (lastRowSelected < 0 || lastRowSelected >= stageTree.getNumChildren())
        return;

    // Edits are committed while selectedRow still names the old row, and only when the row really
    // changes.
    if (lastRowSelected != selectedRow)
        commitPendingEdits();
    selectedRow = lastRowSelected;

    // Keep the source in view: one near or beyond the border is brought to the centre.
    const auto p = instrumentScreenPosition (selectedRow);
    const float left = stageRect.getX() + 30.0f;
    const float top = stageRect.getY() + 30.0f;
    const float innerWidth = std::max (stageRect.getWidth() - 60.0f, 0.0f);
    const float innerHeight = std::max (stageRect.getHeight() - 60.0f, 0.0f);
    // Inside means within the stage less a 30-pixel border: for a stage 400 wide starting at x
    // 100, x from 130 up to but not including 470 counts as inside.
    const bool inside = left <= p.x && p.x < left + innerWidth && top <= p.y && p.y < top + innerHeight;
    const bool placeable = std::isfinite (p.x) && std::isfinite (p.y); // a row read from a file may hold "nan"
    // viewPan shifts by the offset from the source to the stage centre; a NaN position is left
    // alone, since it would make the pan NaN.
    if (! inside && placeable)
        viewPan += stageRect.getCentre() - p;

    // In DAW mode the live scene keeps the selection by instance id instead.
    if (! liveView)
        stageTree.setProperty ("selected", selectedRow, nullptr);

    refreshInspector();
}

} // namespace velmora
