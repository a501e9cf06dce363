#include "editor/PictureScaling.h"
#include "editor/VelmoraEditor.h"
#include "editor/stageview/InstrumentArtwork.h"
#include "editor/stageview/SoftwareRenderer.h"
#include "editor/stageview/StageItem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{
constexpr float kIdleQuality = 1.5f;        // supersampled, scaled down
constexpr float kInteractiveQuality = 0.75f; // a quarter of the pixels while things move
constexpr size_t kQualityInKey = 6;
// How long the scene must stay unchanged before a stream of outside changes
// is drawn at full quality again.
constexpr double kStillMilliseconds = 150.0;
constexpr float kTagHeight = 19.0f;
constexpr float kTagStep = 21.0f;
constexpr int kMaxTagMoves = 4;
constexpr float kTagInset = 3.0f;
constexpr float kPeakRingWidth = 1.2f;
constexpr float kPlatePadding = 5.0f;
const juce::Colour kPlateColour { 0xe0171b1e }; // the stage background, nearly opaque

// Mean brightness (0..1) of the rendered picture under an area of the stage
// (design pixels); 0 where the picture has nothing there.
float pictureBrightness (const juce::Image& picture, juce::Rectangle<float> stage, juce::Rectangle<float> area)
{
    if (! picture.isValid() || stage.isEmpty())
        return 0.0f;

    const auto pixels = area.translated (-stage.getX(), -stage.getY())
                            .transformedBy (juce::AffineTransform::scale ((float) picture.getWidth() / stage.getWidth(),
                                                                          (float) picture.getHeight() / stage.getHeight()))
                            .getSmallestIntegerContainer()
                            .getIntersection (picture.getBounds());
    if (pixels.isEmpty())
        return 0.0f;

    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    float sum = 0.0f;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            sum += data.getPixelColour (x, y).getPerceivedBrightness();
    return sum / (float) (pixels.getWidth() * pixels.getHeight());
}

// Light on a dark model, dark on a light one.
juce::Colour ringFor (float brightnessBelow)
{
    return brightnessBelow < 0.5f ? juce::Colour (0xfffafcf8) : juce::Colour (0xff171b1e);
}

constexpr double kRadiansToDegrees = 180.0 / juce::MathConstants<double>::pi;

float flag (bool b) { return b ? 1.0f : 0.0f; }

// Height above the floor at which a source's name tag hangs, by artwork.
float tagAnchorHeight (int artwork)
{
    if (artwork == 3)                  return 3.3f;  // double bass
    if (artwork == 2 || artwork == 12) return 2.8f;  // cello, harp
    return 2.25f;
}

struct Microphone
{
    float micX, micY, micZ, micYaw, size;

    float worldX() const { return micX / size; }
    float worldZ() const { return (micY - 1.0f) * kStageDepth / (size * 25.0f - 6.0f) + kStageFrontZ; }
};

void appendItemKey (std::vector<float>& key, const StageItem& item)
{
    key.insert (key.end(), { item.x, item.depth, item.height, item.yaw, item.pitch, item.roll, item.width,
                             (float) item.artwork, (float) (item.colour & 0xffffffu),
                             flag (item.selected), flag (item.assigned), flag (item.showField) });
}

// A row's "x" or "depth"; one that is not a finite number (a row read from a
// file may hold "nan") takes the neutral place the renderer draws it at, so
// the scene key stays comparable and the picture is not rendered on every paint.
float placeValue (const juce::ValueTree& row, const char* id, float neutral)
{
    const auto value = (float) row.getProperty (id, (double) neutral);
    return std::isfinite (value) ? value : neutral;
}

bool keysDiffer (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (! (a[i] == b[i])) // a NaN always counts as a change
            return true;
    return false;
}

// The same scene whatever the render quality; bit for bit, so that a value
// that is not a number does not count as a new change on every tick.
bool sameScene (std::vector<float> a, std::vector<float> b)
{
    if (a.size() != b.size())
        return false;
    if (a.size() > kQualityInKey)
        a[kQualityInKey] = b[kQualityInKey] = 0.0f;
    return std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Alpha of a source's level dot; 0 draws none.
float peakDotAlpha (float peak)
{
    return peak > 0.001f ? juce::jlimit (0.1f, 0.9f, peak * 4.0f) : 0.0f;
}
} // namespace

