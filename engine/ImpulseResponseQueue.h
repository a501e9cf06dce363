#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace velmora
{

// One queued impulse response: the samples and the rate they were recorded at.
struct IrSlot
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 48000.0;
};

// Hands impulse responses from the message thread to the audio thread, and
// the word that the response in use is to go, in the order they were given.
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

        const auto index = (size_t) (size1 > 0 ? start1 : start2);
        auto& slot = irSlots[index];
        slot.buffer = std::move (buffer); // releases the slot's old, empty storage here
        slot.sampleRate = sampleRate;
        unloadsBefore[index] = unloadRequests.load (std::memory_order_relaxed);
        irFifo.finishedWrite (1);

        whilePublished();
        return true;
    }

    // Message thread. Asks for the response in use to go once the audio thread
    // has taken what waits now; responses queued later come after it. Never
    // fails: it takes no slot.
    void pushUnload()
    {
        const std::lock_guard<std::mutex> lock (irWriteMutex);
        unloadRequests.fetch_add (1, std::memory_order_release);
    }

    // Audio thread. Hands the oldest waiting slot to take, which must move the
    // buffer out, and frees the slot; calls unload first when an unload was
    // asked for before that slot was queued, or, when nothing waits, for an
    // unload asked for since the last one. Returns whether a slot was taken.
    template <typename Take, typename Unload>
    bool takeOldest (Take&& take, Unload&& unload) noexcept
    {
        // Read before the queue: a slot queued before the newest unload is
        // then visible below, and is taken before that unload is carried out.
        const auto requested = unloadRequests.load (std::memory_order_acquire);

        int start1, size1, start2, size2;
        irFifo.prepareToRead (1, start1, size1, start2, size2);
        if (size1 + size2 == 0)
        {
            if (requested != unloadsTaken)
            {
                unloadsTaken = requested;
                unload();
            }
            return false;
        }

        const auto index = (size_t) (size1 > 0 ? start1 : start2);
        if (unloadsBefore[index] != unloadsTaken)
        {
            unloadsTaken = unloadsBefore[index];
            unload();
        }
        take (irSlots[index]);
        irFifo.finishedRead (1);
        return true;
    }

    template <typename Take>
    bool takeOldest (Take&& take) noexcept
    {
        return takeOldest (std::forward<Take> (take), [] {});
    }

    int getNumWaiting() const noexcept { return irFifo.getNumReady(); }

private:
    std::array<IrSlot, capacity> irSlots;
    juce::AbstractFifo irFifo { capacity };
    std::mutex irWriteMutex;

    // Unloads asked for so far (message thread), when each slot was queued,
    // and how many the audio thread has carried out.
    std::atomic<std::uint32_t> unloadRequests { 0 };
    std::array<std::uint32_t, capacity> unloadsBefore {};
    std::uint32_t unloadsTaken = 0;

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponseQueue)
};

} // namespace velmora
