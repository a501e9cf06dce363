#include "registry/InstanceRegistry.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace velmora;
using velmora::test::finishWithin;
using velmora::test::Flag;

namespace
{

// A stand-in for a processor: parameter atomics, a peak and a log of the
// parameter calls it received. Unregisters itself.
struct FakeInstance
{
    explicit FakeInstance (int group = 1, std::vector<std::string>* callLog = nullptr)
        : log (callLog)
    {
        static int counter = 0;
        id = "fake-" + std::to_string (++counter);
        for (size_t i = 0; i < values.size(); ++i)
            values[i].store (ParameterTable[i].defaultValue);
        values[param::group].store ((float) group);

        ParameterPointers pointers;
        for (size_t i = 0; i < values.size(); ++i)
            pointers[i] = &values[i];

        slot = InstanceRegistry::get().registerInstance (
            id, pointers, &peak,
            [this] (int index, float value)
            {
                values[(size_t) index].store (value);
                if (log != nullptr)
                    log->push_back (id + ":" + std::to_string (index));
            },
            std::string(),
            [this] (int index, bool starting)
            {
                if (log != nullptr)
                    log->push_back (id + (starting ? " begin " : " end ") + std::to_string (index));
            });
    }

    ~FakeInstance() { InstanceRegistry::get().unregisterInstance (id); }

    std::string id;
    std::array<std::atomic<float>, kNumParameters> values;
    std::atomic<float> peak { 0.0f };
    std::vector<std::string>* log;
    int slot = -1;
};

// A copy of the instance's entry in its group's snapshot.
TrackInfo infoOf (const std::string& id, int group = 1)
{
    for (auto& info : InstanceRegistry::get().snapshotGroup (group))
        if (info.id == id)
            return info;
    ADD_FAILURE() << id << " not in group " << group;
    return {};
}

std::vector<std::string> idsOf (const std::vector<TrackInfo>& infos)
{
    std::vector<std::string> ids;
    for (const auto& info : infos)
        ids.push_back (info.id);
    return ids;
}

} // namespace

TEST (InstanceRegistry, FirstRegistrationGetsSlotZeroAndDefaultName)
{
    FakeInstance a;
    ASSERT_EQ (a.slot, 0);

    const auto infos = InstanceRegistry::get().snapshotGroup (1);
    ASSERT_EQ (infos.size(), 1u);
    EXPECT_EQ (infos[0].trackName, "Track 1");
    EXPECT_EQ (infos[0].colour, 0xffd6bc86u);
    EXPECT_EQ (infos[0].artwork, -1);
    EXPECT_EQ (infos[0].outputFormat, "Stereo / classic");
    EXPECT_FLOAT_EQ (infos[0].parameters[param::x], -0.65f);
    EXPECT_EQ (InstanceRegistry::get().slotWords[0].load(), 1u);
}

// Snapshots read the layout an instance published and its switches, never
// the instance's own objects.
TEST (InstanceRegistry, OutputFormatIsThePublishedLayoutOrWhatTheSwitchesChoose)
{
    struct Case { std::string layout; float useIR, hoaStereo; std::string expected; };
    const Case cases[] {
        { "AmbiX / ACN-SN3D / 16 ch", 1, 1, "AmbiX / ACN-SN3D / 16 ch" },
        { "5.1 Surround / HOA3 decode", 0, 1, "5.1 Surround / HOA3 decode" },
        { "", 1, 1, "Stereo / imported IR" },
        { "", 0, 1, "Stereo / HOA3 decode" },
        { "", 0, 0, "Stereo / classic" },
    };
    FakeInstance a;
    for (const auto& c : cases)
    {
        InstanceRegistry::get().setOutputLayout (a.id, c.layout);
        a.values[param::useIR].store (c.useIR);
        a.values[param::hoaStereo].store (c.hoaStereo);
        EXPECT_EQ (infoOf (a.id).outputFormat, c.expected);
    }
}

