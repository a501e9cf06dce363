// A host reopens a project whose state names an imported response and plays
// or renders it at once: the response is heard from the first block of an
// offline render, and real-time blocks are never near-silent meanwhile.
#include "SdkHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace velmora::test;
using namespace Steinberg::Vst;

namespace
{
constexpr int rate = 48000;
constexpr int echoLag = 700;

// A 16-bit mono WAV file that plays every sound twice, echoLag samples apart.
struct EchoResponse
{
    EchoResponse()
    {
        std::vector<std::int16_t> samples (echoLag + 1, 0);
        samples.front() = samples.back() = 32767;

        std::ofstream out (path, std::ios::binary);
        const auto put = [&] (std::uint32_t value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                out.put ((char) ((value >> (8 * i)) & 0xff));
        };
        const auto dataBytes = (std::uint32_t) (samples.size() * 2);
        out.write ("RIFF", 4);
        put (36 + dataBytes, 4);
        out.write ("WAVEfmt ", 8);
        put (16, 4);
        put (1, 2); // PCM
        put (1, 2); // mono
        put (rate, 4);
        put (rate * 2, 4);
        put (2, 2);
        put (16, 2);
        out.write ("data", 4);
        put (dataBytes, 4);
        for (auto s : samples)
            put ((std::uint16_t) s, 2);
    }

    ~EchoResponse() { std::filesystem::remove (path); }

    // Named after the test as well: ctest runs the cases side by side.
    const std::filesystem::path path = std::filesystem::temp_directory_path()
                                     / ("velmora-echo-" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name())
                                        + "-" + std::to_string (std::random_device {}()) + ".wav");
};

// The stored component state with the response named, "Use imported IR" as
// given and "Room balance" 0.9: the plug-in's XML edited in place and the
// container's length field moved by as much.
std::vector<char> stateNaming (const std::vector<char>& stored, const std::string& responsePath, bool useIR)
{
    std::string blob (stored.begin(), stored.end());
    const auto lengthBefore = blob.size();

    const auto setParam = [&] (const std::string& id, const std::string& value)
    {
        const auto key = "<PARAM id=\"" + id + "\" value=\"";
        const auto at = blob.find (key);
        if (at == std::string::npos)
            return false;
        const auto start = at + key.size();
        blob.replace (start, blob.find ('"', start) - start, value);
        return true;
    };
    const auto root = blob.find ("<VelmoraState");
    if (root == std::string::npos || ! setParam ("useIR", useIR ? "1.0" : "0.0") || ! setParam ("wet", "0.9"))
        return {};
    blob.insert (root + 13, " impulsePath=\"" + responsePath + "\"");

    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= (std::uint32_t) (std::uint8_t) blob[(size_t) (4 + i)] << (8 * i);
    length += (std::uint32_t) (blob.size() - lengthBefore);
    for (int i = 0; i < 4; ++i)
        blob[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);
    return { blob.begin(), blob.end() };
}

// How alike the signal is to itself echoLag samples later, from `from` on:
// about 0.5 with the echo response at "Room balance" 0.9.
double echoOf (const std::vector<float>& v, size_t from)
{
    double energy = 0.0, alike = 0.0;
    for (size_t i = from; i < v.size(); ++i)
    {
        energy += (double) v[i] * v[i];
        alike += (double) v[i] * v[i - echoLag];
    }
    return energy > 0.0 ? alike / energy : 0.0;
}

double rmsOf (const float* samples, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt (sum / (double) count);
}

// One plug-in of the built module, stereo in and out, fed noise.
struct Player
{
    explicit Player (int block) : in (2, std::vector<float> ((size_t) block)), out (2, std::vector<float> ((size_t) block))
    {
        for (size_t c = 0; c < 2; ++c)
        {
            inputs.push_back (in[c].data());
            outputs.push_back (out[c].data());
        }
    }

    bool arrange() { return plugin.isLoaded() && plugin.setArrangements (SpeakerArr::kStereo, SpeakerArr::kStereo) == Steinberg::kResultTrue; }

    // The next block of the same noise on both inputs; the left output.
    const std::vector<float>& play()
    {
        for (auto& x : in[0])
            x = noise (random);
        in[1] = in[0];
        EXPECT_EQ (plugin.process (inputs, outputs, (int) in[0].size()), Steinberg::kResultOk);
        return out[0];
    }

    SdkHostedPlugin plugin { VELMORA_VST3_BINARY };
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inputs, outputs;
    std::minstd_rand random { 17 };
    std::uniform_real_distribution<float> noise { -0.5f, 0.5f };
};
} // namespace

// Reopened and exported at once: the first offline block after the restore
// carries the response, whether the host restores before or after it starts
// processing. With "Use imported IR" off the same measure shows the room.
TEST (Vst3SdkResponse, OfflineRenderHearsTheRestoredResponseFromTheFirstBlock)
{
    const EchoResponse response;
    struct Case { const char* what; bool restoreFirst; bool useIR; bool echo; };
    const Case cases[] = {
        { "restored, then started", true, true, true },
        { "started, then restored", false, true, true },
        { "the room, for comparison", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        constexpr int block = 8192;
        Player player (block);
        ASSERT_TRUE (player.arrange());
        const auto state = stateNaming (player.plugin.state(), response.path.string(), c.useIR);
        ASSERT_FALSE (state.empty());

        if (c.restoreFirst)
            ASSERT_EQ (player.plugin.restore (state), Steinberg::kResultOk);
        ASSERT_TRUE (player.plugin.start (rate, block, kOffline));
        if (! c.restoreFirst)
            ASSERT_EQ (player.plugin.restore (state), Steinberg::kResultOk);

        // The first 2048 samples hold the 5 ms glide from the room.
        const auto echo = echoOf (player.play(), 2048);
        if (c.echo)
            EXPECT_GT (echo, 0.35);
        else
            EXPECT_LT (std::abs (echo), 0.1);
        player.plugin.stop();
    }
}

// In real time the host does not wait: while the plug-in prepares the
// response, it plays the algorithmic room, as loud as a twin without the
// response, never near-silence; then the response comes in.
TEST (Vst3SdkResponse, RealTimeIsNeverNearSilentWhileTheResponseIsPrepared)
{
    const EchoResponse response;
    constexpr int block = 128, window = 1024;
    Player withResponse (block), roomOnly (block);
    for (auto* player : { &withResponse, &roomOnly })
    {
        ASSERT_TRUE (player->arrange());
        ASSERT_TRUE (player->plugin.start (rate, block));
        const auto state = stateNaming (player->plugin.state(), response.path.string(), player == &withResponse);
        ASSERT_EQ (player->plugin.restore (state), Steinberg::kResultOk);
    }

    std::vector<float> ours, theirs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (ours.size() < 16384 || echoOf (std::vector<float> (ours.end() - 16384, ours.end()), 2048) < 0.35)
    {
        ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "the response never came in";
        const auto& a = withResponse.play();
        const auto& b = roomOnly.play();
        ours.insert (ours.end(), a.begin(), a.end());
        theirs.insert (theirs.end(), b.begin(), b.end());
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // The room builds up over the first windows.
    for (size_t start = 4 * window; start + window <= ours.size(); start += window)
        ASSERT_GT (rmsOf (ours.data() + start, window), 0.5 * rmsOf (theirs.data() + start, window))
            << "near-silent at sample " << start;
}
