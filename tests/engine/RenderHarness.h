#pragma once

#include "engine/SpatialRenderer.h"

#include <algorithm>
#include <array>
#include <vector>

namespace velmora::testing
{

constexpr double testRate = 48000.0;
constexpr int chunkSize = 128;

// Everything one render produced, sample by sample.
struct Rendered
{
    std::vector<float> outL, outR, directL, directR;
    std::array<std::vector<float>, kHoaChannels> hoa;
};

// Feeds the input through any renderer with the processor's call pattern:
// chunks of 128 and a fresh copy of the parameters for every chunk.
template <typename Renderer>
Rendered renderInChunks (Renderer& renderer, const RenderParams& params,
                         const std::vector<float>& inL, const std::vector<float>& inR, bool hoa)
{
    const auto length = inL.size();
    Rendered result;
    result.outL.assign (length, 0.0f);
    result.outR.assign (length, 0.0f);
    if (! hoa)
    {
        result.directL.assign (length, 0.0f);
        result.directR.assign (length, 0.0f);
    }
    for (auto& channel : result.hoa)
        channel.assign (hoa ? length : 0, 0.0f);

    for (std::size_t offset = 0; offset < length; offset += chunkSize)
    {
        const int n = (int) std::min<std::size_t> (chunkSize, length - offset);
        RenderParams copy = params;
        float* channels[kHoaChannels];
        for (int c = 0; c < kHoaChannels; ++c)
            channels[c] = hoa ? result.hoa[(size_t) c].data() + offset : nullptr;

        renderer.process (inL.data() + offset, inR.data() + offset,
                          result.outL.data() + offset, result.outR.data() + offset, n, copy,
                          hoa ? nullptr : result.directL.data() + offset,
                          hoa ? nullptr : result.directR.data() + offset,
                          hoa ? channels : nullptr);
    }
    return result;
}

// Lets the 25 ms glide arrive (one second of silence) so what follows is heard
// from the parameters' positions.
template <typename Renderer>
void settle (Renderer& renderer, const RenderParams& params, bool hoa)
{
    const std::vector<float> silence ((size_t) testRate, 0.0f);
    renderInChunks (renderer, params, silence, silence, hoa);
}

inline std::vector<float> impulse (std::size_t length, float height = 1.0f)
{
    std::vector<float> signal (length, 0.0f);
    signal[0] = height;
    return signal;
}

inline int firstNonZero (const std::vector<float>& signal, int from = 0)
{
    for (int i = from; i < (int) signal.size(); ++i)
        if (signal[(size_t) i] != 0.0f)
            return i;
    return -1;
}

inline double sumOf (const std::vector<float>& signal, int from = 0, int to = -1)
{
    if (to < 0)
        to = (int) signal.size();
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += signal[(size_t) i];
    return sum;
}

} // namespace velmora::testing