TEST (InstanceRegistry, FullRegistryGivesMinusOneAndKeepsEntries)
{
    std::vector<std::unique_ptr<FakeInstance>> instances;
    for (int i = 0; i < kNumSlots; ++i)
    {
        instances.push_back (std::make_unique<FakeInstance>());
        ASSERT_EQ (instances.back()->slot, i);
    }

    FakeInstance overflow;
    EXPECT_EQ (overflow.slot, -1);
    EXPECT_EQ (InstanceRegistry::get().snapshotGroup (1).size(), (size_t) kNumSlots);
    EXPECT_EQ (instances.back()->slot, 127);
    EXPECT_EQ (InstanceRegistry::get().snapshotGroup (1).back().trackName, "Track 128");

    // An unlinked instance is found by no operation.
    InstanceRegistry::get().setTrackNameAndColour (overflow.id, "Ghost", 0xff000000u);
    for (const auto& info : InstanceRegistry::get().snapshotGroup (1))
        EXPECT_NE (info.trackName, "Ghost");
}

TEST (InstanceRegistry, FreedSlotIsReusedButEntryGoesLast)
{
    std::vector<std::unique_ptr<FakeInstance>> instances;
    for (int i = 0; i < 10; ++i)
        instances.push_back (std::make_unique<FakeInstance>());

    instances[5].reset();
    EXPECT_EQ (InstanceRegistry::get().slotWords[5].load(), 0u);

    FakeInstance reused;
    EXPECT_EQ (reused.slot, 5);

    const auto infos = InstanceRegistry::get().snapshotGroup (1);
    ASSERT_EQ (infos.size(), 10u);
    EXPECT_EQ (infos.back().id, reused.id);
    EXPECT_EQ (infos.back().trackName, "Track 6");
}

TEST (InstanceRegistry, NamesAreCutAtSixtyFourCharacters)
{
    FakeInstance a;
    auto& registry = InstanceRegistry::get();

    struct Case { std::string name; std::string expected; };
    const std::string seventy (70, 'a');
    std::string umlauts;
    for (int i = 0; i < 70; ++i)
        umlauts += "\xc3\xa4"; // two bytes each
    std::string expectedUmlauts;
    for (int i = 0; i < 64; ++i)
        expectedUmlauts += "\xc3\xa4";

    const Case cases[] = {
        { "Violins I", "Violins I" },
        { seventy, std::string (64, 'a') },
        { umlauts, expectedUmlauts },
        { std::string (64, 'b'), std::string (64, 'b') },
    };

    for (const auto& c : cases)
    {
        registry.setTrackNameAndColour (a.id, c.name, 0xff112233u);
        EXPECT_EQ (infoOf (a.id).trackName, c.expected);
    }

    // An empty name keeps the old one while the colour still changes.
    registry.setTrackNameAndColour (a.id, "Cellos", 0xff112233u);
    registry.setTrackNameAndColour (a.id, "", 0xff445566u);
    const auto info = infoOf (a.id);
    EXPECT_EQ (info.trackName, "Cellos");
    EXPECT_EQ (info.colour, 0xff445566u);
}

TEST (InstanceRegistry, ArtworkIsClamped)
{
    FakeInstance a;
    auto& registry = InstanceRegistry::get();

    const std::pair<int, int> cases[] = { { 20, 15 }, { -5, -1 }, { 7, 7 }, { -1, -1 }, { 15, 15 } };
    for (const auto& [given, stored] : cases)
    {
        registry.setArtwork (a.id, given);
        EXPECT_EQ (infoOf (a.id).artwork, stored) << given;
    }
}

TEST (InstanceRegistry, SetParameterIgnoresBadIndexAndUnknownId)
{
    std::vector<std::string> log;
    FakeInstance a (1, &log);
    auto& registry = InstanceRegistry::get();

    registry.setParameter (a.id, 38, 0.5f, true);
    registry.setParameter (a.id, static_cast<std::uint32_t> (-1), 0.5f, true);
    registry.setParameter ("not-registered", 0, 0.5f, true);
    registry.setParameter ("not-registered", 0, 0.5f, false);
    EXPECT_TRUE (log.empty());

    registry.setParameter (a.id, 37, 10.0f, false);
    ASSERT_EQ (log.size(), 1u);
    EXPECT_FLOAT_EQ (a.values[37].load(), 10.0f);
}

