#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <mutex>

namespace velmora
{

// One queued impulse response: the samples and the rate they were recorded at.
struct IrSlot
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 48000.0;
};

// Hands impulse responses from the message thread to the audio thread.
// Writers take turns on a mutex; the single reader takes no lock and only
// moves the buffer out, so it neither copies nor frees sample memory.
class ImpulseResponseQueue
{
public:
    static constexpr int capacity = 4; // one position always stays free

    ImpulseResponseQueue() = default;

    // Message thread. Queues the response and then runs whilePublished with
    // the writer lock still held. Returns false, leaving `buffer` with the
    // caller, when three responses already wait.
    template <typename Callback>
    bool push (juce::AudioBuffer<float>&& buffer, double sampleRate, Callback&& whilePublished)
    {
        const std::lock_guard<std::mutex> lock (irWriteMutex);

        int start1, size1, start2, size2;
        irFifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 == 0)
            return false;

        auto& slot = irSlots[(size_t) (size1 > 0 ? start1 : start2)];
        slot.buffer = std::move (buffer); // releases the slot's old, empty storage here
        slot.sampleRate = sampleRate;
        irFifo.finishedWrite (1);

        whilePublished();
        return true;
    }

    // Audio thread. Hands the oldest waiting slot to take, which must move the
    // buffer out, and frees the slot. Returns false when nothing waits.
    template <typename Callback>
    bool takeOldest (Callback&& take) noexcept
    {
        int start1, size1, start2, size2;
        irFifo.prepareToRead (1, start1, size1, start2, size2);
        if (size1 + size2 == 0)
            return false;

        take (irSlots[(size_t) (size1 > 0 ? start1 : start2)]);
        irFifo.finishedRead (1);
        return true;
    }

    int getNumWaiting() const noexcept { return irFifo.getNumReady(); }

private:
    std::array<IrSlot, capacity> irSlots;
    juce::AbstractFifo irFifo { capacity };
    std::mutex irWriteMutex;

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponseQueue)
};

} // namespace velmora
