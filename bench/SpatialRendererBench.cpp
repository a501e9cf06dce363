// Cost of one renderer instance at 48 kHz in the processor's 128-sample chunks.
// Counters: ns_per_sample, and core_percent = share of one core per instance
// (processing time per second of audio).

#include "engine/SpatialRenderer.h"
#include "tests/engine/ReferenceRenderer.h"

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cmath>
#include <random>
#include <vector>

using namespace velmora;

namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 128;

// The processor renders with denormals flushed; do the same here.
struct FlushDenormals
{
    FlushDenormals() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr (saved); }
    unsigned saved;
};

template <typename Renderer>
void renderScene (benchmark::State& state, bool hoa, bool gliding)
{
    FlushDenormals flush;
    Renderer renderer;
    renderer.prepare (rate);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> inL (chunk), inR (chunk), outL (chunk), outR (chunk), directL (chunk), directR (chunk);
    std::vector<std::vector<float>> scene (kHoaChannels, std::vector<float> (chunk));
    float* channels[kHoaChannels];
    for (int c = 0; c < kHoaChannels; ++c)
        channels[c] = scene[(size_t) c].data();

    const RenderParams defaults;
    long chunkIndex = 0;
    auto renderChunk = [&]
    {
        for (int i = 0; i < chunk; ++i)
        {
            inL[(size_t) i] = noise (random);
            inR[(size_t) i] = noise (random);
        }
        RenderParams params = defaults;
        if (gliding)
        {
            // A source that never stops moving: a new target every chunk.
            const float t = (float) chunkIndex * (float) chunk / (float) rate;
            params.x = 0.8f * std::sin (1.3f * t);
            params.depth = 0.5f + 0.4f * std::cos (0.7f * t);
        }
        ++chunkIndex;
        renderer.process (inL.data(), inR.data(), outL.data(), outR.data(), chunk, params,
                          hoa ? nullptr : directL.data(), hoa ? nullptr : directR.data(),
                          hoa ? channels : nullptr);
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (scene[0].data());
    };

    // Two seconds in: the glide from the start position has settled.
    for (int i = 0; i < (int) (2 * rate) / chunk; ++i)
        renderChunk();

    for (auto _ : state)
        renderChunk();

    using Counter = benchmark::Counter;
    state.counters["ns_per_sample"] = Counter ((double) chunk * 1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["core_percent"] = Counter ((double) chunk / rate / 100.0, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void stereoSettled (benchmark::State& state) { renderScene<SpatialRenderer> (state, false, false); }
void stereoGliding (benchmark::State& state) { renderScene<SpatialRenderer> (state, false, true); }
void hoaSettled (benchmark::State& state) { renderScene<SpatialRenderer> (state, true, false); }
void hoaGliding (benchmark::State& state) { renderScene<SpatialRenderer> (state, true, true); }

// The same algorithm evaluated in full on every sample, for comparison.
using Literal = velmora::testing::ReferenceRenderer;
void literalStereoSettled (benchmark::State& state) { renderScene<Literal> (state, false, false); }
void literalHoaSettled (benchmark::State& state) { renderScene<Literal> (state, true, false); }
} // namespace

BENCHMARK (stereoSettled)->Name ("SpatialRenderer/stereo/settled");
BENCHMARK (stereoGliding)->Name ("SpatialRenderer/stereo/gliding");
BENCHMARK (hoaSettled)->Name ("SpatialRenderer/hoa/settled");
BENCHMARK (hoaGliding)->Name ("SpatialRenderer/hoa/gliding");
BENCHMARK (literalStereoSettled)->Name ("LiteralRenderer/stereo/settled");
BENCHMARK (literalHoaSettled)->Name ("LiteralRenderer/hoa/settled");
