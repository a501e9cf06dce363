// What the editor's 30 Hz refresh costs on the message thread, without the
// paint it schedules: a DAW-mode tick rebuilds the live scene of the whole
// scene group, a layout-mode tick only compares the assigned symbol. The
// timer period is 33 ms.
#include "editor/VelmoraEditor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using velmora::VelmoraEditor;
using velmora::VelmoraProcessor;

struct OpenEditor
{
    explicit OpenEditor (bool dawTracks)
    {
        processor.parameters.state.setProperty ("liveView", dawTracks, nullptr);
        editor.reset (dynamic_cast<VelmoraEditor*> (processor.createEditorIfNeeded()));
    }

    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    VelmoraProcessor processor;
    std::unique_ptr<VelmoraEditor> editor;
};

void dawModeTick (benchmark::State& state)
{
    // Every instance of the group except the editor's own.
    std::vector<std::unique_ptr<VelmoraProcessor>> others;
    for (int i = 1; i < state.range (0); ++i)
        others.push_back (std::make_unique<VelmoraProcessor>());

    OpenEditor open (true);
    for (auto _ : state)
        open.editor->timerCallback();

    state.counters["rows"] = open.editor->getNumRows();
}

void layoutModeTick (benchmark::State& state)
{
    OpenEditor open (false);
    for (auto _ : state)
        open.editor->timerCallback();
}
} // namespace

BENCHMARK (dawModeTick)->Arg (1)->Arg (8)->Arg (32)->Unit (benchmark::kMicrosecond);
BENCHMARK (layoutModeTick)->Unit (benchmark::kMicrosecond);
