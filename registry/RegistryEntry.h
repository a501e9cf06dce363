#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CallGate.h"
#include "engine/ParameterTable.h"

namespace velmora
{

constexpr std::uint32_t kDefaultTrackColour = 0xffd6bc86u;

using ParameterPointers = std::array<std::atomic<float>*, kNumParameters>;
using SetParameterCallback = std::function<void (int index, float value)>;
// Opens (starting true) or closes the host change gesture of one parameter.
using ChangeGestureCallback = std::function<void (int index, bool starting)>;

// One live instance as the registry knows it. The pointers point into the
// instance, which unregisters before it destroys what they point to; the
// callbacks run through calls, which unregistering closes. What others read
// of the instance is what it publishes here or in its atomics, never its own
// objects, which its host may change on another thread meanwhile.
struct RegistryEntry
{
    std::string id;
    std::string trackName;
    std::uint32_t colour = kDefaultTrackColour;
    ParameterPointers parameterValues {};
    std::atomic<float>* peakValue = nullptr;
    SetParameterCallback setParameterCallback;
    std::string outputLayout; // see outputFormatText
    int slot = -1;
    int artwork = -1;
    ChangeGestureCallback changeGestureCallback;
    std::shared_ptr<CallGate> calls;
};

} // namespace velmora
