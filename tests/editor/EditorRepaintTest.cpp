#include "EditorFixture.h"
#include "EditorSurfaceFixture.h"
#include "ScreenPixels.h"

#include "registry/InstanceRegistry.h"

#include <functional>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{
// Every area the editor asks to have repainted, its children's included.
struct RepaintLog
{
    std::vector<juce::Rectangle<int>> areas;
    int whole = 0; // repaints of the entire editor
};

// Takes the place of the editor's cached image, which every repaint of the
// editor or of a child passes through, and writes the areas down.
class RepaintSpy : public juce::CachedComponentImage
{
public:
    explicit RepaintSpy (RepaintLog& l) : log (l) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++log.whole; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { log.areas.push_back (area); return false; }
    void releaseResources() override {}

private:
    RepaintLog& log;
};

// An editor as it sits in a window, with its repaints written down and a
// clock the test moves on by hand. A tick comes every 33 ms.
struct WatchedEditor : EditorHarness
{
    explicit WatchedEditor (bool dawTracks) : EditorHarness (dawTracks)
    {
        editor->setVisible (true);
        editor->setCachedComponentImage (new RepaintSpy (log));
        editor->clock = [this] { return now; };
    }

    ~WatchedEditor() { editor->setCachedComponentImage (nullptr); } // the log goes first

    void tick()
    {
        now += 33.0;
        editor->timerCallback();
    }

    // Ticks until nothing is left over from opening, then forgets the repaints.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            tick();
        paintStage();
        forget();
    }

    void paintStage() { EditorPicture picture (*editor, true); }
    void forget() { log = {}; }

    bool asked (juce::Rectangle<float> designArea) const
    {
        const auto area = designArea.getSmallestIntegerContainer();
        return log.whole > 0 || std::any_of (log.areas.begin(), log.areas.end(),
                                             [&] (const auto& a) { return a.intersects (area); });
    }

    RepaintLog log;
    double now = 1000.0;
};

// Bypassed, so the output is the input: each block's peak is the level played.
void prepareToPlay (VelmoraProcessor& p)
{
    p.setParameterByIndex (param::bypass, 1.0f);
    p.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    for (int block = 0; block < 300; ++block)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

void playBlock (VelmoraProcessor& p, float level)
{
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, 480);
    p.processBlock (buffer, midi);
}

const juce::Rectangle<float> meterArea { 1340.0f, 870.0f, 80.0f, 5.0f };

// Runs the message loop as the program's own would, with no input arriving,
// until the condition holds; false once the time is up.
bool runMessagesUntil (double seconds, const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    for (;;)
    {
        dispatchPendingMessages();
        if (done())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (10);
    }
}

// A window of the same program over the editor: a dialog, an alert.
struct CoveringWindow : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xffff00ff)); }
};
} // namespace

TEST (EditorRepaint, IdleEditorRequestsNoRepaint)
{
    for (const bool dawTracks : { false, true })
    {
        VelmoraProcessor remote;
        WatchedEditor e (dawTracks);
        e.settle();

        for (int i = 0; i < 60; ++i)
            e.tick();

        SCOPED_TRACE (dawTracks ? "DAW tracks" : "layout");
        EXPECT_EQ (e.log.whole, 0);
        EXPECT_TRUE (e.log.areas.empty()) << e.log.areas.size() << " areas, the first " << e.log.areas.front().toString();
    }
}

// With every track playing only the meter and the level dots change.
TEST (EditorRepaint, SignalRepaintsOnlyTheMeterAndTheLevelDots)
{
    for (const bool dawTracks : { false, true })
    {
        VelmoraProcessor remote;
        WatchedEditor e (dawTracks);
        prepareToPlay (e.processor);
        prepareToPlay (remote);
        e.settle();

        std::vector<juce::Rectangle<float>> allowed { meterArea };
        if (dawTracks)
            for (int row = 0; row < e->getNumRows(); ++row)
                allowed.push_back (juce::Rectangle<float> (6.0f, 6.0f) // the dot, with its 1.2 px ring and smoothed edge
                                       .withCentre (e->instrumentScreenPosition (row))
                                       .expanded (2.2f));

        int meterRepaints = 0;
        for (int i = 0; i < 30; ++i)
        {
            const float level = 0.1f + 0.02f * (float) i;
            playBlock (e.processor, level);
            playBlock (remote, level * 0.5f);
            e.forget();
            e.tick();
            meterRepaints += e.asked (meterArea) ? 1 : 0;

            SCOPED_TRACE (dawTracks ? "DAW tracks" : "layout");
            EXPECT_EQ (e.log.whole, 0);
            for (const auto& area : e.log.areas)
                EXPECT_TRUE (std::any_of (allowed.begin(), allowed.end(), [&] (const auto& a)
                                          { return a.expanded (2.0f).contains (area.toFloat()); }))
                    << area.toString();
        }
        EXPECT_EQ (meterRepaints, 30);
    }
}