VelmoraEditor::StageScene VelmoraEditor::describeStage() const
{
    StageScene scene;
    scene.camera = buildStageCamera();

    const Microphone mic { readSelectionValue ("micX"), readSelectionValue ("micY"), readSelectionValue ("micZ"),
                           readSelectionValue ("micYaw"), readSelectionValue ("size") };
    const float micWorldX = mic.worldX();
    const float micWorldZ = mic.worldZ();

    //==============================================================================
    // Items: the visible rows in list order, then the microphone.
    auto& items = scene.items;
    const int assigned = findAssignedIndex();
    const bool showField = fieldsToggle.getToggleState();

    for (int i = 0; i < stageTree.getNumChildren(); ++i)
    {
        const auto row = stageTree.getChild (i);
        if ((bool) row.getProperty ("hidden", false))
            continue;

        // In layout mode only the assigned symbol carries this instance's pose.
        const bool own = ! liveView && i == assigned;
        const auto value = [&] (const char* id, int index, float neutral)
        {
            if (liveView)
                return (float) row.getProperty (id, (double) neutral);
            return own ? processor.getRawParameter (index) : neutral;
        };

        StageItem item;
        item.x = placeValue (row, "x", item.x);
        item.depth = placeValue (row, "depth", item.depth);
        item.height = displayHeight (i) + 0.4f;
        item.pitch = value ("pitch", param::pitch, 0.0f);
        item.roll = value ("roll", param::roll, 0.0f);
        item.width = value ("width", param::width, 0.65f);
        item.artwork = effectiveArtwork ((int) row.getProperty ("artwork", -1), row.getProperty ("name").toString());
        item.colour = instrumentColour (row).getARGB();
        item.selected = i == selectedRow;
        item.assigned = i == assigned;
        item.showField = showField;

        item.yaw = value ("yaw", param::yaw, 0.0f);
        const bool autoAim = value ("autoaim", param::autoaim, 1.0f) > 0.5f;
        if (autoAim)
        {
            const float sx = item.x * kStageHalfWidth;
            const float sz = item.depth * kStageDepth + kStageFrontZ;
            item.yaw = (float) (std::atan2 (sx - micWorldX, sz - micWorldZ) * kRadiansToDegrees);
        }

        items.push_back (item);
        scene.itemRows.push_back (i);
    }

    StageItem micItem;
    micItem.x = mic.micX / (mic.size * kStageHalfWidth);
    micItem.depth = (mic.micY - 1.0f) / (mic.size * 25.0f - 6.0f);
    micItem.height = mic.micZ;
    micItem.yaw = mic.micYaw;
    micItem.pitch = 0.0f;
    micItem.roll = 0.0f;
    micItem.width = 0.65f;
    micItem.artwork = kMainMicrophoneArtwork;
    micItem.colour = accentColour.getARGB();
    micItem.selected = false;
    micItem.assigned = false;
    micItem.showField = false;
    items.push_back (micItem);

    //==============================================================================
    scene.venue = venueBox.getSelectedId();
    scene.showGrid = gridToggle.getToggleState();
    scene.roomSize = mic.size;

    const auto& camera = scene.camera;
    scene.key = { camera.yaw, camera.elevation, camera.distance, camera.panX, camera.panY,
                  flag (camera.topView), stageQuality(), (float) scene.venue, flag (scene.showGrid), mic.size };
    scene.key.reserve (scene.key.size() + items.size() * 12);
    for (const auto& item : items)
        appendItemKey (scene.key, item);

    return scene;
}

bool VelmoraEditor::stageGestureActive() const
{
    return draggingSources || draggingMicrophone || panning || orbiting;
}

float VelmoraEditor::stageQuality() const
{
    const bool settling = stageStreaming && clock() - stageChangedAt < kStillMilliseconds;
    return stageGestureActive() || settling ? kInteractiveQuality : kIdleQuality;
}

void VelmoraEditor::followStageChanges (const std::vector<float>& key)
{
    if (sameScene (key, seenStageKey))
        return;
    seenStageKey = key;

    // What the user changes here is painted at once; a change still unpainted
    // at a tick came from outside.
    if (stageGestureActive() || sameScene (key, sceneKey))
        return;

    const double now = clock();
    stageStreaming = now - stageChangedAt < kStillMilliseconds;
    stageChangedAt = now;
}