TEST (InstanceRegistry, PropagationReachesOnlyTheTargetsGroupInListOrder)
{
    std::vector<std::string> log;
    FakeInstance b (3, &log), other (5, &log), target (3, &log), c (3, &log);
    auto& registry = InstanceRegistry::get();

    registry.setParameter (target.id, param::wet, 0.8f, true);
    EXPECT_EQ (log, (std::vector<std::string> { target.id + ":3", b.id + ":3", c.id + ":3" }));
    EXPECT_FLOAT_EQ (other.values[param::wet].load(), ParameterTable[param::wet].defaultValue);

    log.clear();
    registry.setParameter (target.id, param::wet, 0.1f, false);
    EXPECT_EQ (log, (std::vector<std::string> { target.id + ":3" }));
}

TEST (InstanceRegistry, HeldGesturesReachWhatSetParameterReaches)
{
    std::vector<std::string> log;
    FakeInstance b (3, &log), other (5, &log), target (3, &log);
    auto& registry = InstanceRegistry::get();

    struct Case { std::uint32_t index; bool propagate; std::vector<std::string> reached; };
    const Case cases[] {
        { param::micX, true, { target.id, b.id } },
        { param::x, false, { target.id } },
        { 38, true, {} },
    };
    for (const auto& c : cases)
    {
        log.clear();
        const auto reached = registry.beginParameterGesture (target.id, c.index, c.propagate);
        EXPECT_EQ (reached, c.reached);
        for (const auto& id : reached)
            registry.endParameterGesture (id, c.index);

        std::vector<std::string> expected;
        for (const auto& id : c.reached)
            expected.push_back (id + " begin " + std::to_string (c.index));
        for (const auto& id : c.reached)
            expected.push_back (id + " end " + std::to_string (c.index));
        EXPECT_EQ (log, expected);
    }

    log.clear();
    EXPECT_TRUE (registry.beginParameterGesture ("nobody", param::x, true).empty());
    registry.endParameterGesture ("nobody", param::x);
    EXPECT_TRUE (log.empty());
}

TEST (InstanceRegistry, PropagatedGroupChangeMovesTheWholeOldGroup)
{
    FakeInstance a (2), b (2), c (4);
    auto& registry = InstanceRegistry::get();

    registry.setParameter (a.id, param::group, 4.0f, true);
    EXPECT_TRUE (registry.snapshotGroup (2).empty());
    EXPECT_EQ (idsOf (registry.snapshotGroup (4)), (std::vector<std::string> { a.id, b.id, c.id }));
}

TEST (InstanceRegistry, SnapshotOfGroupsOutsideTheRangeIsEmpty)
{
    FakeInstance a (1), b (16);
    for (int group : { 0, 17, -1 })
        EXPECT_TRUE (InstanceRegistry::get().snapshotGroup (group).empty()) << group;
    EXPECT_EQ (InstanceRegistry::get().snapshotGroup (16).size(), 1u);
}

