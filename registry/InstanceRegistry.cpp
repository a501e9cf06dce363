/*
 * Keeps one process-wide list of registered instances under a recursive mutex, each with a slot,
 * name, colour, artwork, parameter and peak pointers, output layout text and a call gate. Slot
 * words mark taken slots and outlive an entry until its gate is closed. Parameter sets and
 * gestures find the target, and with propagation its group, under the mutex. They copy the
 * callbacks with their gates and call them after releasing it, one at a time under a second mutex.
 * Snapshots read the atomics of one group's entries into plain copies.
 */
#include "InstanceRegistry.h"

#include <algorithm>

namespace velmora
{

InstanceRegistry& InstanceRegistry::get()
{
    // A function-local static is built once, and the language guarantees a single initialisation
    // even when threads race to the first call.
    static InstanceRegistry registry;
    return registry;
}

int InstanceRegistry::registerInstance (const std::string& id,
                                        const ParameterPointers& parameterValues,
                                        std::atomic<float>* peakValue,
                                        SetParameterCallback setParameterCallback,
                                        const std::string& outputLayout,
                                        ChangeGestureCallback changeGestureCallback)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);

    int slot = -1;
    // Takes the first slot whose word reads 0. Unregistering clears a word only after closing the
    // gate, so a slot is not reused while calls into its old instance may still write it.
    for (int i = 0; i < kNumSlots; ++i)
    {
        if (slotWords[(size_t) i].load() == 0)
        {
            slot = i;
            break;
        }
    }

    // Every slot is taken, so no entry is added and the caller gets -1.
    if (slot < 0)
        return -1;

    slotWords[(size_t) slot].store (kSlotLive);

    RegistryEntry entry;
    entry.id = id;
    // Default names number from one: slot 2 gets "Track 3".
    entry.trackName = "Track " + std::to_string (slot + 1);
    entry.colour = kDefaultTrackColour;
    entry.parameterValues = parameterValues;
    entry.peakValue = peakValue;
    entry.setParameterCallback = std::move (setParameterCallback);
    entry.outputLayout = outputLayout;
    entry.slot = slot;
    entry.artwork = -1;
    entry.changeGestureCallback = std::move (changeGestureCallback);
    // Held by shared pointer, so callbacks copied out under the mutex keep the gate alive after
    // the entry is erased.
    entry.calls = std::make_shared<CallGate>();
    entries.push_back (std::move (entry));
    return slot;
}

void InstanceRegistry::unregisterInstance (const std::string& id)
{
    std::shared_ptr<CallGate> calls;
    int slot = -1;
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);

        const auto it = std::find_if (entries.begin(), entries.end(),
                                      [&] (const RegistryEntry& e) { return e.id == id; });
        if (it == entries.end())
            return;

        // Copied before erasing, so the gate outlives the entry while close waits.
        calls = it->calls;
        slot = it->slot;
        entries.erase (it);
    }

    // Outside the lock: a running callback may need it to finish.
    calls->close();

    // A call that ran until now may have published the word (a solo set from
    // another editor); cleared only now, it neither stays live nor silences
    // anyone, and the slot is taken again only once it reads 0.
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    slotWords[(size_t) slot].store (0);
}

void InstanceRegistry::setOutputLayout (const std::string& id, const std::string& outputLayout)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);

    if (auto* entry = find (id))
        entry->outputLayout = outputLayout;
}

void InstanceRegistry::setTrackNameAndColour (const std::string& id, const std::string& name, std::uint32_t colour)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    setTrackName (id, name);
    setTrackColour (id, colour);
}

void InstanceRegistry::setTrackName (const std::string& id, const std::string& name)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);

    if (auto* entry = find (id); entry != nullptr && ! name.empty())
        entry->trackName = truncateUtf8 (name, maxNameCharacters);
}

void InstanceRegistry::setTrackColour (const std::string& id, std::uint32_t colour)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);

    if (auto* entry = find (id))
        entry->colour = colour;
}

void InstanceRegistry::setArtwork (const std::string& id, int artwork)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);

    // Clamped to -1 through 15: 20 is stored as 15, and -5 as -1.
    if (auto* entry = find (id))
        entry->artwork = std::clamp (artwork, -1, 15);
}

std::vector<TrackInfo> InstanceRegistry::snapshotGroup (int group)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);

    std::vector<TrackInfo> result;
    // The mutex keeps the list from changing during the walk, but each atomic is read on its own.
    for (const auto& entry : entries)
    {
        if (groupOf (entry) != group)
            continue;

        TrackInfo info;
        info.id = entry.id;
        info.trackName = entry.trackName;
        info.colour = entry.colour;
        for (size_t i = 0; i < entry.parameterValues.size(); ++i)
            info.parameters[i] = entry.parameterValues[i] != nullptr ? entry.parameterValues[i]->load() : 0.0f;
        info.outputFormat = outputFormatText (entry.outputLayout, info.parameters[param::useIR], info.parameters[param::hoaStereo]);
        info.peak = entry.peakValue != nullptr ? entry.peakValue->load() : 0.0f;
        info.artwork = entry.artwork;
        result.push_back (std::move (info));
    }
    return result;
}

