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
        slot.buffer = std::move (buffer); // releases the slot's old storage here
        slot.sampleRate = sampleRate;
        unloadsBefore[index] = unloadRequests.load (std::memory_order_relaxed);
        replacementBefore[index] = replacements;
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

    // Any one thread at a time with the other writers. Makes `buffer` the
    // response to use (an empty buffer: none) in place of everything given
    // before it and not yet taken; what is given later comes after it. Never
    // fails, so that a host restoring state after state while nothing is
    // processed always ends with the last one. Responses it drops are freed
    // here or when their slot is next written, never on the audio thread.
    void replaceWaiting (juce::AudioBuffer<float>&& buffer, double sampleRate)
    {
        const std::lock_guard<std::mutex> lock (irWriteMutex);

        auto& entry = latest[writerLatest];
        const bool hasResponse = buffer.getNumSamples() > 0;
        entry.slot.buffer = std::move (buffer);
        entry.slot.sampleRate = sampleRate;
        entry.replacement = ++replacements;
        entry.unloadsBefore = unloadRequests.load (std::memory_order_relaxed);

        const auto word = (std::uint32_t) writerLatest | freshBit | (hasResponse ? responseBit : 0u);
        writerLatest = publishedLatest.exchange (word, std::memory_order_acq_rel) & indexMask;
        // Published before and never taken, or emptied by the reader.
        latest[writerLatest].slot.buffer = {};
    }

    // Audio thread. Hands the oldest waiting slot to take, which must move the
    // buffer out, and frees the slot; calls unload first when an unload was
    // asked for before that slot was queued, or, when nothing waits, for an
    // unload asked for since the last one. A replacement goes first, and
    // drops whatever was given before it. Returns whether something waiting
    // was taken.
    template <typename Take, typename Unload>
    bool takeOldest (Take&& take, Unload&& unload) noexcept
    {
        // Read before the queue: a slot queued before the newest unload is
        // then visible below, and is taken before that unload is carried out;
        // so is a replacement given before it.
        const auto requested = unloadRequests.load (std::memory_order_acquire);

        int start1, size1, start2, size2;
        irFifo.prepareToRead (1, start1, size1, start2, size2);
        // Looked at after the queue: a slot queued after a replacement was
        // published after it, so the replacement is seen here and goes first.
        if ((publishedLatest.load (std::memory_order_acquire) & freshBit) != 0)
        {
            takeReplacement (take, unload);
            return true;
        }

        const bool waiting = size1 + size2 > 0;
        const auto index = (size_t) (size1 > 0 ? start1 : start2);
        if (! waiting)
        {
            if (requested != unloadsTaken)
            {
                unloadsTaken = requested;
                unload();
            }
            return false;
        }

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

    // Responses waiting to be taken; a replacement that names none counts none.
    int getNumWaiting() const noexcept
    {
        const auto replacement = (publishedLatest.load (std::memory_order_acquire) & (freshBit | responseBit))
                              == (freshBit | responseBit);
        return irFifo.getNumReady() + (replacement ? 1 : 0);
    }

private:
    template <typename Take, typename Unload>
    void takeReplacement (Take& take, Unload& unload) noexcept
    {
        readerLatest = publishedLatest.exchange (readerLatest, std::memory_order_acq_rel) & indexMask;
        auto& entry = latest[readerLatest];

        // Everything queued before it goes unused; the writer frees the
        // samples when it next fills those slots.
        for (;;)
        {
            int start1, size1, start2, size2;
            irFifo.prepareToRead (1, start1, size1, start2, size2);
            if (size1 + size2 == 0 || ! isBefore (replacementBefore[(size_t) (size1 > 0 ? start1 : start2)], entry.replacement))
                break;
            irFifo.finishedRead (1);
        }

        unloadsTaken = entry.unloadsBefore;
        if (entry.slot.buffer.getNumSamples() > 0)
            take (entry.slot);
        else
            unload();
    }

    // Counts that wrap around compare by their difference.
    static bool isBefore (std::uint32_t a, std::uint32_t b) noexcept { return (std::int32_t) (a - b) < 0; }

    std::array<IrSlot, capacity> irSlots;
    juce::AbstractFifo irFifo { capacity };
    std::mutex irWriteMutex;

    // Unloads asked for so far (message thread), when each slot was queued,
    // and how many the audio thread has carried out.
    std::atomic<std::uint32_t> unloadRequests { 0 };
    std::array<std::uint32_t, capacity> unloadsBefore {};
    std::uint32_t unloadsTaken = 0;

    // The newest replacement: three entries passed around by index (the
    // writer's, the published one, the reader's), so neither side waits.
    struct Replacement
    {
        IrSlot slot;
        std::uint32_t replacement = 0;
        std::uint32_t unloadsBefore = 0;
    };
    static constexpr std::uint32_t indexMask = 3, freshBit = 4, responseBit = 8;
    std::array<Replacement, 3> latest;
    std::atomic<std::uint32_t> publishedLatest { 1 };
    std::uint32_t writerLatest = 0; // writers
    std::uint32_t readerLatest = 2; // reader

    // Replacements given so far (writers) and how many before each slot was queued.
    std::uint32_t replacements = 0;
    std::array<std::uint32_t, capacity> replacementBefore {};

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponseQueue)
};

} // namespace velmora
