// Imported responses change hands: read and queued on the message thread,
// taken over by the audio thread, one per block.
#include "VelmoraProcessor.h"

#include "ImpulseResponseLoader.h"

namespace velmora
{

juce::String VelmoraProcessor::loadImpulseResponse (const juce::File& file, bool enableUseIR)
{
    if (getTotalNumOutputChannels() != 2)
        return "Imported mono/stereo IR currently requires stereo output; use the algorithmic room for HOA/surround output";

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

void VelmoraProcessor::takeQueuedImpulseResponse() noexcept
{
    irQueue.takeOldest ([this] (IrSlot& slot)
    {
        // Moved, not copied: the convolution frees it on its loader thread.
        convolution.loadImpulseResponse (std::move (slot.buffer), slot.sampleRate,
                                         juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::no,
                                         juce::dsp::Convolution::Normalise::no);
        irLoaded = true;
    });
}

} // namespace velmora
