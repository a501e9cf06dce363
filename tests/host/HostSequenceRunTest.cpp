// Random sequences of the calls a host makes, in the orders VST3 allows, over
// two to four instances of one scene group, checked after every step for what
// a user relies on: the group's silence follows the solo parameters, a saved
// state comes back byte for byte, reopening keeps the response and "Use
// imported IR" (and is heard on stereo), an export plays what the state names,
// what the host set stays, no NaN.
#include "SdkHostBlocks.h"
#include "SdkHostStates.h"
#include "engine/ParameterTable.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using namespace Steinberg::Vst;
using Steinberg::int32;
using Steinberg::tresult;

namespace
{

// The same sequences on every run unless the environment asks for others:
// VELMORA_SEQUENCE_SEED (another seed), VELMORA_SEQUENCES (how many),
// VELMORA_SEQUENCE (only the sequence of that number, to replay a failure).
constexpr unsigned kDefaultSeed = 20270405u;
constexpr int kDefaultSequences = 12;
constexpr int kStepsPerSequence = 48;

constexpr int kMinTracks = 2, kMaxTracks = 4;
// The scene group of the run and one that tracks move to and back; the
// probes listen from a group of their own.
constexpr int kGroups[] = { 1, 2 };
constexpr float kProbeGroup = 16.0f;

// Levels of the last milliseconds of a render, with the 5 ms glides settled:
// a silenced output is at least 60 dB down, a playing one far above.
constexpr double kSilentBelow = 1.0e-3;
constexpr double kAudibleAbove = 1.0e-2;
// A response heard: its silent side carries less than this share of the other.
constexpr double kResponseSideShare = 0.05;

std::optional<unsigned long> environmentNumber (const char* name)
{
    const char* text = std::getenv (name);
    if (text == nullptr || *text == 0)
        return std::nullopt;
    return std::strtoul (text, nullptr, 10);
}

//==============================================================================
// Responses a state can name, each a click on one side (see writeClickResponse).
struct ResponseFile
{
    const char* fileName;
    double rate;
    Side side;
};

const ResponseFile kResponseFiles[] = {
    { "left.wav", 48000.0, Side::left },
    { "right.wav", 48000.0, Side::right },
    { "left-44k.wav", 44100.0, Side::left },
};

// The response files of the run and a path that names no file, in a folder
// deleted with the object.
struct Responses
{
    Responses()
    {
        std::random_device device;
        folder = std::filesystem::temp_directory_path() / ("velmora-sequence-" + std::to_string (device()));
        std::filesystem::create_directories (folder);
        for (const auto& response : kResponseFiles)
        {
            writeClickResponse (folder / response.fileName, response.side, response.rate);
            paths.push_back ((folder / response.fileName).string());
        }
        missing = (folder / "gone.wav").string();
    }

    ~Responses()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    // The side a path's response leaves silent, when the path names one.
    std::optional<Side> sideOf (const std::string& path) const
    {
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i] == path)
                return kResponseFiles[i].side;
        return std::nullopt;
    }

    std::filesystem::path folder;
    std::vector<std::string> paths;
    std::string missing;
};

//==============================================================================
// The first place two states differ, with some of the text around it.
std::string firstDifference (const std::vector<char>& expected, const std::vector<char>& actual)
{
    const std::string a (expected.begin(), expected.end()), b (actual.begin(), actual.end());
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const auto from = at > 60 ? at - 60 : 0;
    const auto printable = [] (std::string text)
    {
        for (auto& c : text)
            c = (c >= 32 && c < 127) ? c : '.';
        return text;
    };
    return "sizes " + std::to_string (a.size()) + " and " + std::to_string (b.size()) + ", first difference at byte "
         + std::to_string (at) + ":\n  saved:    ..." + printable (a.substr (from, 140)) + "\n  restored: ..."
         + printable (b.substr (from, 140));
}

//==============================================================================
const BusArrangements kArrangements[] = {
    { "stereo", SpeakerArr::kStereo, SpeakerArr::kStereo },
    { "5.1", SpeakerArr::kStereo, SpeakerArr::k51 },
    { "7.1.4", SpeakerArr::kStereo, SpeakerArr::k71_4 },
    { "HOA3", SpeakerArr::kStereo, SpeakerArr::kAmbi3rdOrderACN },
    { "mono in, stereo", SpeakerArr::kMono, SpeakerArr::kStereo },
    { "mono in, 7.1.4", SpeakerArr::kMono, SpeakerArr::k71_4 },
};

struct Setup
{
    int32 mode;
    double rate;
    int maxBlock;

    std::string text() const
    {
        return std::string (mode == kOffline ? "offline " : "realtime ") + std::to_string ((int) rate) + " Hz, blocks up to "
             + std::to_string (maxBlock);
    }
};

const double kRates[] = { 44100.0, 48000.0, 96000.0 };
const int kMaxBlocks[] = { 64, 128, 480, 512, 1024 };

bool succeeded (tresult result)
{
    return result == Steinberg::kResultOk || result == Steinberg::kResultTrue;
}

//==============================================================================
// Test noise for every input, from one table.
const std::vector<float>& noiseTable()
{
    static const std::vector<float> table = []
    {
        std::minstd_rand random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> samples (1 << 14);
        std::generate (samples.begin(), samples.end(), [&] { return noise (random); });
        return samples;
    }();
    return table;
}

