// The world streamer on a real loader thread with a scripted pack load: slices of 2, 4 and 8 ms on a
// hand-driven tick clock, the first turn without a job, loads that run to the end while the main thread
// waits, loader errors kept and rethrown, the operation guards, draining, and the end-of-frame compaction.

#include "world/streaming/Streaming.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DeferredReleaseRing.h"
#include "support/ThrownMessage.h"
#include "support/WorldBuilder.h"
#include "world/streaming/StreamingFlags.h"
#include "world/streaming/WorldStreamer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Karnwick::Testing::ThrownMessage;

namespace Streaming = Engine::World::Streaming;
using Streaming::WorldStreamer;

// The tick clock (ns) while a test runs; only the pack load moves it, one millisecond per unit of work.
std::uint64_t streamerTicks = 0;
// Both threads use the counter without a lock; the turn-taking keeps them from touching it at the
// same time.
std::uint64_t ReadStreamerTicks() {
    return streamerTicks;
}

// What the scripted pack load did: the keys it was asked for (with the on-loader flag), how many units of
// work each turn of the loader ran, and what the calls it was told to make threw.
struct PackLog {
    std::vector<std::pair<std::uint32_t, bool>> loads;
    // One element per turn that did work, so the sum is the number of units run so far.
    std::vector<int> unitsPerTurn;
    std::vector<std::string> calls;
    int units = 20;
    bool fail = false;
    bool callEntryPoints = false;
    bool waitForArchive = false;
    // The slice deadline as it stood right after WaitForArchive returned.
    std::uint64_t deadlineAfterWait = 0;
};
// Written by the load during the loader's turns and read by the tests between turns. SetUp
// replaces it, so settings such as fail or units do not carry over to the next test.
PackLog pack;

// Runs as the loader's job, or on the calling thread when no streamer exists. It plays the
// settings in pack in a fixed order: fail, entry points, archive wait, then the units of work.
vur::ziz::WorldContainer* ScriptedPackLoad(std::uint32_t key, bool onLoader) {
    pack.loads.emplace_back(key, onLoader);
    // A direct load has no current streamer, so this return has to come before the dereference
    // below.
    if (!onLoader)
        return nullptr;
    WorldStreamer& streamer = *Streaming::CurrentStreamer();
    if (pack.fail)
        throw std::runtime_error("pack broke");
    // These calls are made from inside a running job. Continue leaves no entry in the log: it
    // merely has to return.
    if (pack.callEntryPoints) {
        pack.calls.push_back(Streaming::Start(streamer.superWorld) ? "start" : "no start");
        pack.calls.push_back(Streaming::RequestNearbyPack(7, true) ? "request" : "no request");
        Streaming::Continue();
        pack.calls.push_back(ThrownMessage([] { Streaming::RequestWorld(7); }));
        pack.calls.push_back(ThrownMessage([] { Streaming::Stop(); }));
    }
    if (pack.waitForArchive) {
        // Moves the clock before the wait, so that a restarted deadline can be told from the one
        // the turn began with.
        streamerTicks += 5'000'000;
        Streaming::WaitForArchive();
        pack.deadlineAfterWait = streamer.sliceDeadline;
    }
    // A yield shows as a new slice deadline once the turn comes back.
    pack.unitsPerTurn.push_back(0);
    for (int i = 0; i < pack.units; ++i) {
        streamerTicks += 1'000'000;
        ++pack.unitsPerTurn.back();
        const std::uint64_t deadline = streamer.sliceDeadline;
        Streaming::YieldIfOverBudget();
        // A yield after the last unit opens no new element, since no work follows it and a
        // trailing 0 would spoil the expected lists.
        if (streamer.sliceDeadline != deadline && i + 1 < pack.units)
            pack.unitsPerTurn.push_back(0);
    }
    return nullptr;
}