TEST (EditorRepaint, RemoteRenameRepaintsTheSourceListAndTheTags)
{
    VelmoraProcessor remote;
    WatchedEditor e (true);
    e.settle();

    InstanceRegistry::get().setTrackNameAndColour (remote.getInstanceId().toStdString(), "Oboe 2", 0xff3080c0);
    e.tick();
    EXPECT_TRUE (e.asked (e->sourceList.getBounds().toFloat()));
    EXPECT_TRUE (e.asked (e->stageRect));
}

// Automation moves a source on every tick: after the first change the stage
// follows at the drag quality, and once the scene has been still for a
// moment it renders once more at full quality.
TEST (EditorRepaint, ChangesFromOutsideRenderAtDragQualityUntilTheSceneIsStill)
{
    struct Case { const char* mode; bool dawTracks; };
    for (const auto& c : { Case { "layout, own position", false }, Case { "DAW tracks, another track", true } })
    {
        SCOPED_TRACE (c.mode);
        VelmoraProcessor remote;
        WatchedEditor e (c.dawTracks);
        auto& automated = c.dawTracks ? remote : e.processor;
        e.settle();

        std::vector<int> widths;
        for (int i = 0; i < 8; ++i)
        {
            automated.setParameterByIndex (param::x, -0.4f + 0.05f * (float) i);
            e.forget();
            e.tick();
            EXPECT_TRUE (e.asked (e->stageRect)) << i;
            e.paintStage();
            widths.push_back (e->stageImage.getWidth());
        }
        EXPECT_EQ (widths, (std::vector<int> { 1326, 663, 663, 663, 663, 663, 663, 663 }));

        // Still for less than the still period: nothing to do.
        e.forget();
        for (int i = 0; i < 4; ++i)
            e.tick();
        EXPECT_FALSE (e.asked (e->stageRect));

        // Then one render at full quality, and quiet again.
        e.tick();
        EXPECT_TRUE (e.asked (e->stageRect));
        e.paintStage();
        EXPECT_EQ (e->stageImage.getWidth(), 1326);

        e.forget();
        for (int i = 0; i < 10; ++i)
            e.tick();
        EXPECT_FALSE (e.asked (e->stageRect));
    }
}

// What the user changes in this editor is painted at once and never counts
// as a stream of outside changes.
TEST (EditorRepaint, ChangesMadeHereRenderAtFullQuality)
{
    WatchedEditor e (false);
    e.settle();

    for (int row = 1; row < 6; ++row)
    {
        e->sourceList.selectRow (row);
        e.paintStage();
        e.tick();
        e.paintStage();
        EXPECT_EQ (e->stageImage.getWidth(), 1326) << row;
    }
}

// A window closed over the editor (a file dialog, an alert) leaves no trace:
// what it covered is painted again at once, though no input arrives to wake
// the program (the user's pointer rests where the dialog's button was).
TEST (EditorRepaint, WhatAClosedWindowCoveredIsPaintedAgainAtOnce)
{
    EditorHarness h;
    h->setTopLeftPosition (0, 0);
    h->addToDesktop (0);
    h->setVisible (true);

    // Over the stage, over the inspector, and over both and the source list.
    const juce::Rectangle<int> areas[] { { 400, 250, 300, 200 }, { 1150, 380, 250, 300 }, { 100, 100, 1200, 600 } };
    for (const auto& area : areas)
    {
        SCOPED_TRACE (area.toString());
        const auto onScreen = [&] { return readScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight()); };
        std::vector<std::uint32_t> editorPicture;
        {
            const auto snapshot = h->createComponentSnapshot (area);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    editorPicture.push_back (snapshot.getPixelAt (x, y).getARGB() & 0xffffff);
        }

        // As the editor paints itself; the resampled stage may round a few pixels otherwise.
        const auto showsEditor = [&]
        {
            const auto now = onScreen();
            if (now.size() != editorPicture.size())
                return false;
            size_t differing = 0;
            for (size_t i = 0; i < now.size(); ++i)
                for (int shift : { 0, 8, 16 })
                    if (std::abs ((int) ((now[i] >> shift) & 0xff) - (int) ((editorPicture[i] >> shift) & 0xff)) > 4)
                    {
                        ++differing;
                        break;
                    }
            return differing * 100 <= now.size();
        };
        ASSERT_TRUE (runMessagesUntil (10.0, showsEditor)) << "the editor never showed";

        {
            CoveringWindow cover;
            cover.setBounds (area.expanded (30));
            cover.addToDesktop (0);
            cover.setVisible (true);
            const std::vector<std::uint32_t> covered (editorPicture.size(), 0xff00ff);
            ASSERT_TRUE (runMessagesUntil (10.0, [&] { return onScreen() == covered; })) << "the covering window never showed";
        }

        EXPECT_TRUE (runMessagesUntil (2.0, showsEditor)) << "what the closed window covered was not painted again within 2 s";
    }
    h->removeFromDesktop();
}
