// Imported responses change hands: read and queued on the message thread,
// taken over by the audio thread, one per block.
#include "VelmoraProcessor.h"

#include "ImpulseResponseLoader.h"
#include "StateText.h"

namespace velmora
{

juce::String VelmoraProcessor::loadImpulseResponse (const juce::File& file, bool enableUseIR)
{
    if (getTotalNumOutputChannels() != 2)
        return "Imported mono/stereo IR currently requires stereo output; use the algorithmic room for HOA/surround output";

    // The state records the path; one it cannot hold (a control character in a
    // file name) would not lead back to the file when the project is reopened.
    if (! isStorableText (file.getFullPathName(), kMaxPathLength))
        return "The IR file's path cannot be saved with the project; rename the file or its folder";

    ImpulseResponseData response;
    if (auto error = readImpulseResponseFile (file, sampleRate, response); error.isNotEmpty())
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
            handOver (std::move (slot.buffer), slot.sampleRate);
            irLoaded = true;
        },
        [&]
        {
            // The convolution makes a one-sample pass-through of an empty
            // buffer (no allocation here): the old response leaves it, so it
            // can never be heard again while a later one is being prepared.
            irLoaded = false;
            if (convolutionFed)
                handOver ({}, sampleRate);
        });
}

} // namespace velmora