void VelmoraEditor::describeStageParts (std::vector<FacePart>& parts)
{
    auto scene = describeStage();
    followStageChanges (scene.key);
    scene.key[kQualityInKey] = stageQuality();

    // The picture with its name tags; everything else there follows the key.
    auto content = juce::String::toHexString (scene.key.data(), (int) (scene.key.size() * sizeof (float)), 0);
    for (const int row : scene.itemRows)
        content << "\n" << stageTree.getChild (row).getProperty ("name").toString();
    parts.push_back ({ stageRect, content });

    if (! liveView)
        return;

    for (size_t k = 0; k < scene.itemRows.size(); ++k)
    {
        const auto row = stageTree.getChild (scene.itemRows[k]);
        const float alpha = peakDotAlpha ((float) row.getProperty ("peak", 0.0));
        const auto colour = juce::Colour (scene.items[k].colour).withAlpha (alpha);
        const auto centre = instrumentScreenPosition (scene.itemRows[k]);
        if (! std::isfinite (centre.x) || ! std::isfinite (centre.y)) // no place of its own, so no dot
            continue;
        // The dot with its ring and the ring's smoothed edge.
        const juce::Rectangle<float> dot (centre.x - 3.0f, centre.y - 3.0f, 6.0f, 6.0f);
        parts.push_back ({ dot.expanded (kPeakRingWidth + 1.0f),
                           alpha > 0.0f ? colour.toString() : juce::String() });
    }
}

