// Streamed world pack loads on the loader thread: the world sets (wanted, committed, states), worlds
// kept while still committed and unloaded once nothing wants them, the notice to the objects of leaving
// worlds, the script's blocking load through the streamer, and a load interrupted by a new request.
#include "world/packs/WorldPacks.h"

#include "ai/instances/Instance.h"
#include "ai/machine/StackAccess.h"
#include "ai/natives/gamestate/WorldSessionNatives.h"
#include "app/LoadingScreen.h"
#include "core/AppState.h"
#include "world/objects/ObjectRegistry.h"
#include "world/packs/PackFixture.h"
#include "world/packs/WorldRegistration.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingFlags.h"
#include "world/streaming/WorldStreamer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

using namespace Karnwick::Testing;
namespace World = Engine::World;
namespace Streaming = Engine::World::Streaming;

using namespace PackKeys;
using States = std::map<std::uint32_t, std::uint32_t>;
constexpr std::uint32_t EntryPack = 0x3A000700; // a world-list entry of the archive

// Streamed loads of the archive a test writes; the streamer starts on the mounted archive.
class StreamerTest : public PackTest {
protected:
    void MountAndStream() {
        Mount();
        ASSERT_TRUE(Streaming::Start(&Super()));
    }
    void TearDown() override {
        Streaming::Stop();
        Streaming::SetPackLoaderForTesting(nullptr);
        Streaming::FirstPackPending() = false;
        Streaming::ClearScriptFunctionsOnNextPack() = false;
        Streaming::WorldRewindAllowed() = false;
        PackTest::TearDown();
    }
    static Streaming::WorldStreamer& Streamer() { return *Streaming::CurrentStreamer(); }
    // The streamed load of a pack, run to its end while the main thread waits.
    static void Stream(std::uint32_t key) {
        ASSERT_TRUE(Streaming::RequestNearbyPack(key, false));
        Streaming::RequestWorld(key);
    }
    static void ScriptLoad(std::uint32_t key) {
        Engine::AI::Node node{};
        Engine::AI::PushInt(static_cast<std::int32_t>(key));
        Engine::AI::Natives::LoadWorld(&node);
        EXPECT_EQ(Engine::AI::TakeInt(), 0);
    }
};

class StreamedPacksThreadedTest : public StreamerTest {
protected:
    void SetUp() override {
        StreamerTest::SetUp();
        WriteThreeWorlds();
        archive.World(EntryPack, {W3, World::SpecialWorldA});
        MountAndStream();
    }
};

TEST_F(StreamedPacksThreadedTest, StreamedPacksLoadOnlyMissingWorldsAndUnloadThoseNothingWants) {
    Stream(FirstPack);
    EXPECT_EQ(Streamer().worldStates, (States{{W1, 1}, {W2, 1}}));
    EXPECT_EQ(Streamer().committedWorlds, (std::set<std::uint32_t>{W1, W2}));
    EXPECT_EQ(Streamer().completedPack, FirstPack);
    EXPECT_EQ(Streamer().packWorld, W2);
    EXPECT_EQ(World::LastPackWorld(), World::LoadedWorldOf(W2));
    EXPECT_EQ(WorldCount(Shared), 2);
    vur::ziz::WorldContainer* second = World::LoadedWorldOf(W2);

    // W1 leaves the committed set: its own objects are told (no longer registered), it stays loaded.
    Stream(SecondPack);
    EXPECT_EQ(Streamer().worldStates, (States{{W1, 1}, {W2, 1}, {W3, 1}}));
    EXPECT_EQ(Streamer().committedWorlds, (std::set<std::uint32_t>{W2, W3}));
    EXPECT_EQ(World::LoadedWorldOf(W2), second) << "a wanted world is not loaded again";
    ASSERT_NE(InSuper(OnlyW1), nullptr);
    EXPECT_EQ(InSuper(OnlyW1)->state.active, 0);
    EXPECT_EQ(InSuper(Shared)->state.active, 1) << "W2 still lists it";
    EXPECT_EQ(WorldCount(OnlyW3), 1);

    // Nothing wants W1 any more: it is unloaded, the shared object stays with W2.
    Stream(ThirdPack);
    EXPECT_EQ(Streamer().worldStates, (States{{W2, 1}, {W3, 1}}));
    EXPECT_EQ(World::LoadedWorldOf(W1), nullptr);
    EXPECT_EQ(InSuper(OnlyW1), nullptr);
    EXPECT_EQ(WorldCount(Shared), 1);
}

TEST_F(StreamedPacksThreadedTest, AWorldListEntryIsStreamedWithoutTheSpecialWorldsTheModeDoesNotSelect) {
    Stream(EntryPack);
    EXPECT_EQ(Streamer().committedWorlds, (std::set<std::uint32_t>{W3}));
    EXPECT_EQ(Streamer().packWorld, World::SpecialWorldA) << "the entry's last key";
    EXPECT_EQ(Streamer().worldStates, (States{{W3, 1}}));
    EXPECT_EQ(WorldCount(OnlyW3), 1);
    EXPECT_EQ(World::LastPackWorld(), nullptr);
}

