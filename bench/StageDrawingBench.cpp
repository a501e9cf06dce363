// The editor's stage view as the 30 Hz timer repaints it: an idle repaint
// that reuses the cached picture, and repaints whose scene changed, which
// render again at 1.5 (idle) or 0.75 (while the user drags) of the stage size.

#include "editor/PictureScaling.h"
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

// Argument: 1 while a drag is in progress (reduced quality). Argument 0 is
// the stage repaint after a change: render, hand-off and resampling onto the
// window at scale 1.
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

// Argument as above. A source moves between repaints (a drag, or a linked
// instance's automation) while the view stays, so each render starts from the
// venue as last drawn.
void repaintMovedSource (benchmark::State& state)
{
    OpenEditor open;
    open.editor->draggingSources = state.range (0) != 0;
    juce::Graphics g (open.canvas);
    auto row = open.editor->stageTree.getChild (0);
    for (auto _ : state)
    {
        row.setProperty ("x", (float) row.getProperty ("x") > 0.0f ? -0.5f : 0.5f, nullptr);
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
BENCHMARK (repaintMovedSource)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (paintWholeEditorUnchanged)->Unit (benchmark::kMillisecond);

namespace
{
// The picture resampled onto the stage's window pixels at scale 1, from a
// render at 1.5 (idle) or 0.75 (drag) of the stage size; second argument 1:
// by the framework's own rescale, which gives the same pixels.
void resampleStagePicture (benchmark::State& state)
{
    const float quality = (float) state.range (0) / 100.0f;
    juce::Image picture (juce::Image::ARGB, (int) (884 * quality), (int) (686 * quality), false);
    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint32) (0xff000000u | (uint32_t) (x * 2654435761u + y * 40503u))));
    }
    const bool framework = state.range (1) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (framework ? picture.rescaled (884, 686, juce::Graphics::highResamplingQuality)
                                            : rescalePicture (picture, 884, 686));
}
} // namespace

BENCHMARK (resampleStagePicture)->Args ({ 150, 0 })->Args ({ 75, 0 })->Args ({ 150, 1 })->Args ({ 75, 1 })->Unit (benchmark::kMillisecond);
