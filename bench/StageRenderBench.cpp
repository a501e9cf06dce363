// One software render of the stage view at the editor's two render sizes:
// 0.75 of the 884 x 686 stage while the user drags, 1.5 when idle.
// The time per iteration is the time per frame.

#include "editor/stageview/SoftwareRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace velmora;

namespace
{
std::vector<StageItem> orchestra (int count)
{
    // A spread of sections across the stage, every artwork in turn, the microphone last.
    std::vector<StageItem> items;
    for (int i = 0; i < count; ++i)
    {
        StageItem item;
        item.x = -0.9f + 1.8f * (float) (i % 5) / 4.0f;
        item.depth = 0.15f + 0.2f * (float) (i / 5);
        item.artwork = i % 16;
        item.colour = 0xff000000u | (uint32_t) (0x3a6d8c + 0x101010 * i);
        item.selected = i == 0;
        item.showField = i % 3 == 0;
        items.push_back (item);
    }
    StageItem microphone;
    microphone.depth = 0.0f;
    microphone.height = 3.0f;
    microphone.artwork = kMainMicrophoneArtwork;
    items.push_back (microphone);
    return items;
}

// The editor's first stage: the twelve sections of the default layout (family
// colours, aimed at the microphone, the first row selected) and the microphone
// at its default place, 1.5 m high at the front edge.
std::vector<StageItem> defaultOrchestra()
{
    struct Row { float x, depth; int artwork; uint32_t colour; };
    const Row rows[] = {
        { -0.65f, 0.22f, 0, 0xffc8794e }, { -0.27f, 0.28f, 0, 0xffc8794e }, { 0.18f, 0.27f, 1, 0xffc8794e },
        { 0.61f, 0.22f, 2, 0xffc8794e },  { 0.76f, 0.49f, 3, 0xffc8794e },  { -0.34f, 0.54f, 4, 0xff409a87 },
        { 0.02f, 0.55f, 5, 0xff409a87 },  { 0.34f, 0.56f, 6, 0xff409a87 },  { -0.6f, 0.74f, 8, 0xff9973ad },
        { -0.05f, 0.76f, 9, 0xff9973ad }, { 0.46f, 0.76f, 10, 0xff9973ad }, { 0.0f, 0.94f, 11, 0xffbd9448 },
    };

    StageItem microphone;
    microphone.depth = -1.0f / 19.0f;
    microphone.height = 1.5f;
    microphone.artwork = kMainMicrophoneArtwork;

    std::vector<StageItem> items;
    for (const auto& row : rows)
    {
        StageItem item;
        item.x = row.x;
        item.depth = row.depth;
        item.artwork = row.artwork;
        item.colour = row.colour;
        item.yaw = std::atan2 (row.x * 7.56f, row.depth * 19.0f - 9.0f - (microphone.depth * 19.0f - 9.0f)) * 57.29578f;
        item.selected = item.assigned = items.empty();
        items.push_back (item);
    }
    items.push_back (microphone);
    return items;
}

// Arguments: quality in percent; with the second argument 1, a source moves
// between renders and each starts from the kept venue layer, as in a drag.
void renderDefaultOrchestra (benchmark::State& state)
{
    const auto q = (float) state.range (0) / 100.0f;
    StageCamera camera;
    camera.viewWidth = (int) (q * 884.0f);
    camera.viewHeight = (int) (q * 686.0f);
    auto items = defaultOrchestra();
    const bool keepVenue = state.range (1) != 0;
    VenueLayer layer;
    SceneBuffer buffer;

    for (auto _ : state)
    {
        if (keepVenue)
        {
            items[0].x = items[0].x > 0.0f ? -0.65f : 0.65f;
            renderScene (buffer, camera, items, 1, false, 1.0f, layer);
        }
        else
        {
            renderScene (buffer, camera, items, 1, false, 1.0f);
        }
        benchmark::DoNotOptimize (buffer.pixels.data());
        benchmark::ClobberMemory();
    }
}

// Arguments: quality in percent, venue preset, number of sources, top view.
void renderFrame (benchmark::State& state)
{
    const auto q = (float) state.range (0) / 100.0f;
    StageCamera camera;
    camera.viewWidth = (int) (q * 884.0f);
    camera.viewHeight = (int) (q * 686.0f);
    camera.topView = state.range (3) != 0;
    if (camera.topView)
        camera.yaw = 0.0f;

    const auto items = state.range (2) > 0 ? orchestra ((int) state.range (2)) : std::vector<StageItem> {};
    const auto preset = (int) state.range (1);
    SceneBuffer buffer;

    for (auto _ : state)
    {
        renderScene (buffer, camera, items, preset, true, 1.0f);
        benchmark::DoNotOptimize (buffer.pixels.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (renderDefaultOrchestra)
    ->ArgNames ({ "quality%", "keptVenue" })
    ->ArgsProduct ({ { 150, 75 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (renderFrame)
    ->ArgNames ({ "quality%", "venue", "sources", "top" })
    ->ArgsProduct ({ { 75, 150 }, { 1, 3 }, { 0, 20 }, { 0 } })
    ->Args ({ 150, 1, 0, 1 })
    ->Args ({ 75, 1, 0, 1 })
    ->Unit (benchmark::kMillisecond);
