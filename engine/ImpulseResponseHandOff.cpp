// Imported responses change hands: read and queued on the message thread,
// taken over by the audio thread, one per block.
#include "VelmoraProcessor.h"

#include "ImpulseResponseLoader.h"
#include "StateText.h"

#include <chrono>
#include <thread>

namespace velmora
{

juce::String VelmoraProcessor::readImpulseResponse (const juce::File& file, ImpulseResponseData& response) const
{
    // The state records the path; one it cannot hold (a control character in a
    // file name) would not lead back to the file when the project is reopened.
    if (! isStorableText (file.getFullPathName(), kMaxPathLength))
        return "The IR file's path cannot be saved with the project; rename the file or its folder";

    return readImpulseResponseFile (file, sampleRate, response);
}

juce::String VelmoraProcessor::loadImpulseResponse (const juce::File& file, bool enableUseIR)
{
    if (! hasStereoOutput())
        return "Imported mono/stereo IR currently requires stereo output; use the algorithmic room for HOA/surround output";

    ImpulseResponseData response;
    if (auto error = readImpulseResponse (file, response); error.isNotEmpty())
        return error;

    const auto queued = irQueue.push (std::move (response.buffer), response.sampleRate, [&]
    {
        parameters.state.setProperty ("impulsePath", file.getFullPathName(), nullptr);
        if (enableUseIR)
            setParameterByIndex (param::useIR, 1.0f);
    });

    if (! queued)
        return "IR loading queue is busy";
    impulseResponseLoaded = true;
    return {};
}

void VelmoraProcessor::unloadImpulseResponse()
{
    irQueue.pushUnload();
    impulseResponseLoaded = false;
}

void VelmoraProcessor::takeQueuedImpulseResponse() noexcept
{
    const auto handOver = [this] (juce::AudioBuffer<float>&& buffer, double rate)
    {
        // Moved, not copied: the convolution frees it on its loader thread.
        convolution.loadImpulseResponse (std::move (buffer), rate,
                                         juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::no,
                                         juce::dsp::Convolution::Normalise::no);
        convolutionFed = true;
    };

    irQueue.takeOldest (
        [&] (IrSlot& slot)
        {
            const auto size = (int) lengthAtProcessingRate (slot.buffer.getNumSamples(), slot.sampleRate, sampleRate);

            // Offline, each response is waited for in turn and recognised by
            // the size the convolution reports for it: when the one in use has
            // that size too, the convolution first goes back to its
            // one-sample pass-through.
            if (isNonRealtime())
            {
                if (irAwaitedSize > 0)
                    awaitConvolutionSize (irAwaitedSize);
                if (size > 1 && size == convolution.getCurrentIRSize())
                {
                    handOver ({}, sampleRate);
                    awaitConvolutionSize (1);
                }
            }

            handOver (std::move (slot.buffer), slot.sampleRate);
            irLoaded = true;
            irAwaitedSize = size;
        },
        [&]
        {
            // The convolution makes a one-sample pass-through of an empty
            // buffer (no allocation here): the old response leaves it, so it
            // can never be heard again while a later one is being prepared.
            irLoaded = false;
            irAwaitedSize = 0;
            if (convolutionFed)
                handOver ({}, sampleRate);
        });
}

void VelmoraProcessor::awaitConvolutionSize (int size) noexcept
{
    // Long enough for the longest response on a loaded machine; a loader that
    // never delivers costs one such wait, not the whole render.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    for (;;)
    {
        if (convolution.getCurrentIRSize() == size)
            return;

        // A change-over still running keeps the next engine out: end it. A
        // block of no samples then takes a prepared engine over without
        // touching the signal, and a second reset skips its crossfade from
        // the engine before, so the response is heard in full at once.
        convolution.reset();
        float unused[2] {};
        float* channels[2] = { unused, unused + 1 };
        juce::dsp::AudioBlock<float> empty (channels, 2, 0);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (empty));
        if (convolution.getCurrentIRSize() == size)
        {
            convolution.reset();
            return;
        }

        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

} // namespace velmora