TEST_F(StreamedPacksThreadedTest, StoppingTheStreamerUnloadsEveryStreamedWorldWithProgress) {
    Stream(FirstPack);
    Engine::Core::AppState& app = Engine::Core::App();
    const bool savedLoading = app.loadingActive;
    app.loadingActive = true;
    Engine::Core::LoadingScreen::Data().progress = 0.0f;
    Streaming::Stop();
    const float progress = Engine::Core::LoadingScreen::Data().progress.load();
    app.loadingActive = savedLoading;
    Engine::Core::LoadingScreen::Data().progress = 0.0f;
    EXPECT_FLOAT_EQ(progress, 0.20f);
    EXPECT_EQ(World::LoadedWorldOf(W1), nullptr);
    EXPECT_EQ(World::LoadedWorldOf(W2), nullptr);
    EXPECT_TRUE(std::none_of(Super().objects.begin(), Super().objects.end(),
                             [](const vur::ziz::ObjectEntry& e) { return e.IsValid(); }));
}

TEST_F(StreamedPacksThreadedTest, TheScriptLoadsItsFirstPackDirectlyAndTheNextThroughTheStreamer) {
    ScriptLoad(FirstPack);
    EXPECT_FALSE(Streaming::FirstPackPending());
    EXPECT_EQ(World::DirectlyLoadedWorlds(), (std::set<std::uint32_t>{W1, W2}));
    EXPECT_EQ(Streamer().worldStates, (States{{W1, 1}, {W2, 1}}));

    // Blocking: nothing runs in the background, so W1 goes at once.
    ScriptLoad(SecondPack);
    EXPECT_EQ(Streamer().completedPack, SecondPack);
    EXPECT_EQ(Streamer().worldStates, (States{{W2, 1}, {W3, 1}}));
    EXPECT_EQ(Streamer().committedWorlds, (std::set<std::uint32_t>{W2, W3}));
    EXPECT_EQ(World::LoadedWorldOf(W1), nullptr);
    EXPECT_EQ(InSuper(OnlyW1), nullptr);
    EXPECT_EQ(WorldCount(Shared), 1);
    EXPECT_EQ(WorldCount(OnlyW3), 1);
    EXPECT_TRUE(Streamer().background.load());
    EXPECT_EQ(World::CurrentWorldKey(), SecondPack);
}

TEST_F(StreamedPacksThreadedTest, ALoadInterruptedByANewRequestStillMergesWhatItLoaded) {
    Streaming::SetPackLoaderForTesting([](std::uint32_t key, bool onLoader) {
        // The main thread asks for another pack while the load yields.
        Streaming::CurrentStreamer()->requestedPack = 0x3A0FFFFF;
        return World::LoadWorldPack(key, onLoader);
    });
    Stream(FirstPack);
    EXPECT_EQ(Streamer().worldStates, (States{{W1, 1}}));
    EXPECT_EQ(World::LoadedWorldOf(W2), nullptr);
    EXPECT_EQ(WorldCount(OnlyW1), 1);
    EXPECT_EQ(World::LastPackWorld(), nullptr) << "the pack's world is left as it was";
    EXPECT_EQ(Streamer().completedPack, FirstPack);
}

TEST_F(StreamedPacksThreadedTest, StreamedPacksSkipUnselectedSpecialWorldsAndExcludedVariants) {
    // Written after the mount: a second archive with the special and variant worlds replaces the first.
    Streaming::Stop();
    ResetResourceState(Game);
    ReleaseDecodedState();
    world.emplace(Game);
    archive = MainArchiveWriter();
    const std::uint32_t chosen = 0xEE001202, excluded = 0xEE001203, pack = 0x3A000400;
    AddWorld(archive, World::SpecialWorldA, {Object(0x1F001001)});
    AddWorld(archive, World::SpecialWorldB, {Object(0x1F001002)});
    AddWorld(archive, chosen, {Object(0xEE00F001)});
    AddWorld(archive, excluded, {Object(0xEE00F002)});
    AddListPack(archive, pack,
                WorldListWriter()
                    .World(World::SpecialWorldA)
                    .World(World::SpecialWorldB)
                    .World(chosen)
                    .World(excluded));
    Mount();
    ASSERT_TRUE(Streaming::Start(&Super()));
    World::SpecialWorldMode() = 2;
    World::VariantMap()[0x0012] = 2;

    Stream(pack);
    EXPECT_EQ(Streamer().wantedWorlds.count(World::SpecialWorldB), 0u) << "mode 2 does not want it";
    EXPECT_NE(World::LoadedWorldOf(World::SpecialWorldA), nullptr);
    EXPECT_EQ(World::LoadedWorldOf(World::SpecialWorldB), nullptr);
    EXPECT_NE(World::LoadedWorldOf(chosen), nullptr);
    EXPECT_EQ(World::LoadedWorldOf(excluded), nullptr);
    ASSERT_NE(InSuper(0x1F001001), nullptr);
    EXPECT_EQ(InSuper(0x1F001001)->state.active, 1) << "the selected special world's objects are registered";
    EXPECT_EQ(InSuper(0x1F001002), nullptr);
    EXPECT_EQ(InSuper(0xEE00F002), nullptr);
}

