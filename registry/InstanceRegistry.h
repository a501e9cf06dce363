#pragma once

#include "RegistryEntry.h"
#include "SlotWord.h"
#include "TrackInfo.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace velmora
{

// Where every live instance of one loaded module meets the others: names,
// colours, artwork, parameter access across instances, and solo words.
class InstanceRegistry
{
public:
    // Created on first use; afterwards takes no lock, so audio threads may call it.
    static InstanceRegistry& get();

    // outputLayout as for setOutputLayout.
    int registerInstance (const std::string& id,
                          const ParameterPointers& parameterValues,
                          std::atomic<float>* peakValue,
                          SetParameterCallback setParameterCallback,
                          const std::string& outputLayout,
                          ChangeGestureCallback changeGestureCallback = {});

    // Returns once no callback into the instance runs on another thread, and
    // starts none after it began, so the instance may be freed next. A callback
    // into the instance may call it on its own thread. Its slot word is freed
    // last, after any call that could still have written it.
    void unregisterInstance (const std::string& id);
    // What the instance publishes of its output layout whenever it changes
    // (see outputFormatText); snapshots read it instead of the instance's buses.
    void setOutputLayout (const std::string& id, const std::string& outputLayout);
    void setTrackNameAndColour (const std::string& id, const std::string& name, std::uint32_t colour);
    void setTrackName (const std::string& id, const std::string& name); // an empty name changes nothing
    void setTrackColour (const std::string& id, std::uint32_t colour);
    void setArtwork (const std::string& id, int artwork);
    std::vector<TrackInfo> snapshotGroup (int group);
    void setParameter (const std::string& id, std::uint32_t index, float value, bool propagate);

    // One drag is one host gesture per parameter: opens the change gesture of
    // parameter index on every instance that setParameter with the same id and
    // propagate flag reaches, and returns their ids; each is closed with
    // endParameterGesture.
    std::vector<std::string> beginParameterGesture (const std::string& id, std::uint32_t index, bool propagate);
    void endParameterGesture (const std::string& id, std::uint32_t index);

    // Written and read by the audio threads without the mutex; also written by
    // each instance when its solo or group changes (see publishSlotWord).
    SlotWords slotWords {};

    static constexpr std::size_t maxNameCharacters = 64;

private:
    InstanceRegistry() = default;

    RegistryEntry* find (const std::string& id);

    // Calls call (entry) for the entry id, then, with propagate, for every other
    // entry of the group id had before its call.
    template <typename Call>
    void forTargetAndGroup (const std::string& id, bool propagate, Call&& call);
    static int groupOf (const RegistryEntry& entry);

    // Runs a callback through its instance's gate, one callback at a time in
    // the process: while one runs, no other can be running on another thread,
    // so a callback that unregisters another instance never waits for a call
    // into it, and a call that was on its way to it finds it gone.
    template <typename Call>
    void callInto (CallGate& gate, Call&& call);

    std::recursive_mutex mutex;
    std::vector<RegistryEntry> entries;
    // Held around callbacks only; never taken while holding mutex, nor by
    // anything a host reaches (registering, unregistering, snapshots, names,
    // layouts).
    std::recursive_mutex callMutex;
};

// The output-format text shown for an instance. outputLayout is what the
// instance publishes: empty for stereo, whose text the parameters "useIR" and
// "hoaStereo" choose, else the whole text of its layout.
std::string outputFormatText (const std::string& outputLayout, float useIR, float hoaStereo);

// The first maxChars characters (not bytes) of a UTF-8 text.
std::string truncateUtf8 (const std::string& text, std::size_t maxChars);

} // namespace velmora
