// The processor as a host drives it: processBlock at 48 kHz for the three
// kinds of output, with signal and with silence after signal.
// Counter core_percent = share of one core per instance.
#include "engine/VelmoraProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using velmora::VelmoraProcessor;
using CS = juce::AudioChannelSet;
constexpr double rate = 48000.0;

enum class Output { stereo, ambisonic, speakers916 };
enum class Input { signal, silence };

void processBlocks (benchmark::State& state, Output output, Input input)
{
    const int blockSize = (int) state.range (0);
    // Both larger layouts carry 16 output channels: third-order ambisonics has (3 + 1) squared,
    // and 9.1.6 has 9 + 1 + 6.
    const CS layout = output == Output::stereo ? CS::stereo()
                    : output == Output::ambisonic ? CS::ambisonic (3) : CS::create9point1point6();

    VelmoraProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (CS::stereo());
    buses.outputBuses.add (layout);
    // The layout is set before prepareToPlay, so preparation happens with the output bus chosen
    // here.
    processor.setBusesLayout (buses);
    processor.prepareToPlay (rate, blockSize);

    // One buffer carries both directions: the stereo input goes in channels 0 and 1, and
    // processBlock writes the output channels over it in place.
    juce::AudioBuffer<float> buffer (layout.size(), blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    auto fill = [&] (bool silent)
    {
        // Clearing first removes the last block's output, so only fresh noise on channels 0 and 1
        // is fed in, or nothing at all for silence.
        buffer.clear();
        if (! silent)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    };

    // Two seconds of signal first: the glides settle and the room fills.
    for (int i = 0; i < (int) (2 * rate) / blockSize; ++i)
    {
        // At 48 kHz this warm-up is 750 blocks of 128 samples, or 93 of 1024, since integer
        // division drops the remainder.
        fill (false);
        processor.processBlock (buffer, midi);
    }
    // Then ten seconds of silence, so the tail decays towards denormal range.
    if (input == Input::silence)
        for (int i = 0; i < (int) (10 * rate) / blockSize; ++i)
        {
            fill (true);
            processor.processBlock (buffer, midi);
        }

    for (auto _ : state)
    {
        // Making the input is kept out of the measured time.
        state.PauseTiming();
        fill (input == Input::silence);
        state.ResumeTiming();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    using Counter = benchmark::Counter;
    // The rate flag multiplies blockSize / rate / 100 by the iterations and divides by the elapsed
    // seconds; kInvert turns that over, giving the time per block as a percentage of the block's
    // own duration. A 128-sample block lasts 2.667 ms, so 26.7 µs per block reads as 1.
    state.counters["core_percent"] = Counter ((double) blockSize / rate / 100.0, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void stereoSignal (benchmark::State& s) { processBlocks (s, Output::stereo, Input::signal); }
void stereoSilence (benchmark::State& s) { processBlocks (s, Output::stereo, Input::silence); }
void ambisonicSignal (benchmark::State& s) { processBlocks (s, Output::ambisonic, Input::signal); }
void ambisonicSilence (benchmark::State& s) { processBlocks (s, Output::ambisonic, Input::silence); }
void speakersSignal (benchmark::State& s) { processBlocks (s, Output::speakers916, Input::signal); }
void speakersSilence (benchmark::State& s) { processBlocks (s, Output::speakers916, Input::silence); }
} // namespace

BENCHMARK (stereoSignal)->Name ("processBlock/stereo/signal")->Arg (128)->Arg (1024);
BENCHMARK (stereoSilence)->Name ("processBlock/stereo/silence")->Arg (128)->Arg (1024);
BENCHMARK (ambisonicSignal)->Name ("processBlock/hoa3/signal")->Arg (128)->Arg (1024);
BENCHMARK (ambisonicSilence)->Name ("processBlock/hoa3/silence")->Arg (128)->Arg (1024);
BENCHMARK (speakersSignal)->Name ("processBlock/9.1.6/signal")->Arg (128)->Arg (1024);
BENCHMARK (speakersSilence)->Name ("processBlock/9.1.6/silence")->Arg (128)->Arg (1024);