class WorldStreamerThreadedTest : public ::testing::Test {
protected:
    // The tick source and the pack loader are in place before Start creates the loader thread,
    // which uses both.
    void SetUp() override {
        pack = PackLog{};
        streamerTicks = 1'000'000'000;
        Engine::Core::Clock::SetTickSourceForTesting(&ReadStreamerTicks);
        Streaming::SetPackLoaderForTesting(&ScriptedPackLoad);
        savedLoading = Engine::Core::App().loadingActive;
        Engine::Core::App().loadingActive = false;
        savedDeadline = Streaming::CompactionDeadline();
        ASSERT_TRUE(Streaming::Start(&world.World()));
    }
    void TearDown() override {
        // Stopping comes first, while the scripted load and clock are still installed, because a
        // load under way may run on during the stop. It must also accept that a test has already
        // stopped the streamer.
        Streaming::Stop();
        Engine::Core::App().loadingActive = savedLoading;
        Streaming::CompactionDeadline() = savedDeadline;
        // Start raises these three process-wide flags, so they are lowered again for the tests
        // that follow.
        Streaming::FirstPackPending() = false;
        Streaming::ClearScriptFunctionsOnNextPack() = false;
        Streaming::WorldRewindAllowed() = false;
        Streaming::SetPackLoaderForTesting(nullptr);
        Engine::Core::Clock::SetTickSourceForTesting(nullptr);
    }
    static WorldStreamer& Streamer() { return *Streaming::CurrentStreamer(); }

    Karnwick::Testing::WorldBuilder world;
    bool savedLoading = false;
    std::int64_t savedDeadline = 0;
};

TEST_F(WorldStreamerThreadedTest, StartSetsTheProcessFlagsAndASecondStartIsRefused) {
    EXPECT_TRUE(Streaming::FirstPackPending());
    EXPECT_TRUE(Streaming::ClearScriptFunctionsOnNextPack());
    EXPECT_TRUE(Streaming::WorldRewindAllowed());
    EXPECT_FALSE(Streaming::Start(&world.World()));
    Streaming::Stop();
    EXPECT_EQ(Streaming::CurrentStreamer(), nullptr);
    // Even with no streamer running, a start without a world is refused and leaves none behind.
    EXPECT_FALSE(Streaming::Start(nullptr));
    EXPECT_EQ(Streaming::CurrentStreamer(), nullptr);
}

TEST_F(WorldStreamerThreadedTest, BackgroundLoadsRunInSlicesThatEachCallerChooses) {
    // The first turn runs no job: the request is stored, nothing loads.
    ASSERT_TRUE(Streaming::RequestNearbyPack(0x47000010, false));
    EXPECT_TRUE(pack.loads.empty());
    EXPECT_EQ(Streamer().requestedPack, 0x47000010u);
    EXPECT_FALSE(Streamer().teardownYieldRequested);

    // A load yields at the first budget check after its slice: 2 ms slices run 3 units, 4 ms slices 5.
    Streaming::Continue();
    ASSERT_EQ(pack.loads, (std::vector<std::pair<std::uint32_t, bool>>{{0x47000010, true}}));
    EXPECT_FALSE(Streamer().idle.load());
    EXPECT_FALSE(Streamer().teardownYieldActive);
    ASSERT_TRUE(Streaming::RequestNearbyPack(0x47000010, true));
    Streaming::Continue();
    // A check exactly at the deadline does not yield yet, hence 3 units for 2 ms and 5 for 4 ms.
    // The three turns are Continue, the nearby request and Continue again, 11 of the 20 units in
    // all.
    EXPECT_EQ(pack.unitsPerTurn, (std::vector<int>{3, 5, 3}));

    // The rest runs to the end in 2 ms slices; then the streamer is settled and gives no turns.
    while (!Streamer().idle.load())
        Streaming::Continue();
    EXPECT_EQ(Streamer().loadedPack, 0x47000010u);
    const std::size_t turns = pack.unitsPerTurn.size();
    // With the requested pack loaded, a further Continue neither resumes work nor loads the pack
    // again.
    Streaming::Continue();
    EXPECT_EQ(pack.unitsPerTurn.size(), turns);
    EXPECT_EQ(pack.loads.size(), 1u);
}

