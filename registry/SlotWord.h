#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace velmora
{

// One word per registry slot: bit 0 live, bit 1 solo, bits 2-31 scene group.
constexpr int kNumSlots = 128;
using SlotWords = std::array<std::atomic<std::uint32_t>, kNumSlots>;

constexpr std::uint32_t kSlotLive = 1u;
constexpr std::uint32_t kSlotSolo = 2u;

inline std::uint32_t makeSlotWord (bool soloed, int group) noexcept
{
    return (soloed ? kSlotSolo : 0u) | (static_cast<std::uint32_t> (group) << 2) | kSlotLive;
}

// Stores the word that compute() makes of an instance's parameters, then
// computes it again and stores anew until two computations agree. A word has
// several writers (the audio thread every block, a parameter change on any
// thread, activation); whichever stores last has computed after the last
// change, so no writer leaves a stale word behind. Lock-free; the sequentially
// consistent store keeps the next computation from reading before it.
template <typename Compute>
void publishSlotWord (std::atomic<std::uint32_t>& word, Compute&& compute) noexcept
{
    for (auto value = compute();;)
    {
        word.store (value);
        const auto again = compute();
        if (again == value)
            return;
        value = again;
    }
}

// True when some live, soloed word belongs to this group. Relaxed loads: a word
// that changes during the scan counts from the next block on.
inline bool isSilencedBySolo (const SlotWords& words, int group) noexcept
{
    for (const auto& word : words)
    {
        const auto w = word.load (std::memory_order_relaxed);
        if ((w & 3u) == 3u && (w >> 2) == static_cast<std::uint32_t> (group))
            return true;
    }
    return false;
}

// "group" truncated toward zero; a non-finite value (corrupt state, bad host)
// counts as the default group 1 so it never reaches an integer conversion.
inline int sceneGroupFromValue (float value) noexcept
{
    if (! std::isfinite (value))
        return 1;
    if (value > 1.0e6f) return 1000000;
    if (value < -1.0e6f) return -1000000;
    return static_cast<int> (value);
}

} // namespace velmora