template <typename Call>
void InstanceRegistry::forTargetAndGroup (const std::string& id, bool propagate, Call&& call)
{
    // Runs with mutex held by every caller in this file.
    auto* target = find (id);
    if (target == nullptr)
        return;

    // The group is read before the call, so setting "group" with propagation
    // moves the whole old group along.
    const int group = groupOf (*target);
    call (*target);

    // A group of 0 or below never propagates, so only the target is called.
    if (! propagate || group <= 0)
        return;

    // Walked by position, bounds checked each step, in case a call changes the list.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        // The target was already called above, so it is skipped here.
        if (entry.id != id && groupOf (entry) == group)
            call (entry);
    }
}

namespace
{
// A callback copied out under the mutex, to be called after it through its
// instance's gate: an instance unregistered meanwhile is not called.
template <typename Callback>
struct GatedCall
{
    std::shared_ptr<CallGate> gate;
    Callback callback;
};
} // namespace

template <typename Call>
void InstanceRegistry::callInto (CallGate& gate, Call&& call)
{
    // callMutex is recursive, so a callback that re-enters setParameter on the same thread takes
    // it again instead of deadlocking.
    const std::lock_guard<std::recursive_mutex> lock (callMutex);
    gate.callThrough (std::forward<Call> (call));
}

// The callbacks are collected under the mutex and called after it, one at a
// time (see callInto): a callback may re-enter the registry, and other
// threads may use it meanwhile.
void InstanceRegistry::setParameter (const std::string& id, std::uint32_t index, float value, bool propagate)
{
    // An out-of-range index returns before any lock or callback.
    if (index >= (std::uint32_t) kNumParameters)
        return;

    std::vector<GatedCall<SetParameterCallback>> calls;
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        forTargetAndGroup (id, propagate, [&] (const RegistryEntry& entry)
        {
            calls.push_back ({ entry.calls, entry.setParameterCallback });
        });
    }
    for (const auto& call : calls)
        if (call.callback)
            callInto (*call.gate, [&] { call.callback ((int) index, value); });
}

std::vector<std::string> InstanceRegistry::beginParameterGesture (const std::string& id, std::uint32_t index, bool propagate)
{
    std::vector<std::string> reached;
    if (index >= (std::uint32_t) kNumParameters)
        return reached;

    std::vector<GatedCall<ChangeGestureCallback>> calls;
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        forTargetAndGroup (id, propagate, [&] (const RegistryEntry& entry)
        {
            // Ids are recorded even for entries without a gesture callback, so the caller can
            // close each one it reached.
            reached.push_back (entry.id);
            calls.push_back ({ entry.calls, entry.changeGestureCallback });
        });
    }
    for (const auto& call : calls)
        if (call.callback)
            callInto (*call.gate, [&] { call.callback ((int) index, true); });
    return reached;
}

void InstanceRegistry::endParameterGesture (const std::string& id, std::uint32_t index)
{
    if (index >= (std::uint32_t) kNumParameters)
        return;

    GatedCall<ChangeGestureCallback> call;
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        // An unknown id leaves the callback empty, so nothing is called.
        if (auto* entry = find (id))
            call = { entry->calls, entry->changeGestureCallback };
    }
    if (call.callback)
        callInto (*call.gate, [&] { call.callback ((int) index, false); });
}

RegistryEntry* InstanceRegistry::find (const std::string& id)
{
    for (auto& entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

int InstanceRegistry::groupOf (const RegistryEntry& entry)
{
    const auto* group = entry.parameterValues[param::group];
    // A null group pointer counts as group 0.
    return group != nullptr ? sceneGroupFromValue (group->load()) : 0;
}

std::string outputFormatText (const std::string& outputLayout, float useIR, float hoaStereo)
{
    // A published layout wins. For stereo, useIR is tested before hoaStereo, so with an empty
    // layout and both at 1 the text is "Stereo / imported IR".
    if (! outputLayout.empty())
        return outputLayout;
    if (useIR > 0.5f)
        return "Stereo / imported IR";
    if (hoaStereo > 0.5f)
        return "Stereo / HOA3 decode";
    return "Stereo / classic";
}

std::string truncateUtf8 (const std::string& text, std::size_t maxChars)
{
    std::size_t chars = 0;
    // Counts lead bytes and, on reaching the lead byte after maxChars characters, cuts just before
    // it. With maxChars 2, "héllo" (bytes h, C3 A9, l, ...) is cut at byte 3, giving "hé".
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char> (text[i]) & 0xC0u) != 0x80u)
        {
            if (chars == maxChars)
                return text.substr (0, i);
            ++chars;
        }
    }
    // A text of maxChars characters or fewer comes back whole.
    return text;
}

} // namespace velmora
