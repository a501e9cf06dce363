#pragma once

#include "RegistryEntry.h"

namespace velmora
{

// A value snapshot of one registry entry, safe to keep after the lock is gone.
struct TrackInfo
{
    std::string id;
    std::string trackName;
    std::string outputFormat;
    std::uint32_t colour = 0;
    std::array<float, kNumParameters> parameters {};
    float peak = 0.0f;
    int artwork = -1;
};

} // namespace velmora