// Without the loading screen the 20 units run in one turn. With it, 8 ms slices yield after the
// ninth unit, giving 9, 9 and 2, and RequestWorld still returns only when the load is complete.
TEST_F(WorldStreamerThreadedTest, AWaitedLoadYieldsOnlyWhileTheLoadingScreenIsUp) {
    const struct {
        bool loadingScreen;
        std::vector<int> turns;
    } cases[] = {
        {false, {20}},
        {true, {9, 9, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loadingScreen);
        // Each case needs a fresh streamer, because the turn without a job comes once per loader
        // thread and Start raises the rewind flag again.
        Streaming::Stop();
        ASSERT_TRUE(Streaming::Start(&world.World()));
        pack.unitsPerTurn.clear();
        Engine::Core::App().loadingActive = c.loadingScreen;
        const std::uint32_t key = c.loadingScreen ? 0x0E00016C : 0x47000020;
        // Key 0x1 is never loaded: RequestWorld replaces it before the loader has run a job.
        ASSERT_TRUE(Streaming::RequestNearbyPack(0x1, false)); // the streamer's first turn: no load
        ASSERT_TRUE(pack.loads.empty());
        Streaming::RequestWorld(key);
        EXPECT_EQ(pack.loads, (std::vector<std::pair<std::uint32_t, bool>>{{key, true}}));
        EXPECT_EQ(pack.unitsPerTurn, c.turns);
        EXPECT_TRUE(Streamer().idle.load());
        EXPECT_FALSE(Streamer().urgent);
        EXPECT_TRUE(Engine::Core::Clock::Data().skipTime);
        EXPECT_TRUE(Engine::Core::Clock::Data().justResumed);
        // 0x0E00016C is one of the packs without the rewind.
        EXPECT_EQ(Streaming::WorldRewindAllowed(), !c.loadingScreen);
        // TearDown does not restore these clock flags, so the test clears them itself, also to let
        // the next case prove that they are set anew.
        Engine::Core::Clock::Data().skipTime = false;
        Engine::Core::Clock::Data().justResumed = false;
        pack.loads.clear();
    }
}

// RequestWorld falls back to a load on the calling thread, seen by the false in the log. The other
// entry points report false or do nothing.
TEST_F(WorldStreamerThreadedTest, WithoutAStreamerARequestedPackLoadsDirectly) {
    Streaming::Stop();
    Streaming::RequestWorld(0x47000030);
    EXPECT_EQ(pack.loads, (std::vector<std::pair<std::uint32_t, bool>>{{0x47000030, false}}));
    EXPECT_FALSE(Streaming::RequestNearbyPack(0x47000030, true));
    Streaming::Continue();
    EXPECT_FALSE(Streaming::ExchangeTeardownYield(false));
    Engine::Core::Clock::Data().skipTime = false;
    Engine::Core::Clock::Data().justResumed = false;
}

TEST_F(WorldStreamerThreadedTest, ALoaderErrorReachesTheMainThreadAndTheStreamerStillStops) {
    ASSERT_TRUE(Streaming::RequestNearbyPack(0x47000040, true));
    // The request above used up the turn without a job, so the failure can still be armed here and
    // strikes in the next turn.
    pack.fail = true;
    EXPECT_EQ(ThrownMessage([] { Streaming::Continue(); }), "pack broke");
    EXPECT_TRUE(Streamer().idle.load());
    // The error is kept, not consumed: each of these entry points throws it again. Stop does not,
    // so a failed streamer can still be taken down.
    EXPECT_EQ(ThrownMessage([] { Streaming::RequestNearbyPack(0x47000041, true); }), "pack broke");
    EXPECT_EQ(ThrownMessage([] { Streaming::RequestWorld(0x47000041); }), "pack broke");
    EXPECT_EQ(ThrownMessage([] { Streaming::CheckWorkerError(); }), "pack broke");
    EXPECT_NE(Streaming::CurrentStreamer(), nullptr);
    EXPECT_NO_THROW(Streaming::Stop());
    EXPECT_EQ(Streaming::CurrentStreamer(), nullptr);
}

TEST_F(WorldStreamerThreadedTest, TheLoaderThreadCannotStartStreamingOperations) {
    pack.callEntryPoints = true;
    // No units, so the load makes its calls and ends within the single turn that Continue gives
    // it.
    pack.units = 0;
    ASSERT_TRUE(Streaming::RequestNearbyPack(0x47000050, true));
    Streaming::Continue();
    // The entry points that return a bool refuse with false, while RequestWorld and Stop throw.
    // The load itself still completes.
    EXPECT_EQ(pack.calls,
              (std::vector<std::string>{"no start", "no request", "Recursive world streaming operation",
                                        "Recursive world streaming operation"}));
    EXPECT_TRUE(Streamer().idle.load());
}

TEST_F(WorldStreamerThreadedTest, AGuardedOperationCannotNestExceptAStopOfAStoppingStreamer) {
    // The guard lives until the end of the test body, so it is gone when TearDown calls Stop.
    Streaming::OperationGuard guard;
    EXPECT_FALSE(Streaming::Start(&world.World()));
    EXPECT_FALSE(Streaming::RequestNearbyPack(1, true));
    EXPECT_EQ(ThrownMessage([] { Streaming::RequestWorld(1); }), "Recursive world streaming operation");
    EXPECT_EQ(ThrownMessage([] { Streaming::Stop(); }), "Recursive world streaming operation");
    // On a stopping streamer the nested Stop and RequestWorld return quietly instead of throwing,
    // and the streamer stays in place.
    Streamer().stopping = true;
    EXPECT_EQ(ThrownMessage([] { Streaming::Stop(); }), "");
    EXPECT_EQ(ThrownMessage([] { Streaming::RequestWorld(1); }), "");
    EXPECT_NE(Streaming::CurrentStreamer(), nullptr);
    // Put back so that TearDown stops a streamer in its ordinary state.
    Streamer().stopping = false;
}

TEST_F(WorldStreamerThreadedTest, DrainLetsTheRunningLoadFinishAndActsOnce) {
    ASSERT_TRUE(Streaming::RequestNearbyPack(0x47000060, true));
    Streaming::Continue();
    ASSERT_FALSE(Streamer().idle.load());
    // Continue ran 3 units; Drain has to run the other 17 and then join the loader thread. The sum
    // below shows that no unit was lost or repeated.
    Streamer().Drain();
    EXPECT_TRUE(Streamer().idle.load());
    EXPECT_TRUE(Streamer().stopping.load());
    EXPECT_FALSE(Streamer().acceptRequests);
    EXPECT_FALSE(Streamer().background.load());
    EXPECT_FALSE(Streamer().handoff.loader.joinable());
    int units = 0;
    for (const int n : pack.unitsPerTurn)
        units += n;
    EXPECT_EQ(units, 20);
    // The loader is already joined, so a second call must find nothing left to do.
    Streamer().Drain();
    EXPECT_FALSE(Streaming::RequestNearbyPack(0x47000061, true));
}

TEST_F(WorldStreamerThreadedTest, WaitForArchiveOfAWaitedLoadOnlyRestartsTheSlice) {
    pack.waitForArchive = true;
    pack.units = 0;
    ASSERT_TRUE(Streaming::RequestNearbyPack(0x1, true));
    Streaming::RequestWorld(0x47000070);
    // With no units the clock stands still after the wait, so streamerTicks is still the time at
    // which the slice was restarted.
    EXPECT_EQ(pack.deadlineAfterWait, streamerTicks + Streaming::FinishSliceNs);
    Engine::Core::Clock::Data().skipTime = false;
    Engine::Core::Clock::Data().justResumed = false;
}

TEST_F(WorldStreamerThreadedTest, ABlockingPackLoadRunsInTheForegroundAndPutsTheBackgroundBack) {
    ASSERT_TRUE(Streaming::RequestNearbyPack(0x47000090, true)); // the first turn
    Streaming::Continue();                                       // a background load is under way
    // Remembers whether a ring existed before, so that the end of the test destroys it only if it
    // was made here.
    const bool hadRing = Engine::Core::CurrentDeferredReleaseRing() != nullptr;
    Engine::Core::DeferredReleaseRing& ring = Engine::Core::CreateDeferredReleaseRing();
    // Arbitrary entries, there to show that the blocking load empties the list.
    Streamer().committedWorlds = {1, 2};
    EXPECT_EQ(Streamer().LoadPackBlocking(0x47000091), nullptr);
    // The running load finished first, then the new pack loaded in one turn.
    EXPECT_EQ(pack.loads,
              (std::vector<std::pair<std::uint32_t, bool>>{{0x47000090, true}, {0x47000091, true}}));
    EXPECT_EQ(pack.unitsPerTurn.back(), 20);
    EXPECT_EQ(Streamer().loadedPack, 0x47000091u);
    EXPECT_TRUE(Streamer().committedWorlds.empty());
    EXPECT_TRUE(Streamer().background.load());
    EXPECT_EQ(ring.enabled, 1);

    // The failing load must leave the same state as the successful one: background set and the
    // ring enabled, although the error passes through to the caller.
    pack.fail = true;
    EXPECT_EQ(ThrownMessage([] { Streamer().LoadPackBlocking(0x47000092); }), "pack broke");
    EXPECT_TRUE(Streamer().background.load());
    EXPECT_EQ(ring.enabled, 1);
    if (!hadRing)
        Engine::Core::DestroyDeferredReleaseRing();
    Engine::Core::Clock::Data().skipTime = false;
    Engine::Core::Clock::Data().justResumed = false;
}

// The call stores the new value and returns the old one. A new streamer starts with true, so the
// answers are true, then false, and true is left stored.
TEST_F(WorldStreamerThreadedTest, TeardownYieldIsExchanged) {
    EXPECT_TRUE(Streaming::ExchangeTeardownYield(false));
    EXPECT_FALSE(Streaming::ExchangeTeardownYield(true));
    EXPECT_TRUE(Streamer().teardownYieldEnabled.load());
}

TEST_F(WorldStreamerThreadedTest, WorldListsAreCompactedEveryMinuteWhileNoLoadRuns) {
    vur::ziz::WorldContainer& super = world.World();
    const auto fill = [&super] {
        super.objects.assign(4, vur::ziz::ObjectEntry{});
        super.aiList.assign(3, vur::ziz::ObjectEntry{});
    };
    fill();
    // The deadline is set to the present moment, which already counts as due. The default entries
    // are empty, so compaction removes them all.
    Streaming::CompactionDeadline() = Engine::Core::Clock::NowMicros();
    Streaming::CompactWorldListsPeriodically();
    EXPECT_TRUE(super.objects.empty());
    EXPECT_TRUE(super.aiList.empty());
    EXPECT_EQ(Streaming::CompactionDeadline(), Engine::Core::Clock::NowMicros() + 60'000'000);

    fill();
    // The clock counts nanoseconds and the deadline microseconds: this is 59,999,999 microseconds,
    // one short of the minute, so the lists keep their entries.
    streamerTicks += 59'999'999'000;
    Streaming::CompactWorldListsPeriodically();
    EXPECT_EQ(super.objects.size(), 4u);

    // A running load holds the compaction back.
    streamerTicks += 1'000;
    // This request takes the turn without a job; the Continue after it starts the load and leaves
    // it unfinished after 3 of 20 units.
    ASSERT_TRUE(Streaming::RequestNearbyPack(0x47000080, true));
    Streaming::Continue();
    ASSERT_FALSE(Streamer().idle.load());
    Streaming::CompactWorldListsPeriodically();
    EXPECT_EQ(super.objects.size(), 4u);
    while (!Streamer().idle.load())
        Streaming::Continue();
    // The end of the load moved the deadline a minute on.
    EXPECT_EQ(Streaming::CompactionDeadline(), Engine::Core::Clock::NowMicros() + 60'000'000);
}

} // namespace
