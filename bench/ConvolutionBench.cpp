// Cost of the framework's zero-latency convolution on a stereo imported
// response at 48 kHz, processed in the processor's 128-sample chunks.
// Reports the average share of one core and the worst single block against
// the 2.67 ms a 128-sample block lasts, for uniform partitions and for the
// non-uniform head/tail split. Blocks are timed in this thread's CPU time, so
// that other programs preempting it do not count as convolution work.

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include <time.h>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr double blockBudgetSeconds = blockSize / sampleRate;

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

juce::AudioBuffer<float> decayingNoise (int channels, int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, noise (random) * std::exp (-3.0f * (float) i / (float) length));
    return buffer;
}

std::unique_ptr<juce::dsp::Convolution> makeConvolution (int headSize)
{
    if (headSize == 0)
        return std::make_unique<juce::dsp::Convolution>();
    return std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { headSize });
}

// Arguments: response seconds, head size (0 = uniform partitions).
void convolutionBlocks (benchmark::State& state)
{
    const auto seconds = (int) state.range (0);
    const auto headSize = (int) state.range (1);
    const auto length = (int) (seconds * sampleRate);

    auto convolution = makeConvolution (headSize);
    convolution->prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    convolution->loadImpulseResponse (decayingNoise (2, length, 7u), sampleRate,
                                      juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no,
                                      juce::dsp::Convolution::Normalise::no);

    auto input = decayingNoise (2, blockSize, 11u);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::dsp::AudioBlock<float> audio (block);
    const auto processOne = [&]
    {
        block.makeCopyOf (input, true);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (audio));
    };

    // The response is prepared on the convolution's loader thread and
    // installed while processing; wait for it and for the change-over fade.
    while (convolution->getCurrentIRSize() != length)
    {
        processOne();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    for (int i = 0; i < 50; ++i)
        processOne();

    double worst = 0.0, total = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        const auto start = threadSeconds();
        processOne();
        const auto elapsed = threadSeconds() - start;
        benchmark::DoNotOptimize (block.getReadPointer (0));
        state.SetIterationTime (elapsed);
        worst = std::max (worst, elapsed);
        total += elapsed;
        ++blocks;
    }

    state.counters["core_share"] = total / (double) blocks / blockBudgetSeconds;
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["worst_share"] = worst / blockBudgetSeconds;
}

void arguments (benchmark::internal::Benchmark* b)
{
    for (int seconds : { 1, 5, 10, 20, 30 })
        for (int head : { 0, 1024, 2048, 4096 })
            b->Args ({ seconds, head });
}

// 2048 blocks = 5.5 s of audio: every head size completes many tail periods.
// Three runs each; the median damps what other programs on the machine add.
BENCHMARK (convolutionBlocks)->Apply (arguments)->ArgNames ({ "seconds", "head" })
    ->UseManualTime()->Iterations (2048)->Repetitions (3)->ReportAggregatesOnly (true)
    ->Unit (benchmark::kMicrosecond);

} // namespace

