// The editor's stage view as the 30 Hz timer repaints it: an idle repaint
// that reuses the cached picture, and repaints whose scene changed, which
// render again at 1.5 (idle) or 0.75 (while the user drags) of the stage size.

#include "editor/VelmoraEditor.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace
{
struct OpenEditor
{
    OpenEditor()
    {
        processor.parameters.state.setProperty ("liveView", false, nullptr);
        editor = std::make_unique<VelmoraEditor> (processor);
    }

    VelmoraProcessor processor;
    std::unique_ptr<VelmoraEditor> editor;
    juce::Image canvas { juce::Image::ARGB, 1440, 900, true };
};

void repaintUnchangedStage (benchmark::State& state)
{
    OpenEditor open;
    juce::Graphics g (open.canvas);
    open.editor->drawStage (g); // the first paint renders
    for (auto _ : state)
        open.editor->drawStage (g);
}

// Argument: 1 while a drag is in progress (reduced quality).
void repaintMovedStage (benchmark::State& state)
{
    OpenEditor open;
    open.editor->draggingSources = state.range (0) != 0;
    juce::Graphics g (open.canvas);
    float pan = 0.0f;
    for (auto _ : state)
    {
        open.editor->viewPan.x = (pan += 0.5f); // a new scene key every frame
        open.editor->drawStage (g);
    }
}

void paintWholeEditorUnchanged (benchmark::State& state)
{
    OpenEditor open;
    juce::Graphics g (open.canvas);
    open.editor->paint (g);
    for (auto _ : state)
        open.editor->paint (g);
}
} // namespace

BENCHMARK (repaintUnchangedStage)->Unit (benchmark::kMillisecond);
BENCHMARK (repaintMovedStage)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (paintWholeEditorUnchanged)->Unit (benchmark::kMillisecond);