struct Levels
{
    std::vector<double> rms; // per output channel, over the measured part
    bool finite = true;
    bool accepted = true; // every process call succeeded

    double loudest() const { return rms.empty() ? 0.0 : *std::max_element (rms.begin(), rms.end()); }
};

struct Render
{
    int32 mode = kRealtime;
    double rate = 48000.0;
    int maxBlock = 512;
    int inputs = 2, outputs = 2;
    double seconds = 0.05;
    double measuredFrom = 0.045; // the measured part runs from here to the end
    std::mt19937* blockSizes = nullptr; // blocks of varying size up to maxBlock, else maxBlock
};

// Processes noise in blocks, the changes at the first sample; the level of each
// output over the measured part, and whether every sample was finite.
Levels render (SdkHostedPlugin& plugin, const Render& r, const std::vector<SdkHostedPlugin::ParameterChange>& changes)
{
    const auto total = (int) std::lround (r.seconds * r.rate);
    const auto measuredFrom = (int) std::lround (r.measuredFrom * r.rate);
    const auto& noise = noiseTable();
    const auto mask = noise.size() - 1;

    std::vector<std::vector<float>> in ((size_t) r.inputs, std::vector<float> ((size_t) r.maxBlock));
    std::vector<std::vector<float>> out ((size_t) r.outputs, std::vector<float> ((size_t) r.maxBlock));
    std::vector<float*> inputs, outputs;
    for (auto& channel : in)
        inputs.push_back (channel.data());
    for (auto& channel : out)
        outputs.push_back (channel.data());

    Levels levels;
    std::vector<double> sums ((size_t) r.outputs, 0.0);
    for (int done = 0; done < total;)
    {
        int block = std::min (r.maxBlock, total - done);
        if (r.blockSizes != nullptr)
            block = std::min (block, std::uniform_int_distribution<int> (1, r.maxBlock) (*r.blockSizes));

        for (size_t c = 0; c < in.size(); ++c)
            for (int i = 0; i < block; ++i)
                in[c][(size_t) i] = noise[((size_t) (done + i) + c * 4999) & mask];

        const auto status = plugin.process (r.mode, inputs, outputs, block, done == 0 ? changes
                                                                                    : std::vector<SdkHostedPlugin::ParameterChange> {});
        levels.accepted = levels.accepted && succeeded (status);

        for (size_t c = 0; c < out.size(); ++c)
            for (int i = 0; i < block; ++i)
            {
                const auto x = out[c][(size_t) i];
                levels.finite = levels.finite && std::isfinite (x);
                if (done + i >= measuredFrom)
                    sums[c] += (double) x * x;
            }
        done += block;
    }

    for (auto& sum : sums)
        levels.rms.push_back (std::sqrt (sum / std::max (1, total - measuredFrom)));
    return levels;
}

std::string levelText (double level)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2g", level);
    return text;
}

//==============================================================================
// The room's mix off, so that only a response is heard when it plays (the
// room, when none plays, on both sides).
const std::pair<int, float> kListeningMix[] = { { param::wet, 1.0f }, { param::globalWet, 0.0f }, { param::mode, 0.0f },
                                                { param::invertWet, 0.0f }, { param::predelay, 0.0f },
                                                { param::wetLow, 0.0f }, { param::wetHigh, 0.0f } };

// Whether a stereo render with the listening mix plays the response `path`
// names (with "Use imported IR" on and the file there), else the room; what
// it heard instead, or nothing.
std::string heardInstead (const Responses& responses, const Levels& levels, const std::string& path, bool useIR)
{
    const auto side = responses.sideOf (path);
    const auto left = levels.rms[0], right = levels.rms[1];
    const auto heard = "left " + levelText (left) + ", right " + levelText (right);
    if (useIR && side.has_value())
    {
        const auto playing = *side == Side::left ? left : right;
        const auto silent = *side == Side::left ? right : left;
        if (! (playing > kAudibleAbove && silent < kResponseSideShare * playing))
            return "the response " + std::filesystem::path (path).filename().string() + " is not what is heard (" + heard + ")";
    }
    else if (! (left > kAudibleAbove && right > kAudibleAbove))
    {
        return "the room should play on both sides (" + heard + ")";
    }
    return {};
}

//==============================================================================
// One instance as the host drives it, and what it should hold from what the
// host gave it.
struct Track
{
    // A host stops an instance before it lets it go.
    ~Track()
    {
        if (processing)
            plugin->setProcessing (false);
        if (active)
            plugin->setActive (false);
    }

    std::string name;
    std::unique_ptr<SdkHostedPlugin> plugin;
    const BusArrangements* arrangement = &kArrangements[0];
    std::optional<Setup> setup;
    bool active = false, processing = false;

    float solo = 0, mute = 0, useIR = 0, bypass = 0, group = 1;
    std::string impulsePath;
};

// A state a host saved, and the processing the instance had then.
struct SavedState
{
    std::string from;
    std::vector<char> blob;
    std::optional<Setup> setup;
};

struct Edit
{
    int index;
    float value;
};

// What one step left for the checks that follow it.
struct StepResult
{
    std::string description;
    std::string problem;         // a host call the plug-in refused
    std::vector<SavedState> saved;
    Track* rendered = nullptr;   // a track given audio, with its levels
    Levels renderedLevels;
    bool listened = false;       // rendered offline on stereo with the listening mix
};