void VelmoraEditor::drawStage (juce::Graphics& g)
{
    const auto scene = describeStage();
    const auto& camera = scene.camera;
    const auto& items = scene.items;
    const auto& itemRows = scene.itemRows;
    auto key = scene.key;
    const float quality = key[kQualityInKey];

    //==============================================================================
    // Render only when something in the picture changed.
    if (keysDiffer (key, sceneKey) || ! stageImage.isValid())
    {
        auto renderCamera = camera;
        renderCamera.viewWidth = (int) (quality * stageRect.getWidth());
        renderCamera.viewHeight = (int) (quality * stageRect.getHeight());
        renderCamera.panX *= quality;
        renderCamera.panY *= quality;

        const int w = renderCamera.viewWidth;
        const int h = renderCamera.viewHeight;
        if (w > 0 && h > 0)
        {
            renderScene (sceneBuffer, renderCamera, items, scene.venue, scene.showGrid, scene.roomSize,
                         venueLayers[quality < 1.0f ? 1 : 0]);

            juce::Image image (juce::Image::ARGB, w, h, false);
            const bool complete = sceneBuffer.width == w && sceneBuffer.height == h
                               && sceneBuffer.pixels.size() >= (size_t) w * (size_t) h;
            {
                // Whole rows at once: an ARGB pixel is the renderer's word in memory,
                // and opaque pixels read the same premultiplied.
                juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
                if (complete && pixels.pixelFormat == juce::Image::ARGB && pixels.pixelStride == 4 && ! juce::ByteOrder::isBigEndian())
                    copyPixelRows (sceneBuffer, pixels.data, pixels.lineStride);
                else
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            pixels.setPixelColour (x, y, juce::Colour (complete ? sceneBuffer.pixels[(size_t) y * (size_t) w + (size_t) x]
                                                                                : 0xff171b1eu));
            }
            stageImage = image;
            stageImageOnWindow = {};
        }
        sceneKey = std::move (key);
    }

    //==============================================================================
    // The picture and its overlays, clipped to the stage.
    juce::Graphics::ScopedSaveState clipped (g);
    const auto roundEven = [] (float v) { return (int) std::nearbyint (v); };
    g.reduceClipRegion (roundEven (stageRect.getX()), roundEven (stageRect.getY()),
                        roundEven (stageRect.getWidth()), roundEven (stageRect.getHeight()));

    if (stageImage.isValid())
    {
        const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto onWindowWidth = juce::roundToInt (stageRect.getWidth() * pixelScale);
        const auto onWindowHeight = juce::roundToInt (stageRect.getHeight() * pixelScale);

        if (onWindowWidth > 0 && onWindowHeight > 0
            && (stageImageOnWindow.getWidth() != onWindowWidth || stageImageOnWindow.getHeight() != onWindowHeight))
            stageImageOnWindow = rescalePicture (stageImage, onWindowWidth, onWindowHeight);

        // Already at the window's pixel size: the draw is a copy, not a second resampling.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        if (stageImageOnWindow.isValid())
            g.drawImage (stageImageOnWindow, stageRect, juce::RectanglePlacement::stretchToFit);
    }

    // Name tags, pushed up past the ones already placed.
    const float innerLeft = stageRect.getX() + kTagInset;
    const float innerTop = stageRect.getY() + kTagInset;
    const float innerRight = innerLeft + std::max (stageRect.getWidth() - 2.0f * kTagInset, 0.0f);
    const float innerBottom = innerTop + std::max (stageRect.getHeight() - 2.0f * kTagInset, 0.0f);

    std::vector<juce::Rectangle<float>> placed;
    g.setFont (juce::Font (10.0f));
    for (size_t k = 0; k + 1 < items.size(); ++k)
    {
        const auto& item = items[k];
        const int rowIndex = itemRows[k];
        const auto row = stageTree.getChild (rowIndex);

        const Vec3 anchorWorld { item.x * kStageHalfWidth,
                                 tagAnchorHeight (item.artwork) + std::max (item.height - 1.2f, 0.0f),
                                 item.depth * kStageDepth + kStageFrontZ };
        const auto anchor = projectToScreen (camera, anchorWorld);
        const float anchorX = anchor.x + stageRect.getX();
        const float anchorY = anchor.y + stageRect.getY();
        const auto leaderEnd = instrumentScreenPosition (rowIndex);
        // A row without a finite place of its own keeps its model at the neutral
        // place but gets no tag: nothing on screen points at it.
        if (! std::isfinite (leaderEnd.x) || ! std::isfinite (leaderEnd.y))
            continue;

        const auto name = row.getProperty ("name").toString();
        const float tagWidth = juce::jlimit (64.0f, 148.0f, (float) name.length() * 5.6f + 18.0f);
        juce::Rectangle<float> tag (anchorX - tagWidth * 0.5f, anchorY - 18.0f, tagWidth, kTagHeight);

        if (! (tag.getX() >= innerLeft && tag.getY() >= innerTop && tag.getRight() <= innerRight && tag.getBottom() <= innerBottom))
            continue;

        for (int move = 0; move < kMaxTagMoves; ++move)
        {
            const bool overlaps = std::any_of (placed.begin(), placed.end(),
                                               [&] (const auto& other) { return tag.intersects (other); });
            if (! overlaps)
                break;
            tag.translate (0.0f, -kTagStep);
        }
        placed.push_back (tag);

        const juce::Colour colour (item.colour);
        g.setColour (colour.withAlpha (0.5f));
        g.drawLine ({ tag.getCentreX(), tag.getBottom(), leaderEnd.x, leaderEnd.y }, 0.6f);

        const auto fill = item.selected ? juce::Colour (0xff17635e) : colour.darker (0.5f);
        g.setColour (fill.withAlpha (0.96f));
        g.fillRoundedRectangle (tag, 3.0f);
        g.setColour (colour.withAlpha (item.selected ? 1.0f : 0.55f));
        g.drawRoundedRectangle (tag, 3.0f, item.selected ? 1.1f : 0.5f);

        g.setColour (juce::Colour (0xfffafcf8));
        g.drawText (name, tag, juce::Justification::centred, true);

        if (liveView)
        {
            const float alpha = peakDotAlpha ((float) row.getProperty ("peak", 0.0));
            if (alpha > 0.0f)
            {
                const juce::Rectangle<float> dot (leaderEnd.x - 3.0f, leaderEnd.y - 3.0f, 6.0f, 6.0f);
                g.setColour (colour.withAlpha (alpha));
                g.fillEllipse (dot);

                // The dot sits on the source's own model, often of its own colour.
                const auto ring = dot.expanded (kPeakRingWidth);
                g.setColour (ringFor (pictureBrightness (stageImage, stageRect, ring)));
                g.drawEllipse (dot.expanded (kPeakRingWidth * 0.5f), kPeakRingWidth);
            }
        }
    }

    // The main microphone array. Its label stands on light wood with the
    // stand drawn through it, so it gets a dark plate of its own.
    const auto m = microphoneScreenPosition();
    g.setColour (accentColour);
    g.drawEllipse (m.x - 7.0f, m.y - 7.0f, 14.0f, 14.0f, 1.0f);

    const juce::Font labelFont (9.0f);
    const juce::String label ("MAIN ARRAY");
    const juce::Rectangle<int> labelBox ((int) (m.x - 55.0f), (int) (m.y + 12.0f), 110, 16);
    const float plateWidth = std::min (labelFont.getStringWidthFloat (label) + 2.0f * kPlatePadding,
                                       (float) labelBox.getWidth());
    g.setColour (kPlateColour);
    g.fillRoundedRectangle (labelBox.toFloat().withSizeKeepingCentre (plateWidth, labelFont.getHeight() + 4.0f), 3.0f);

    g.setColour (accentColour);
    g.setFont (labelFont);
    g.drawText (label, labelBox, juce::Justification::centred, true);

    g.setColour (juce::Colour (0xffbac5c9));
    const juce::Rectangle<float> caption (stageRect.getX() + 14.0f, stageRect.getY() + 14.0f,
                                          std::max (stageRect.getWidth() - 28.0f, 0.0f),
                                          std::min (std::max (stageRect.getHeight() - 28.0f, 0.0f), 16.0f));
    g.drawText (camera.topView ? "TOP / ORTHOGRAPHIC" : "PERSPECTIVE / 3D VENUE", caption,
                juce::Justification::centredLeft, true);
}

} // namespace velmora