TEST_F(StreamedPacksThreadedTest, TheUnselectedSpecialWorldIsMarkedAndTheWorldSetDiffKeepsWantedOnes) {
    Streaming::WorldStreamer& streamer = Streamer();
    streamer.worldStates = {
        {0x10, 3},      {0x12, 1}, {0x15, 3}, {0x30, 0}, {World::SpecialWorldA, 1}, {World::SpecialWorldB, 1},
        {0x1F000F80, 1}};
    streamer.MarkUnselectedSpecialWorlds(2);
    EXPECT_EQ(streamer.worldStates[World::SpecialWorldB], 3u);
    EXPECT_EQ(streamer.worldStates[World::SpecialWorldA], 1u);

    // Walking both sets in key order: a marked world wanted again comes back live, a live one nobody
    // wants is marked, a marked one below the next wanted key is unloaded, a loaded one is passed; what
    // is left after the last wanted key and not wanted is marked.
    streamer.background = false;
    streamer.wantedWorlds = {0x10, 0x20, World::SpecialWorldA};
    streamer.DiffWorldSets();
    EXPECT_EQ(streamer.worldsToLoad, (std::set<std::uint32_t>{0x20}));
    EXPECT_EQ(streamer.worldStates, (States{{0x10, 1},
                                            {0x12, 3},
                                            {0x30, 0},
                                            {World::SpecialWorldA, 1},
                                            {World::SpecialWorldB, 3},
                                            {0x1F000F80, 3}}));
    EXPECT_TRUE(streamer.IsWanted(0x20));
    EXPECT_FALSE(streamer.IsWanted(0x12));
    streamer.background = true;
    streamer.worldStates.clear();
}

// A special world's objects hear event 5, then event 4. The scripted object's event 5 spawns a copy of the
// other object, which joins the special world's list; its event 4 kills that copy. The walk of event 4 reads
// the list as it stands, so the freed copy hears nothing (a sanitized build sees any read of it).
class SpecialWorldEventsThreadedTest : public StreamerTest {};

TEST_F(SpecialWorldEventsThreadedTest, ACopyThatAnActivationHandlerKillsHearsNoFurtherEvent) {
    constexpr std::uint32_t Base = 0x3A002000, OnStart = Base + 3, OnActivate = Base + 4;
    constexpr std::uint32_t Spawner = 0x1F001001, Pattern = 0x1F001002, Pack = 0x3A000400;
    GaoWriter scripted(false, Game);
    scripted.mask = 0x2000u | 0x20u;
    scripted.aiModelKey = Base;
    std::vector<std::uint8_t> pack =
        WorldPackBytes(World::SpecialWorldA, {{Spawner, scripted.Bytes()}, Object(Pattern)});
    const std::string spawn = " var object 0\n object " + std::to_string(Pattern) +
                              "\n op select\n local vec3 0\n lib 8112\n lib 8103\n op assign\n";
    const std::string kill = " var object 0\n op select\n lib 8113\n";
    AppendScript(pack,
                 {Base,
                  VariableSetWriter().Reference(0xA1, 40, 0).Handlers({0, 0, 0, 0, OnActivate, OnStart}),
                  {{OnStart, spawn}, {OnActivate, kill}}});
    archive.Pack(Engine::Resource::NormalizeKey(World::SpecialWorldA), pack);
    AddListPack(archive, Pack, WorldListWriter().World(World::SpecialWorldA));
    MountAndStream();
    PackScriptMachine machine;
    World::SpecialWorldMode() = 2;

    Stream(Pack);
    vur::ziz::WorldContainer* special = World::LoadedWorldOf(World::SpecialWorldA);
    ASSERT_NE(special, nullptr);
    vur::ziz::GameObject* spawner = InSuper(Spawner);
    ASSERT_NE(spawner, nullptr);
    ASSERT_NE(spawner->aiInstance, nullptr);
    std::uint32_t copy = 0;
    std::memcpy(&copy, spawner->aiInstance->liveVariables.data(), sizeof copy);
    EXPECT_NE(copy, 0u) << "event 5 spawned the copy";
    EXPECT_EQ(World::Objects::LiveFromToken(copy), nullptr) << "event 4 killed it";
    ASSERT_EQ(special->objects.size(), 2u) << "the copy left the special world's list";
    EXPECT_EQ(special->objects[0].object, spawner);
    EXPECT_EQ(spawner->activatedOnce, 1) << "event 4 reached the spawner";
}

} // namespace