// The instances of one sequence, the host's view of them and the states it saved.
struct Scene
{
    Scene (unsigned seed, int sequence, const Responses& responsesIn) : responses (responsesIn)
    {
        std::seed_seq seeds { seed, (unsigned) sequence };
        random.seed (seeds);
    }

    std::mt19937 random;
    const Responses& responses;
    std::vector<std::unique_ptr<Track>> tracks;
    int tracksMade = 0;
    std::vector<SavedState> pool;
    bool nonFinite = false;
    std::string nonFiniteWhere;

    // A track in another group listens to each group with tracks.
    std::unique_ptr<SdkHostedPlugin> witness;

    int draw (int count) { return std::uniform_int_distribution<int> (0, count - 1) (random); }
    bool chance (double p) { return std::bernoulli_distribution (p) (random); }

    ParamID id (int index) const { return ids[(size_t) index]; }
    std::vector<ParamID> ids;

    void noteLevels (const Levels& levels, const std::string& where)
    {
        if (! levels.finite && ! nonFinite)
        {
            nonFinite = true;
            nonFiniteWhere = where;
        }
    }

    bool responsePresent (const std::string& path) const { return responses.sideOf (path).has_value(); }
};

double normalised (int index, float value)
{
    const auto& spec = ParameterTable[(size_t) index];
    return (value - spec.minimum) / (spec.maximum - spec.minimum);
}

std::unique_ptr<SdkHostedPlugin> makeInstance()
{
    return std::make_unique<SdkHostedPlugin> (builtModule());
}

//==============================================================================
// Parameter edits a user or host makes: solo, mute, "Use imported IR" (switched
// on only while the track's state names a response), group, bypass.
std::vector<Edit> drawEdits (Scene& scene, const Track& track)
{
    const auto toggled = [] (float value) { return value > 0.5f ? 0.0f : 1.0f; };
    std::vector<Edit> edits;
    const int count = 1 + scene.draw (2);
    while ((int) edits.size() < count)
    {
        Edit edit {};
        switch (scene.draw (8))
        {
            case 0: case 1: case 2: edit = { param::solo, toggled (track.solo) }; break;
            case 3: edit = { param::mute, toggled (track.mute) }; break;
            case 4: case 5:
                if (track.useIR < 0.5f && ! scene.responsePresent (track.impulsePath))
                    continue;
                edit = { param::useIR, toggled (track.useIR) };
                break;
            case 6: edit = { param::group, (float) kGroups[scene.draw (2)] }; break;
            default: edit = { param::bypass, toggled (track.bypass) }; break;
        }
        if (std::none_of (edits.begin(), edits.end(), [&] (const Edit& e) { return e.index == edit.index; }))
            edits.push_back (edit);
    }
    return edits;
}

float* modelled (Track& track, int index)
{
    switch (index)
    {
        case param::solo: return &track.solo;
        case param::mute: return &track.mute;
        case param::useIR: return &track.useIR;
        case param::group: return &track.group;
        case param::bypass: return &track.bypass;
        default: return nullptr;
    }
}

void apply (Track& track, const std::vector<Edit>& edits)
{
    for (const auto& edit : edits)
        *modelled (track, edit.index) = edit.value;
}

std::vector<SdkHostedPlugin::ParameterChange> changesOf (const Scene& scene, const std::vector<Edit>& edits)
{
    std::vector<SdkHostedPlugin::ParameterChange> changes;
    for (const auto& edit : edits)
        changes.emplace_back (scene.id (edit.index), normalised (edit.index, edit.value));
    return changes;
}

std::string describe (const std::vector<Edit>& edits)
{
    std::string text;
    for (const auto& edit : edits)
        text += std::string (text.empty() ? "" : " ") + ParameterTable[(size_t) edit.index].id + "="
              + std::to_string ((int) edit.value);
    return text;
}

//==============================================================================
// The steps: when VST3 allows each, and what it does.
using Legal = bool (*) (const Scene&, const Track*);
using Action = void (*) (Scene&, Track*, StepResult&);

struct StepKind
{
    const char* name;
    int weight;
    bool perTrack;
    Legal legal;
    Action run;
};

void createTrack (Scene& scene, Track*, StepResult& step)
{
    auto track = std::make_unique<Track>();
    track->name = "T" + std::to_string (++scene.tracksMade);
    track->plugin = makeInstance();
    step.description = "create " + track->name;
    if (! track->plugin->isLoaded())
        step.problem = "the module made no instance";
    scene.tracks.push_back (std::move (track));
}

void destroyTrack (Scene& scene, Track* track, StepResult& step)
{
    step.description = "destroy " + track->name + (track->active ? " (stopped first)" : "");
    scene.tracks.erase (std::find_if (scene.tracks.begin(), scene.tracks.end(), [&] (auto& t) { return t.get() == track; }));
}

void arrangeTrack (Scene& scene, Track* track, StepResult& step)
{
    const auto& arrangement = kArrangements[scene.draw ((int) std::size (kArrangements))];
    step.description = track->name + " setBusArrangements " + arrangement.name;
    if (track->plugin->setArrangements (arrangement.input, arrangement.output) != Steinberg::kResultTrue)
        step.problem = "refused";
    track->arrangement = &arrangement;
}

