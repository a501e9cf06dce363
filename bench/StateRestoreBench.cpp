// Restoring a state from a host: the largest text the reader accepts, and
// 4 MiB texts it refuses, at the element bound and at the very last byte.
#include "engine/StateBlob.h"
#include "engine/UntrustedXml.h"
#include "engine/VelmoraProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using velmora::VelmoraProcessor;

std::string repeat (const std::string& piece, size_t times)
{
    std::string out;
    out.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A state as the product saves it, with a full layout, then as many elements
// and bytes the product does not use as the reader takes.
std::string largestAcceptedText()
{
    VelmoraProcessor source;
    juce::ValueTree layout ("StageLayout");
    for (int i = 0; i < velmora::kMaxLayoutRows; ++i)
        layout.appendChild (juce::ValueTree ("Instrument", { { "id", juce::Uuid().toString() }, { "name", "Violins" },
                                                             { "x", 0.25 }, { "depth", 0.5 }, { "family", 0 } }),
                            nullptr);
    source.parameters.state.appendChild (layout, nullptr);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    auto text = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize())->toString().toStdString();

    const auto closing = text.rfind ("</VelmoraState>");
    const auto spare = (size_t) velmora::kMaxXmlElements - 1 - 38 - 1 - (size_t) velmora::kMaxLayoutRows;
    const auto room = velmora::kMaxXmlBytes - text.size() - 64;
    const auto each = room / spare;
    const std::string element = "<Other a=\"" + std::string (each - 14, 'x') + "\"/>";
    text.insert (closing, repeat (element, spare));
    return text;
}

// 60 levels with about a million empty elements at the bottom.
std::string widthUnderDepthText()
{
    return "<VelmoraState>" + repeat ("<a>", 59) + repeat ("<b/>", 1040000) + repeat ("</a>", 59) + "</VelmoraState>";
}

// A name of almost 4 MiB whose last character XML cannot carry.
std::string lastByteRefusedText()
{
    return "<VelmoraState trackName=\"" + std::string (velmora::kMaxXmlBytes - 64, 'n') + "&#4;\"/>";
}

void restore (benchmark::State& state, const std::string& text, bool accepted)
{
    const auto blob = velmora::wrapStateText (text.data(), text.size());
    VelmoraProcessor processor;
    if (processor.restoreState (blob.getData(), (int) blob.getSize()) != accepted)
    {
        state.SkipWithError ("the text was not taken as expected");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (processor.restoreState (blob.getData(), (int) blob.getSize()));
    state.counters["text_bytes"] = (double) text.size();
}

void BM_RestoreLargestAcceptedState (benchmark::State& state) { restore (state, largestAcceptedText(), true); }
void BM_RestoreRefusedWidthUnderDepth (benchmark::State& state) { restore (state, widthUnderDepthText(), false); }
void BM_RestoreRefusedAtTheLastByte (benchmark::State& state) { restore (state, lastByteRefusedText(), false); }

BENCHMARK (BM_RestoreLargestAcceptedState)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RestoreRefusedWidthUnderDepth)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RestoreRefusedAtTheLastByte)->Unit (benchmark::kMillisecond);
} // namespace
