#pragma once

#include "editor/VelmoraEditor.h"
#include "engine/VelmoraProcessor.h"
#include "registry/InstanceRegistry.h"
#include "support/HostEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::test
{

// Which mode the editor opens in. "fromState" leaves "liveView" as the state has it.
enum class EditorMode
{
    layout,
    dawTracks,
    fromState
};

// One processor and the editor a host would open for it. The processor
// registers with the process-wide registry; both are gone after the test.
class EditorFixture
{
public:
    explicit EditorFixture (EditorMode mode = EditorMode::layout)
        : processor (std::make_unique<VelmoraProcessor>())
    {
        if (mode != EditorMode::fromState)
            state().setProperty ("liveView", mode == EditorMode::dawTracks, nullptr);
        openEditor();
    }

    ~EditorFixture()
    {
        closeEditor();
        processor.reset();
    }

    // As a host does it: the processor learns of the editor, and forgets it first on close.
    void openEditor()
    {
        closeEditor();
        editorPointer.reset (dynamic_cast<VelmoraEditor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editorPointer, nullptr);
    }

    void closeEditor()
    {
        if (editorPointer == nullptr)
            return;
        processor->editorBeingDeleted (editorPointer.get());
        editorPointer.reset();
    }

    VelmoraEditor& editor() { return *editorPointer; }
    VelmoraProcessor& proc() { return *processor; }

    juce::ValueTree state() { return processor->parameters.state; }
    juce::ValueTree layout() { return state().getChildWithName ("StageLayout"); }
    juce::ValueTree row (int index) { return editor().stageTree.getChild (index); }
    int rowCount() { return editor().stageTree.getNumChildren(); }

    float parameter (const char* id) { return processor->getRawParameter (findParameterIndex (id)); }
    void setParameter (const char* id, float value) { processor->setParameterByIndex (findParameterIndex (id), value); }

    // Layout mode: selects a row the way a click in the source list does.
    void selectRow (int index) { editor().sourceList.selectRow (index); }

    // One timer tick, as the framework would deliver it.
    void tick() { editor().timerCallback(); }

    std::unique_ptr<VelmoraProcessor> processor;

private:
    std::unique_ptr<VelmoraEditor> editorPointer;
};

// Takes every free registry slot with entries of a group no editor looks at,
// so that the next processor runs without a slot.
class FullRegistry
{
public:
    FullRegistry()
    {
        for (auto& value : values)
            value.store (0.0f);
        values[param::group].store (99.0f);
        for (size_t i = 0; i < pointers.size(); ++i)
            pointers[i] = &values[i];

        for (int i = 0;; ++i)
        {
            const auto id = "filler-" + std::to_string (i);
            if (InstanceRegistry::get().registerInstance (id, pointers, &peak, [] (int, float) {}, std::string()) < 0)
                break;
            ids.push_back (id);
        }
    }

    ~FullRegistry()
    {
        for (const auto& id : ids)
            InstanceRegistry::get().unregisterInstance (id);
    }

private:
    std::array<std::atomic<float>, kNumParameters> values;
    ParameterPointers pointers {};
    std::atomic<float> peak { 0.0f };
    std::vector<std::string> ids;
};

// Holds the left button down on `target` through the real mouse source, as a
// user pressing and holding does; `top` goes on the desktop for that time
// (BareXServer.cpp makes that work under Xvfb).
class HeldMouseButton
{
public:
    HeldMouseButton (juce::Component& topLevel, juce::Component& target, juce::Point<float> positionInTarget)
        : top (topLevel)
    {
        top.addToDesktop (0);
        top.setVisible (true);
        position = top.getLocalPoint (&target, positionInTarget);
        send (juce::ModifierKeys::leftButtonModifier);
    }

    ~HeldMouseButton()
    {
        send (0);
        top.removeFromDesktop();
    }

private:
    void send (int buttons)
    {
        if (auto* peer = top.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }

    juce::Component& top;
    juce::Point<float> position;
};

// Presses and releases the left button on `target` through the real mouse
// source, as a user's click does (focus changes, modal checks and all); `top`
// stays on the desktop for the object's life.
class DesktopClicks
{
public:
    explicit DesktopClicks (juce::Component& topLevel) : top (topLevel)
    {
        top.addToDesktop (0);
        top.setVisible (true);
    }

    ~DesktopClicks() { top.removeFromDesktop(); }

    void click (juce::Component& target, juce::Point<float> positionInTarget)
    {
        drag (target, { positionInTarget });
    }

    // Press at the first point, move through the others with the button held, release at the last.
    void drag (juce::Component& target, const std::vector<juce::Point<float>>& path)
    {
        for (const auto& point : path)
            send (top.getLocalPoint (&target, point), juce::ModifierKeys::leftButtonModifier);
        send (top.getLocalPoint (&target, path.back()), 0);
    }

private:
    void send (juce::Point<float> position, int buttons)
    {
        if (auto* peer = top.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }

    juce::Component& top;
};

// Counts the host change gestures of every parameter of the watched
// processors, and the most gestures of one parameter open at once.
class GestureSpy
{
public:
    explicit GestureSpy (std::initializer_list<juce::AudioProcessor*> processors)
    {
        for (auto* p : processors)
            watches.push_back (std::make_unique<Watch> (*p));
    }

    int begins (const juce::AudioProcessor& p, int index) const { return watchOf (p).begins[(size_t) index]; }
    int ends (const juce::AudioProcessor& p, int index) const { return watchOf (p).ends[(size_t) index]; }
    int deepest (const juce::AudioProcessor& p) const { return watchOf (p).deepest; }
    int totalBegins (const juce::AudioProcessor& p) const
    {
        const auto& counts = watchOf (p).begins;
        return std::accumulate (counts.begin(), counts.end(), 0);
    }

private:
    struct Watch : juce::AudioProcessorParameter::Listener
    {
        explicit Watch (juce::AudioProcessor& p) : processor (p)
        {
            for (auto* parameter : processor.getParameters())
                parameter->addListener (this);
        }

        ~Watch() override
        {
            for (auto* parameter : processor.getParameters())
                parameter->removeListener (this);
        }

        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int index, bool starting) override
        {
            const auto i = (size_t) index;
            if (starting)
            {
                ++begins[i];
                deepest = std::max (deepest, ++open[i]);
            }
            else
            {
                ++ends[i];
                --open[i];
            }
        }

        juce::AudioProcessor& processor;
        std::array<int, kNumParameters> begins {}, ends {}, open {};
        int deepest = 0;
    };

    const Watch& watchOf (const juce::AudioProcessor& p) const
    {
        for (const auto& w : watches)
            if (&w->processor == &p)
                return *w;
        throw std::logic_error ("processor not watched");
    }

    std::vector<std::unique_ptr<Watch>> watches;
};

inline void setOutput (VelmoraProcessor& p, const juce::AudioChannelSet& output)
{
    auto layout = p.getBusesLayout();
    layout.outputBuses.getReference (0) = output;
    ASSERT_TRUE (p.setBusesLayout (layout));
}

// The live-scene row that stands for processor p, or -1.
inline int rowOf (VelmoraEditor& editor, const VelmoraProcessor& p)
{
    for (int i = 0; i < editor.getNumRows(); ++i)
        if (editor.stageTree.getChild (i)["id"].toString() == p.getInstanceId())
            return i;
    return -1;
}

} // namespace velmora::test