void setUpTrack (Scene& scene, Track* track, StepResult& step)
{
    const Setup setup { scene.chance (0.35) ? kOffline : kRealtime, kRates[scene.draw ((int) std::size (kRates))],
                        kMaxBlocks[scene.draw ((int) std::size (kMaxBlocks))] };
    step.description = track->name + " setupProcessing " + setup.text();
    if (! succeeded (track->plugin->setupProcessing (setup.mode, setup.rate, setup.maxBlock)))
        step.problem = "refused";
    track->setup = setup;
}

void activate (Scene&, Track* track, StepResult& step)
{
    step.description = track->name + " setActive on";
    if (! succeeded (track->plugin->setActive (true)))
        step.problem = "refused";
    track->active = true;
}

void deactivate (Scene&, Track* track, StepResult& step)
{
    step.description = track->name + " setActive off";
    track->plugin->setActive (false);
    track->active = false;
}

void startProcessing (Scene&, Track* track, StepResult& step)
{
    step.description = track->name + " setProcessing on";
    track->plugin->setProcessing (true);
    track->processing = true;
}

void stopProcessing (Scene&, Track* track, StepResult& step)
{
    step.description = track->name + " setProcessing off";
    track->plugin->setProcessing (false);
    track->processing = false;
}

// Audio for 50 to 120 ms, in blocks of varying size, with changes at its start or none.
void processTrack (Scene& scene, Track* track, StepResult& step)
{
    const auto edits = scene.chance (0.4) ? drawEdits (scene, *track) : std::vector<Edit> {};
    Render r;
    r.mode = track->setup->mode;
    r.rate = track->setup->rate;
    r.maxBlock = track->setup->maxBlock;
    r.inputs = countSpeakers (track->arrangement->input);
    r.outputs = countSpeakers (track->arrangement->output);
    r.seconds = 0.05 + 0.01 * scene.draw (8);
    r.measuredFrom = r.seconds - 0.005;
    r.blockSizes = scene.chance (0.5) ? &scene.random : nullptr;

    // An export (offline, on stereo) listens to what plays: the mix is not
    // among what the checks model, so it may change.
    step.listened = r.mode == kOffline && track->arrangement->output == SpeakerArr::kStereo;
    auto changes = changesOf (scene, edits);
    if (step.listened)
        for (const auto& [index, value] : kListeningMix)
            changes.emplace_back (scene.id (index), normalised (index, value));

    step.description = track->name + " process " + std::to_string ((int) std::lround (r.seconds * 1000)) + " ms"
                     + (step.listened ? " offline on stereo, room's mix off" : "")
                     + (r.blockSizes != nullptr ? " in blocks of varying size" : "")
                     + (edits.empty() ? "" : ", first block with " + describe (edits));
    apply (*track, edits);
    step.renderedLevels = render (*track->plugin, r, changes);
    step.rendered = track;
    scene.noteLevels (step.renderedLevels, step.description);
    if (! step.renderedLevels.accepted)
        step.problem = "process refused a block";
}

// Stops and deactivates the track as far as it is started, for a change only
// an inactive track may take; the host's calls, for the step's description.
std::string stopForChange (Track& track)
{
    std::string calls;
    if (track.processing)
    {
        track.plugin->setProcessing (false);
        track.processing = false;
        calls += "setProcessing off, ";
    }
    if (track.active)
    {
        track.plugin->setActive (false);
        track.active = false;
        calls += "setActive off, ";
    }
    return calls;
}

// Activates and starts the track again; false when the plug-in refused.
bool restart (Track& track)
{
    track.active = track.processing = true;
    if (! succeeded (track.plugin->setActive (true)))
        return false;
    track.plugin->setProcessing (true);
    return true;
}

// A host's export: the track stopped and set up offline, at its rate or
// another, then rendered at once; it stays offline until set up again.
void exportTrack (Scene& scene, Track* track, StepResult& step)
{
    auto calls = stopForChange (*track);
    const Setup setup { kOffline, scene.chance (0.5) ? track->setup->rate : kRates[scene.draw ((int) std::size (kRates))],
                        track->setup->maxBlock };
    track->setup = setup;
    calls += "setupProcessing " + setup.text() + ", setActive on, setProcessing on";
    if (! succeeded (track->plugin->setupProcessing (setup.mode, setup.rate, setup.maxBlock)) || ! restart (*track))
        step.problem = "the export did not start";

    processTrack (scene, track, step);
    step.description = track->name + " export (" + calls + "): " + step.description;
}

// A layout change while the track plays: stopped, deactivated, the new bus
// arrangements, then active and processing again.
void relayoutTrack (Scene& scene, Track* track, StepResult& step)
{
    auto calls = stopForChange (*track);
    StepResult arranged;
    arrangeTrack (scene, track, arranged);
    step.description = track->name + " layout change while playing: " + calls + arranged.description
                     + ", setActive on, setProcessing on";
    step.problem = arranged.problem;
    if (! restart (*track))
        step.problem = "refused to start again";
}

void flushTrack (Scene& scene, Track* track, StepResult& step)
{
    const auto edits = drawEdits (scene, *track);
    step.description = track->name + " parameter flush " + describe (edits);
    apply (*track, edits);
    if (! succeeded (track->plugin->flushParameters (changesOf (scene, edits))))
        step.problem = "refused";
}