TEST (InstanceRegistry, NonFiniteGroupCountsAsDefaultGroup)
{
    FakeInstance a (1);
    a.values[param::group].store (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (InstanceRegistry::get().snapshotGroup (1).size(), 1u);
    a.values[param::group].store (std::numeric_limits<float>::infinity());
    EXPECT_EQ (InstanceRegistry::get().snapshotGroup (1).size(), 1u);
}

namespace
{
// Parameter values and a peak for an instance registered by the test itself.
struct HandMadeInstance
{
    HandMadeInstance()
    {
        for (size_t i = 0; i < pointers.size(); ++i)
        {
            values[i].store (ParameterTable[i].defaultValue);
            pointers[i] = &values[i];
        }
    }

    std::atomic<float> values[kNumParameters];
    std::atomic<float> peak { 0.0f };
    ParameterPointers pointers;
};

// Registered with one callback for both parameter and gesture calls, which
// the test supplies; unregistered when it goes, unless it went already.
struct HandMadeRegistration
{
    HandMadeRegistration (std::string idIn, std::function<void()> onCall)
        : id (std::move (idIn)), call (std::move (onCall))
    {
        slot = InstanceRegistry::get().registerInstance (id, instance.pointers, &instance.peak,
                                                         [this] (int, float) { call(); },
                                                         std::string(),
                                                         [this] (int, bool) { call(); });
    }

    ~HandMadeRegistration() { InstanceRegistry::get().unregisterInstance (id); }

    std::string id;
    std::function<void()> call;
    HandMadeInstance instance;
    int slot = -1;
};

// Generous for the sanitizer builds and Wine: a step that is due takes far less.
constexpr std::chrono::milliseconds kDeadline { 5000 };

// Once unregistering has nothing left to do but return, it gets this long to
// show that it returns early.
constexpr std::chrono::milliseconds kGrace { 300 };

// A whole case of threads; a hang ends the test program, naming the case.
constexpr std::chrono::seconds kCaseLimit { 30 };

bool isRegistered (const std::string& id)
{
    for (const auto& info : InstanceRegistry::get().snapshotGroup (1))
        if (info.id == id)
            return true;
    return false;
}

// Unregistering has begun once the entry has left the registry.
bool waitUntilUnregistering (const std::string& id)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (isRegistered (id))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The three kinds of call the registry makes into an instance.
enum class RegistryCall { setParameter, beginGesture, endGesture };

const char* nameOf (RegistryCall call)
{
    return call == RegistryCall::setParameter ? "setParameter" : call == RegistryCall::beginGesture ? "begin gesture" : "end gesture";
}

void makeCall (RegistryCall call, const std::string& id, bool propagate = false)
{
    auto& registry = InstanceRegistry::get();
    if (call == RegistryCall::setParameter)
        registry.setParameter (id, param::x, 0.1f, propagate);
    else if (call == RegistryCall::beginGesture)
        registry.beginParameterGesture (id, param::x, propagate);
    else
        registry.endParameterGesture (id, param::x);
}

constexpr RegistryCall allCalls[] { RegistryCall::setParameter, RegistryCall::beginGesture, RegistryCall::endGesture };
} // namespace

// A host that destroys an instance on its own thread while the editor's
// thread is inside a call into it must not free the instance under that call.
TEST (InstanceRegistry, UnregisteringWaitsForACallRunningOnAnotherThread)
{
    for (const auto call : allCalls)
    {
        SCOPED_TRACE (nameOf (call));
        finishWithin (kCaseLimit, nameOf (call), [&]
        {
            // "freed" stands for the host freeing the instance once
            // unregistering returned; the memory itself stays, so a fault
            // shows as a failed check rather than a crash.
            std::atomic<bool> freed { false }, calledWhileFreed { false };
            Flag entered, release, unregistered;
            HandMadeRegistration registration ("slow-call", [&]
            {
                entered.raise();
                release.waitFor (kDeadline);
                calledWhileFreed = calledWhileFreed || freed;
            });
            const auto id = registration.id;

            std::thread editorThread ([&] { makeCall (call, id); });
            EXPECT_TRUE (entered.waitFor (kDeadline));

            std::thread hostThread ([&]
            {
                InstanceRegistry::get().unregisterInstance (id);
                freed = true;
                unregistered.raise();
            });
            EXPECT_TRUE (waitUntilUnregistering (id));
            EXPECT_FALSE (unregistered.waitFor (kGrace)) << "unregistering returned while a call into the instance ran";

            release.raise();
            EXPECT_TRUE (unregistered.waitFor (kDeadline));
            editorThread.join();
            hostThread.join();
            EXPECT_FALSE (calledWhileFreed);
        });
    }
}

// A call already on its way (one parameter set for a whole group) does not
// reach an instance whose unregistering began before the call got to it.
TEST (InstanceRegistry, NoCallStartsOnceUnregisteringHasBegun)
{
    for (const auto call : { RegistryCall::setParameter, RegistryCall::beginGesture })
    {
        SCOPED_TRACE (nameOf (call));
        finishWithin (kCaseLimit, nameOf (call), [&]
        {
            Flag entered, release;
            std::atomic<bool> freed { false }, calledWhileFreed { false };
            HandMadeRegistration first ("first-of-group", [&]
            {
                entered.raise();
                release.waitFor (kDeadline);
            });
            HandMadeRegistration second ("second-of-group", [&] { calledWhileFreed = calledWhileFreed || freed; });

            std::thread editorThread ([&] { makeCall (call, first.id, true); });
            EXPECT_TRUE (entered.waitFor (kDeadline));

            // Nothing runs in the second instance yet: unregistering it returns at once.
            std::thread hostThread ([&]
            {
                InstanceRegistry::get().unregisterInstance (second.id);
                freed = true;
            });
            hostThread.join();

            release.raise();
            editorThread.join();
            EXPECT_FALSE (calledWhileFreed);
        });
    }
}

// A callback may re-enter the registry, unregister its own instance or
// destroy it, on its own thread, while the registry call that reached it is
// still on the stack.
TEST (InstanceRegistry, ACallbackMayReenterOrEndItsOwnInstance)
{
    enum class Action { reenter, unregister, destroy };
    struct Case { const char* what; Action action; };
    const Case cases[] {
        { "re-enters", Action::reenter },
        { "unregisters itself", Action::unregister },
        { "destroys itself", Action::destroy },
    };
    auto& registry = InstanceRegistry::get();
    for (const auto& c : cases)
    {
        for (const auto call : allCalls)
        {
            const auto what = std::string (c.what) + ", " + nameOf (call);
            SCOPED_TRACE (what);
            finishWithin (kCaseLimit, what, [&]
            {
                int calls = 0;
                std::size_t snapshotSize = 0;
                std::unique_ptr<HandMadeRegistration> registration;
                registration = std::make_unique<HandMadeRegistration> ("self-ending", [&]
                {
                    if (++calls > 1)
                        return;
                    if (c.action == Action::reenter)
                    {
                        snapshotSize = registry.snapshotGroup (1).size();
                        makeCall (call, "self-ending");
                    }
                    else if (c.action == Action::unregister)
                        registry.unregisterInstance ("self-ending");
                    else
                        registration.reset();
                });

                makeCall (call, "self-ending");
                if (c.action == Action::reenter)
                {
                    EXPECT_EQ (calls, 2);
                    EXPECT_EQ (snapshotSize, 1u);
                    return;
                }

                // Gone for good: nothing reaches it any more.
                EXPECT_FALSE (isRegistered ("self-ending"));
                makeCall (call, "self-ending");
                EXPECT_EQ (calls, 1);
            });
        }
    }
}

// Two callbacks on two threads, each ending the other's instance: neither
// waits for the other for ever, and no instance is called once it has gone.
// Calls into instances run one at a time, so the second waits for the first
// (and the unregistering it makes) and then finds its own instance gone.
TEST (InstanceRegistry, CallbacksEndingEachOthersInstancesOnTwoThreads)
{
    for (const auto call : allCalls)
    {
        SCOPED_TRACE (nameOf (call));
        finishWithin (kCaseLimit, nameOf (call), [&]
        {
            std::atomic<int> calls { 0 };
            std::atomic<bool> calledWhileFreed { false };
            struct Side
            {
                std::atomic<bool> freed { false };
                Flag entered;
                std::unique_ptr<HandMadeRegistration> registration;
            } first, second;

            // Each callback gives the other the time to be running too, as it
            // could on a busy machine, then ends the other's instance.
            const auto ending = [&] (Side& own, Side& other, std::string otherId)
            {
                return [&, otherId]
                {
                    calledWhileFreed = calledWhileFreed || own.freed;
                    ++calls;
                    own.entered.raise();
                    other.entered.waitFor (kGrace);
                    InstanceRegistry::get().unregisterInstance (otherId);
                    other.freed = true;
                };
            };
            first.registration = std::make_unique<HandMadeRegistration> ("ends-the-second", ending (first, second, "ends-the-first"));
            second.registration = std::make_unique<HandMadeRegistration> ("ends-the-first", ending (second, first, "ends-the-second"));

            std::thread one ([&] { makeCall (call, "ends-the-second"); });
            std::thread two ([&] { makeCall (call, "ends-the-first"); });
            one.join();
            two.join();

            EXPECT_FALSE (calledWhileFreed);
            EXPECT_EQ (calls, 1);
            EXPECT_NE (isRegistered ("ends-the-second"), isRegistered ("ends-the-first"));
        });
    }
}

// A call still running while its instance unregisters may write the
// instance's solo word (a solo set from another instance's editor): the word
// is freed after it, so that neither the slot nor the solo outlives the instance.
TEST (InstanceRegistry, AWordWrittenDuringUnregisteringDoesNotOutliveIt)
{
    finishWithin (kCaseLimit, "word written while unregistering", [&]
    {
        auto& words = InstanceRegistry::get().slotWords;
        Flag entered, release;
        HandMadeRegistration registration ("solos-while-going", [&]
        {
            entered.raise();
            release.waitFor (kDeadline);
            words[(size_t) registration.slot].store (makeSlotWord (true, 1));
        });
        ASSERT_GE (registration.slot, 0);

        std::thread editorThread ([&] { makeCall (RegistryCall::setParameter, registration.id); });
        EXPECT_TRUE (entered.waitFor (kDeadline));
        std::thread hostThread ([&] { InstanceRegistry::get().unregisterInstance (registration.id); });
        EXPECT_TRUE (waitUntilUnregistering (registration.id));
        release.raise();
        editorThread.join();
        hostThread.join();

        EXPECT_EQ (words[(size_t) registration.slot].load(), 0u);
        EXPECT_FALSE (isSilencedBySolo (words, 1));
    });
}

// Hosts answer a parameter or gesture call on threads of their own: while a
// callback runs, another thread reaches everything of the registry that a
// host reaches through an instance without waiting for it. Only calls into
// instances (made by editors) wait for one another.
TEST (InstanceRegistry, CallbacksRunOutsideTheRegistryLock)
{
    auto& registry = InstanceRegistry::get();

    // Whether another thread got through the registry within the deadline.
    // The thread is joined after the registry call, so a lock held around
    // the callback makes this case fail rather than wait for itself.
    std::vector<std::thread> others;
    const auto otherThreadGetsIn = [&]
    {
        auto done = std::make_shared<Flag>();
        others.emplace_back ([&registry, done]
        {
            // Saving, restoring, track reports, layout changes, instances coming and going.
            registry.snapshotGroup (1);
            registry.setTrackNameAndColour ("host-calls-back", "Horns", 0xff336699u);
            registry.setArtwork ("host-calls-back", 3);
            registry.setOutputLayout ("host-calls-back", "AmbiX / ACN-SN3D / 16 ch");
            HandMadeInstance another;
            registry.registerInstance ("comes-and-goes", another.pointers, &another.peak, [] (int, float) {}, std::string());
            registry.unregisterInstance ("comes-and-goes");
            done->raise();
        });
        return done->waitFor (kDeadline);
    };

    std::vector<std::string> reached;
    HandMadeInstance instance;
    registry.registerInstance ("host-calls-back", instance.pointers, &instance.peak,
                               [&] (int, float) { reached.push_back (otherThreadGetsIn() ? "set" : "set blocked"); },
                               std::string(),
                               [&] (int, bool starting)
                               {
                                   const auto call = starting ? std::string ("begin") : std::string ("end");
                                   reached.push_back (otherThreadGetsIn() ? call : call + " blocked");
                               });
    finishWithin (kCaseLimit, "callbacks outside the lock", [&]
    {
        registry.beginParameterGesture ("host-calls-back", param::x, true);
        registry.setParameter ("host-calls-back", param::x, 0.1f, true);
        registry.endParameterGesture ("host-calls-back", param::x);
        for (auto& thread : others)
            thread.join();
    });
    registry.unregisterInstance ("host-calls-back");
    EXPECT_EQ (reached, (std::vector<std::string> { "begin", "set", "end" }));
}

TEST (SoloWords, SilencingFollowsGroupAndSolo)
{
    SlotWords words {};
    auto set = [&] (int slot, std::uint32_t value) { words[(size_t) slot].store (value); };

    // A freshly registered slot (1) never silences anyone.
    set (0, kSlotLive);
    EXPECT_FALSE (isSilencedBySolo (words, 0));
    EXPECT_FALSE (isSilencedBySolo (words, 2));

    set (1, makeSlotWord (true, 2));
    set (2, makeSlotWord (false, 2));
    set (3, makeSlotWord (false, 3));
    EXPECT_TRUE (isSilencedBySolo (words, 2));
    EXPECT_FALSE (isSilencedBySolo (words, 3));

    // Solo without the live bit is not a solo.
    SlotWords stale {};
    stale[0].store (kSlotSolo | (2u << 2));
    EXPECT_FALSE (isSilencedBySolo (stale, 2));
}

// One word, several writers: the audio thread every block, a parameter
// change on any thread, activation. A writer that made its word before
// another writer's change and stores it after that writer stored the new one
// makes it again and stores the new one too, in either direction.
TEST (SoloWords, AWordStoredLateIsStoredAgainByItsWriter)
{
    for (const bool soloedBefore : { true, false })
    {
        SCOPED_TRACE (soloedBefore ? "solo goes off" : "solo goes on");
        std::atomic<bool> soloed { soloedBefore };
        std::atomic<std::uint32_t> word { kSlotLive };
        const auto fromParameters = [&] { return makeSlotWord (soloed.load(), 2); };

        bool changed = false;
        publishSlotWord (word, [&]
        {
            const auto made = fromParameters();
            if (! std::exchange (changed, true))
            {
                // Between making and storing: the change and its own writer.
                soloed = ! soloedBefore;
                publishSlotWord (word, fromParameters);
            }
            return made;
        });
        EXPECT_EQ (word.load(), makeSlotWord (! soloedBefore, 2));
    }
}

TEST (SoloWords, SceneGroupConversion)
{
    const std::pair<float, int> cases[] = {
        { 1.0f, 1 }, { 16.0f, 16 }, { 3.9f, 3 }, { -0.5f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 1 },
        { std::numeric_limits<float>::infinity(), 1 },
        { -std::numeric_limits<float>::infinity(), 1 },
        { 3.0e30f, 1000000 },
    };
    for (const auto& [value, group] : cases)
        EXPECT_EQ (sceneGroupFromValue (value), group) << value;
}

TEST (SoloWords, AudioThreadsScanWhileInstancesComeAndGo)
{
    // The audio side uses only get() and the words; the message side registers
    // and unregisters meanwhile. Meant to be run under ThreadSanitizer.
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        int silenced = 0;
        do
        {
            auto& words = InstanceRegistry::get().slotWords;
            words[kNumSlots - 1].store (makeSlotWord (true, 2), std::memory_order_relaxed);
            silenced += isSilencedBySolo (words, 2) ? 1 : 0;
        } while (! done.load());
        EXPECT_GT (silenced, 0);
    });

    for (int round = 0; round < 200; ++round)
    {
        FakeInstance a (2), b (3);
        InstanceRegistry::get().setParameter (a.id, param::solo, 1.0f, true);
        EXPECT_EQ (InstanceRegistry::get().snapshotGroup (2).size(), 1u);
    }
    done.store (true);
    audio.join();
    InstanceRegistry::get().slotWords[kNumSlots - 1].store (0);
}
