// A small host for measuring what an open editor costs on the host's message
// thread: several instances in one scene group, the first one's editor open
// on the desktop in "DAW tracks" mode and, with --automate, the second
// instance's "x" automated at 30 Hz the way a host plays back automation.
// It runs for the given time and then prints how many times a second the
// stage picture changed. scripts/editor-cpu.sh reads its threads' CPU times.
//
//   velmora_editor_host [--instances N] [--automate] [--seconds S]
#include "editor/VelmoraEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using velmora::VelmoraEditor;
using velmora::VelmoraProcessor;

// Host automation: a slow sweep across the stage, one value every 33 ms.
// Hosts apply automation off the message thread, so this runs on a thread of
// its own; a message-thread timer would take turns with the editor's own
// timer in one batch, and the editor would see two changes at one tick and
// none at the next.
class Automation : public juce::HighResolutionTimer
{
public:
    explicit Automation (juce::AudioProcessorParameter& p) : parameter (p) { startTimer (33); }
    ~Automation() override { stopTimer(); }

    void hiResTimerCallback() override
    {
        // As the framework's VST3 wrapper applies a host's parameter change.
        phase += 0.05;
        parameter.setValueNotifyingHost ((float) (0.5 + 0.4 * std::sin (phase)));
    }

private:
    juce::AudioProcessorParameter& parameter;
    double phase = 0.0;
};

// Counts new stage pictures: every render makes a new image.
class StageUpdateCounter : public juce::Timer
{
public:
    explicit StageUpdateCounter (const VelmoraEditor& e) : editor (e) { startTimer (4); }

    void timerCallback() override
    {
        const auto* picture = editor.stageImage.getPixelData();
        if (picture != last)
        {
            last = picture;
            if (counting)
                ++updates;
        }
    }

    bool counting = false;
    int updates = 0;

private:
    const VelmoraEditor& editor;
    const juce::ImagePixelData* last = nullptr;
};

class StopAfter : public juce::Timer
{
public:
    explicit StopAfter (int milliseconds) { startTimer (milliseconds); }
    void timerCallback() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};
} // namespace

int main (int argc, char** argv)
{
    int instances = 4;
    bool automate = false;
    double seconds = 24.0;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--automate") == 0)
            automate = true;
        else if (std::strcmp (argv[i], "--instances") == 0 && i + 1 < argc)
            instances = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof (argv[++i]);
    }

    juce::ScopedJuceInitialiser_GUI gui;

    std::vector<std::unique_ptr<VelmoraProcessor>> processors;
    for (int i = 0; i < instances; ++i)
    {
        processors.push_back (std::make_unique<VelmoraProcessor>());
        processors.back()->parameters.state.setProperty ("liveView", true, nullptr);
    }

    std::unique_ptr<VelmoraEditor> editor (dynamic_cast<VelmoraEditor*> (processors.front()->createEditorIfNeeded()));
    juce::DocumentWindow window ("Velmora", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);

    std::unique_ptr<Automation> automation;
    if (automate && processors.size() > 1)
        automation = std::make_unique<Automation> (*processors[1]->getParameters()[velmora::param::x]);

    StageUpdateCounter counter (*editor);
    const double counted = std::max (seconds - 2.0, 1.0); // the first two seconds are the start-up
    juce::Timer::callAfterDelay (2000, [&counter] { counter.counting = true; });
    StopAfter stop ((int) (seconds * 1000.0));
    juce::MessageManager::getInstance()->runDispatchLoop();

    std::printf ("stage updates per second: %.1f\n", counter.updates / counted);
    std::fflush (stdout);

    automation.reset();
    window.clearContentComponent();
    processors.front()->editorBeingDeleted (editor.get());
    editor.reset();
    processors.clear();
    return 0;
}