// A host's generic editor sets the value on the controller, which hands it
// to the plug-in while the track is not playing.
void editOnController (Scene& scene, Track* track, StepResult& step)
{
    const auto edits = drawEdits (scene, *track);
    step.description = track->name + " controller edit " + describe (edits);
    apply (*track, edits);
    for (const auto& [id, value] : changesOf (scene, edits))
        if (! succeeded (track->plugin->setParameterNormalized (id, value)))
            step.problem = "refused";
}

void saveTrack (Scene& scene, Track* track, StepResult& step)
{
    SavedState saved { track->name, track->plugin->state(), track->setup };
    step.description = "save " + track->name + " (state " + std::to_string (scene.pool.size()) + ")";
    if (stateXml (saved.blob).empty())
        step.problem = "no state";
    scene.pool.push_back (saved);
    step.saved.push_back (std::move (saved));
}

// A state saved before (this track's or another's), or one edited to name a
// response file, a missing file or none, with "Use imported IR" on or off.
std::pair<std::vector<char>, std::string> drawState (Scene& scene, Track& track)
{
    std::vector<char> blob;
    std::string what;
    if (! scene.pool.empty())
    {
        const auto index = scene.draw ((int) scene.pool.size());
        blob = scene.pool[(size_t) index].blob;
        what = "state " + std::to_string (index) + " (saved from " + scene.pool[(size_t) index].from + ")";
    }
    else
    {
        blob = track.plugin->state();
        what = "its own current state";
    }

    if (scene.pool.empty() || scene.chance (0.6))
    {
        const auto& paths = scene.responses.paths;
        const auto choice = scene.draw ((int) paths.size() + 2);
        const auto path = choice < (int) paths.size() ? paths[(size_t) choice]
                        : choice == (int) paths.size() ? scene.responses.missing
                                                       : std::string();
        const bool useIR = scene.chance (0.7);
        blob = withStateXml (blob, withParamValue (withImpulsePath (stateXml (blob), path), "useIR", useIR ? "1.0" : "0.0"));
        what += " naming " + (path.empty() ? std::string ("no response") : std::filesystem::path (path).filename().string())
              + ", useIR=" + (useIR ? "1" : "0");
    }
    return { blob, what };
}

// Restores a state; the track then holds what it names, unless its response
// cannot be had.
void restore (Scene& scene, Track& track, const std::vector<char>& blob, StepResult& step)
{
    if (! succeeded (track.plugin->restore (blob)))
        step.problem = "refused";

    const auto xml = stateXml (blob);
    track.solo = (float) paramValue (xml, "solo");
    track.mute = (float) paramValue (xml, "mute");
    track.bypass = (float) paramValue (xml, "bypass");
    track.group = (float) paramValue (xml, "group");
    track.impulsePath = rootAttribute (xml, "impulsePath");
    track.useIR = scene.responsePresent (track.impulsePath) ? (float) paramValue (xml, "useIR") : 0.0f;
}

void restoreTrack (Scene& scene, Track* track, StepResult& step)
{
    const auto [blob, what] = drawState (scene, *track);
    step.description = track->name + " restore " + what;
    restore (scene, *track, blob, step);
}

// A user stepping through presets (or a host loading a project) restores
// several states before the track is given audio again.
void restoreSeveral (Scene& scene, Track* track, StepResult& step)
{
    const int count = 2 + scene.draw (4);
    step.description = track->name + " restores " + std::to_string (count) + " states in a row:";
    for (int i = 0; i < count; ++i)
    {
        const auto [blob, what] = drawState (scene, *track);
        step.description += std::string (i == 0 ? " " : "; ") + what;
        restore (scene, *track, blob, step);
    }
}

// A host's undo of a preset load: another state comes (the preset), then the
// one the track had before it, before the track is given audio again.
void undoRestore (Scene& scene, Track* track, StepResult& step)
{
    const auto before = track->plugin->state();
    const auto [blob, what] = drawState (scene, *track);
    step.description = track->name + " restore " + what + ", then undo: its state before restored";
    restore (scene, *track, blob, step);
    restore (scene, *track, before, step);
}

// The host reports its track's name and colour; the framework may apply it
// on its own message thread, so the step waits until the state shows it.
void reportTrack (Scene& scene, Track* track, StepResult& step)
{
    static const char* const names[] = { "Vln. I", "Vln. II", "Violas", "Vc./Cb.", "Horns 1.2", "Timpani" };
    const std::string name = names[scene.draw ((int) std::size (names))];
    const auto colour = 0xff000000u | (std::uint32_t) std::uniform_int_distribution<std::uint32_t> (0, 0xffffff) (scene.random);
    char colourText[16];
    std::snprintf (colourText, sizeof (colourText), "%08x", colour);
    step.description = track->name + " host reports track \"" + name + "\", colour " + colourText;

    const auto result = track->plugin->reportTrack (name, colour);
    if (result == Steinberg::kNotImplemented)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    for (;;)
    {
        const auto xml = stateXml (track->plugin->state());
        if (rootAttribute (xml, "hostTrackName") == name && rootAttribute (xml, "hostTrackColour") == colourText)
            return;
        if (std::chrono::steady_clock::now() > deadline)
        {
            step.problem = "the report did not reach the state within 10 s";
            return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

const StepKind kStepKinds[] = {
    { "create", 1, false, [] (const Scene& s, const Track*) { return (int) s.tracks.size() < kMaxTracks; }, createTrack },
    { "destroy", 1, true, [] (const Scene& s, const Track*) { return (int) s.tracks.size() > kMinTracks; }, destroyTrack },
    { "arrange", 2, true, [] (const Scene&, const Track* t) { return ! t->active; }, arrangeTrack },
    { "setup", 2, true, [] (const Scene&, const Track* t) { return ! t->active; }, setUpTrack },
    { "activate", 3, true, [] (const Scene&, const Track* t) { return ! t->active && t->setup.has_value(); }, activate },
    { "deactivate", 1, true, [] (const Scene&, const Track* t) { return t->active && ! t->processing; }, deactivate },
    { "start", 3, true, [] (const Scene&, const Track* t) { return t->active && ! t->processing; }, startProcessing },
    { "stop", 1, true, [] (const Scene&, const Track* t) { return t->processing; }, stopProcessing },
    { "process", 4, true, [] (const Scene&, const Track* t) { return t->processing; }, processTrack },
    { "export", 2, true, [] (const Scene&, const Track* t) { return t->setup.has_value(); }, exportTrack },
    { "relayout", 1, true, [] (const Scene&, const Track* t) { return t->processing; }, relayoutTrack },
    { "flush", 2, true, [] (const Scene&, const Track* t) { return t->setup.has_value() && ! t->processing; }, flushTrack },
    { "edit", 2, true, [] (const Scene&, const Track*) { return true; }, editOnController },
    { "save", 1, true, [] (const Scene&, const Track*) { return true; }, saveTrack },
    { "restore", 3, true, [] (const Scene&, const Track*) { return true; }, restoreTrack },
    { "restore several", 1, true, [] (const Scene&, const Track* t) { return ! t->processing; }, restoreSeveral },
    { "undo a restore", 1, true, [] (const Scene&, const Track*) { return true; }, undoRestore },
    { "report", 1, true, [] (const Scene&, const Track*) { return true; }, reportTrack },
};

// Draws one legal step, weighted, and runs it.
StepResult runRandomStep (Scene& scene)
{
    struct Candidate { const StepKind* kind; Track* track; };
    std::vector<Candidate> candidates;
    std::vector<int> weights;
    for (const auto& kind : kStepKinds)
    {
        if (! kind.perTrack)
        {
            if (kind.legal (scene, nullptr))
            {
                candidates.push_back ({ &kind, nullptr });
                weights.push_back (kind.weight);
            }
            continue;
        }
        for (auto& track : scene.tracks)
            if (kind.legal (scene, track.get()))
            {
                candidates.push_back ({ &kind, track.get() });
                weights.push_back (kind.weight);
            }
    }

    const auto& chosen = candidates[(size_t) std::discrete_distribution<int> (weights.begin(), weights.end()) (scene.random)];
    StepResult step;
    chosen.kind->run (scene, chosen.track, step);
    return step;
}

//==============================================================================
// The checks, one per invariant; each returns what it found wrong, or nothing.
using Check = std::string (*) (Scene&, const StepResult&);

// Silent exactly when muted, or not soloed itself while another live, active
// instance of its group is soloed: heard through a witness track in each group
// with tracks, measured first, and through a track the step gave audio.
bool silencedBySolo (const Scene& scene, const Track* listener, float group)
{
    for (const auto& track : scene.tracks)
        if (track.get() != listener && track->active && track->solo > 0.5f && track->group == group)
            return true;
    return false;
}

std::string groupSummary (const Scene& scene, float group)
{
    std::string text;
    for (const auto& track : scene.tracks)
        if (track->group == group)
            text += " " + track->name + (track->solo > 0.5f ? " soloed" : " not soloed")
                  + (track->active ? (track->processing ? " active, processing on" : " active, processing off") : " inactive")
                  + ";";
    return text;
}

std::string checkSilence (Scene& scene, const StepResult& step)
{
    const auto verdict = [] (double level, bool silent, const std::string& who) -> std::string
    {
        if (silent && level >= kSilentBelow)
            return who + " plays (level " + levelText (level) + ") where it should be silent";
        if (! silent && level <= kAudibleAbove)
            return who + " is silent (level " + levelText (level) + ") where it should play";
        return {};
    };

    for (const auto group : kGroups)
    {
        if (std::none_of (scene.tracks.begin(), scene.tracks.end(), [&] (auto& t) { return t->group == (float) group; }))
            continue;

        const auto levels = render (*scene.witness, Render(),
                                    { { scene.id (param::group), normalised (param::group, (float) group) } });
        scene.noteLevels (levels, "the witness in group " + std::to_string (group));
        const bool silent = silencedBySolo (scene, nullptr, (float) group);
        if (auto problem = verdict (levels.loudest(), silent, "a witness track in group " + std::to_string (group));
            ! problem.empty())
            return problem + "; group " + std::to_string (group) + ":" + groupSummary (scene, (float) group);
    }

    if (const auto* track = step.rendered)
    {
        const bool silent = track->mute > 0.5f || (track->solo < 0.5f && silencedBySolo (scene, track, track->group));
        if (auto problem = verdict (step.renderedLevels.loudest(), silent, track->name + (track->mute > 0.5f ? " (muted)" : ""));
            ! problem.empty())
            return problem + "; group " + std::to_string ((int) track->group) + ":" + groupSummary (scene, track->group);
    }
    return {};
}

std::string checkStateComesBack (Scene&, const StepResult& step)
{
    for (const auto& saved : step.saved)
    {
        const auto fresh = makeInstance();
        fresh->restore (saved.blob);
        const auto again = fresh->state();
        if (again != saved.blob)
            return "the state saved from " + saved.from + ", loaded into a fresh instance and saved again, differs: "
                 + firstDifference (saved.blob, again);
    }
    return {};
}

// A fresh instance on another layout (a project reopened after its output
// changed, the host setting the layout first): it restores the state
// unchanged and, once on stereo, renders the response the state names from
// the first block of an offline render.
std::string checkReopening (Scene& scene, const StepResult& step)
{
    for (const auto& saved : step.saved)
    {
        const auto& arrangement = kArrangements[1 + scene.draw ((int) std::size (kArrangements) - 1)];
        const auto where = "reopening the state saved from " + saved.from + " under " + arrangement.name;
        const auto probe = makeInstance();
        if (probe->setArrangements (arrangement.input, arrangement.output) != Steinberg::kResultTrue)
            return where + ": the layout was refused";
        probe->restore (saved.blob);
        if (const auto again = probe->state(); again != saved.blob)
            return where + ": the state changed: " + firstDifference (saved.blob, again);

        if (arrangement.output != SpeakerArr::kStereo
            && probe->setArrangements (arrangement.input, SpeakerArr::kStereo) != Steinberg::kResultTrue)
            return where + ": stereo was refused";

        // The listening mix; out of the track's group, unmuted and unsoloed, so
        // that nothing else decides.
        std::vector<SdkHostedPlugin::ParameterChange> changes;
        for (const auto& [index, value] : kListeningMix)
            changes.emplace_back (scene.id (index), normalised (index, value));
        for (const auto& [index, value] : { std::pair<int, float> { param::mute, 0.0f }, { param::solo, 0.0f },
                                            { param::bypass, 0.0f }, { param::group, kProbeGroup } })
            changes.emplace_back (scene.id (index), normalised (index, value));

        Render r;
        r.mode = kOffline;
        r.rate = saved.setup.has_value() ? saved.setup->rate : 48000.0;
        r.maxBlock = saved.setup.has_value() ? saved.setup->maxBlock : 512;
        r.inputs = countSpeakers (arrangement.input);
        r.seconds = 0.08;
        r.measuredFrom = 0.02; // past the 5 ms crossfade into the response
        if (! succeeded (probe->setupProcessing (kOffline, r.rate, r.maxBlock)) || ! succeeded (probe->setActive (true)))
            return where + ": it did not start";
        probe->setProcessing (true);
        const auto levels = render (*probe, r, changes);
        probe->setProcessing (false);
        probe->setActive (false);
        scene.noteLevels (levels, where);

        const auto xml = stateXml (saved.blob);
        if (auto instead = heardInstead (scene.responses, levels, rootAttribute (xml, "impulsePath"), paramValue (xml, "useIR") > 0.5);
            ! instead.empty())
            return where + ", then stereo, offline " + std::to_string ((int) r.rate) + " Hz: " + instead;
    }
    return {};
}

// An export plays what the track's state names from its start: the response
// (with "Use imported IR" on and the file there), else the room; whatever
// came before (restores, rate and layout changes, suspension).
std::string checkExportPlaysTheState (Scene& scene, const StepResult& step)
{
    const auto* track = step.rendered;
    if (track == nullptr || ! step.listened || track->mute > 0.5f || track->bypass > 0.5f
        || (track->solo < 0.5f && silencedBySolo (scene, track, track->group)))
        return {};
    if (auto instead = heardInstead (scene.responses, step.renderedLevels, track->impulsePath, track->useIR > 0.5f); ! instead.empty())
        return track->name + ": " + instead;
    return {};
}

// Each live track holds what the host last gave it: its solo, mute, group,
// "Use imported IR" and response path (a restore naming a response that can
// be had keeps "Use imported IR" as the state says, whatever the layout and
// however many restores came before the next block).
std::string checkWhatTheHostSetStays (Scene& scene, const StepResult&)
{
    for (const auto& track : scene.tracks)
    {
        const auto xml = stateXml (track->plugin->state());
        std::string wrong;
        for (const int index : { (int) param::solo, (int) param::mute, (int) param::group, (int) param::useIR })
        {
            const auto expected = *modelled (*track, index);
            const auto actual = paramValue (xml, ParameterTable[(size_t) index].id);
            if (actual != (double) expected)
                wrong += std::string (" ") + ParameterTable[(size_t) index].id + " is " + levelText (actual) + ", not "
                       + levelText (expected) + ";";
        }
        if (const auto path = rootAttribute (xml, "impulsePath"); path != track->impulsePath)
            wrong += " impulsePath is \"" + path + "\", not \"" + track->impulsePath + "\";";
        if (! wrong.empty())
            return track->name + " (" + track->arrangement->name + ", " + (track->active ? "active" : "inactive") + ")" + wrong;
    }
    return {};
}

std::string checkFinite (Scene& scene, const StepResult&)
{
    if (! scene.nonFinite)
        return {};
    return "a non-finite sample in the output of: " + scene.nonFiniteWhere;
}

struct Checker
{
    const char* invariant;
    Check check;
};

// The witness listens first: what the others render must not hide a solo word
// that no longer holds.
const Checker kCheckers[] = {
    { "the group's silence follows the solo parameters", checkSilence },
    { "a saved state comes back byte for byte", checkStateComesBack },
    { "reopening keeps the response and \"Use imported IR\", heard on stereo", checkReopening },
    { "an export plays what the state names", checkExportPlaysTheState },
    { "what the host set stays", checkWhatTheHostSetStays },
    { "no NaN or infinity in any output", checkFinite },
};

//==============================================================================
struct Outcome
{
    int steps = 0;
    std::string failure;
};

// One sequence: the host opens a project of two tracks and plays it, then
// makes random steps. Stops at the first step after which an invariant fails.
Outcome runSequence (unsigned seed, int sequence, const Responses& responses)
{
    Scene scene (seed, sequence, responses);
    scene.witness = makeInstance();
    if (! scene.witness->isLoaded())
        return { 0, "the module made no instance" };
    scene.witness->start (48000.0, 512);
    for (const auto& spec : ParameterTable)
        scene.ids.push_back (scene.witness->parameterId (spec.name));

    std::vector<std::string> log;
    Outcome outcome;
    const auto stepAndCheck = [&] (const std::function<StepResult()>& makeStep) -> bool
    {
        auto step = makeStep();
        ++outcome.steps;
        log.push_back (step.description);
        std::string failure;
        if (! step.problem.empty())
            failure = "the host call failed: " + step.problem;
        for (const auto& checker : kCheckers)
            if (failure.empty())
                if (auto found = checker.check (scene, step); ! found.empty())
                    failure = std::string (checker.invariant) + ": " + found;
        if (failure.empty())
            return true;

        std::ostringstream text;
        text << "seed " << seed << ", sequence " << sequence << ", after step " << log.size() << " (" << log.back()
             << "):\n  " << failure << "\nSteps (replay with VELMORA_SEQUENCE_SEED=" << seed << " VELMORA_SEQUENCE="
             << sequence << "):\n";
        for (size_t i = 0; i < log.size(); ++i)
            text << "  " << i + 1 << ". " << log[i] << "\n";
        outcome.failure = text.str();
        return false;
    };

    // The project opens and plays.
    const auto onTrack = [&] (Action action, int index)
    {
        return [&scene, action, index]
        {
            StepResult step;
            action (scene, scene.tracks[(size_t) index].get(), step);
            return step;
        };
    };
    const auto setUpStereo = [&] (int index)
    {
        return [&scene, index]
        {
            auto& track = *scene.tracks[(size_t) index];
            StepResult step;
            step.description = track.name + " setupProcessing " + Setup { kRealtime, 48000.0, 512 }.text();
            track.setup = Setup { kRealtime, 48000.0, 512 };
            if (! succeeded (track.plugin->setupProcessing (kRealtime, 48000.0, 512)))
                step.problem = "refused";
            return step;
        };
    };
    for (int i = 0; i < kMinTracks; ++i)
    {
        if (! stepAndCheck ([&] { StepResult step; createTrack (scene, nullptr, step); return step; })
            || ! stepAndCheck (setUpStereo (i)) || ! stepAndCheck (onTrack (activate, i))
            || ! stepAndCheck (onTrack (startProcessing, i)) || ! stepAndCheck (onTrack (processTrack, i)))
            return outcome;
    }

    for (int i = 0; i < kStepsPerSequence; ++i)
        if (! stepAndCheck ([&] { return runRandomStep (scene); }))
            return outcome;
    return outcome;
}

} // namespace

TEST (HostSequenceRun, InvariantsHoldAfterEveryStep)
{
    const auto seed = (unsigned) environmentNumber ("VELMORA_SEQUENCE_SEED").value_or (kDefaultSeed);
    const auto count = (int) environmentNumber ("VELMORA_SEQUENCES").value_or (kDefaultSequences);
    const auto only = environmentNumber ("VELMORA_SEQUENCE");
    std::printf ("Sequence run: seed %u (VELMORA_SEQUENCE_SEED), %d sequences of %d random steps\n", seed, count,
                 kStepsPerSequence);

    const Responses responses;
    const auto started = std::chrono::steady_clock::now();
    int steps = 0, failed = 0;
    for (int sequence = only.has_value() ? (int) *only : 0; sequence < (only.has_value() ? (int) *only + 1 : count); ++sequence)
    {
        Outcome outcome;
        finishWithin (std::chrono::seconds (120), "sequence " + std::to_string (sequence) + " of seed " + std::to_string (seed),
                      [&] { outcome = runSequence (seed, sequence, responses); });
        steps += outcome.steps;
        if (! outcome.failure.empty())
        {
            ++failed;
            ADD_FAILURE() << outcome.failure;
        }
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("Sequence run: %d steps checked (%d checks each), %d sequences failed, %.1f s\n", steps,
                 (int) std::size (kCheckers), failed, seconds);
}
