// Loading a world by key: the previous world goes, a named super world with its streamer takes its place,
// the world's AI instance becomes the world script, and the loading phase reports its progress.
#include "world/load/WorldLoad.h"

#include "ai/LoaderFixture.h"
#include "app/LoadingScreen.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "support/WorldSessionScope.h"
#include "world/containers/Containers.h"
#include "world/containers/CurrentWorld.h"
#include "world/containers/WorldSession.h"
#include "world/load/LoadJournalRecorder.h"
#include "world/streaming/Streaming.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace World = Engine::World;
namespace AI = Engine::AI;
namespace Loading = Engine::Core::LoadingScreen;
using Karnwick::Testing::LoadJournalRecorder;
using Karnwick::Testing::ScriptResources;
using Karnwick::Testing::VariableSetWriter;

// The key under which SetUp stores the one complete world resource. Tests that pass another key do
// so to leave that resource out.
constexpr std::uint32_t WorldKey = 0x100;

// What the world load looked like from inside, when it asked for the world's AI instance.
struct SeenDuringLoad {
    // The defaults double as "the loader was not called": SetUp restores them, and a key of 0
    // afterwards means no request was made.
    bool reloadPending = false;
    float progress = 0.0f;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    bool streamerRunning = false;
    std::uint32_t key = 0;
};
// Global because the loader hook is a plain function and cannot carry a reference to the test.
SeenDuringLoad seen;

// Takes its samples first and then hands over to the real loader, so the load under test goes on
// to its normal end.
AI::Instance* ObservingLoader(Engine::Resource::GameResourceLoader& loader, std::uint32_t key) {
    seen.reloadPending = Engine::Core::App().worldReloadRequested;
    seen.progress = Loading::Data().progress.load();
    seen.rangeStart = Loading::ThreadHooks().rangeStart;
    seen.rangeEnd = Loading::ThreadHooks().rangeEnd;
    seen.streamerRunning = World::Streaming::CurrentStreamer() != nullptr;
    seen.key = key;
    return AI::LoadWorldInstance(loader, key);
}

// Stands for a resource that is asked for but gives no instance, without any error being thrown.
AI::Instance* NullLoader(Engine::Resource::GameResourceLoader&, std::uint32_t) {
    return nullptr;
}

// Throws from the middle of the load, while the resource load and the loading phase are both open.
AI::Instance* ThrowingLoader(Engine::Resource::GameResourceLoader&, std::uint32_t) {
    throw std::runtime_error("damaged world resource");
}

class WorldLoadTest : public Karnwick::Testing::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        ScriptResources r;
        // The keys form a chain: world 0x100 leads to item list 0x200, which names code 0x300 and
        // variables 0x400, and track 2 of the variables refers back to code 0x300. Changing one
        // key means changing its partners.
        r.Resource(WorldKey, 0x200)
            .Items(0x200, {{0x300, ".ofc"}, {0x400, ".ova"}})
            .Code(0x300, "var int 0\n op inc", 0xA1)
            .Variables(0x400, VariableSetWriter().Int(0x51, 5).Track(2, 0x300));
        Open(r);
        // The session scope takes the loader's pointer, so Open must come first and TearDown must
        // end the scope before the base class goes.
        session.emplace(loader.get());
        savedLoading = Engine::Core::App().loadingActive;
        seen = {};
        ASSERT_TRUE(Engine::Log::Open());
    }
    void TearDown() override {
        // The loader hook is global; left in place, it would reach the tests that follow.
        World::SetWorldInstanceLoaderForTesting(nullptr);
        session.reset();
        Engine::Core::App().loadingActive = savedLoading;
        // A test that stops inside a loading phase would otherwise leave the depth raised for the
        // next one.
        Loading::Data().depth = 0;
        Engine::Log::Close();
        LoaderTest::TearDown();
    }
    // Closes the log before reading it, so that everything written so far is there, and opens it
    // again for the rest of the test.
    std::string Log() {
        Engine::Log::Close();
        std::string log = Karnwick::Testing::ReadLog();
        EXPECT_TRUE(Engine::Log::Open());
        return log;
    }

    std::optional<Karnwick::Testing::WorldSessionScope> session;
    bool savedLoading = false;
};

TEST_F(WorldLoadTest, AWorldLoadsInsideItsLoadingPhaseAndItsScriptBecomesTheWorldScript) {
    World::SetWorldInstanceLoaderForTesting(&ObservingLoader);
    Engine::Core::App().worldDrawn = true;
    // Any key other than WorldKey will do; it shows that the load itself sets the current key.
    World::SetCurrentWorldKey(7);
    LoadJournalRecorder journal;
    // Read before the load, which names its super world with this number and moves the counter on.
    const std::uint32_t number = World::Session().superWorldCounter;

    World::LoadWorld(WorldKey);

    // A copy, because Steps() returns the shared list and the reload further down adds to it.
    const std::vector<std::string> steps(journal.Steps().begin(), journal.Steps().end());
    // Gives the index of the first match, or the size of the list when the step is missing. A
    // missing "purge" passes as the right side of one comparison but fails as the left side of the
    // next. "progress 1.0" is never on the left, so the check on the last step covers it.
    const auto at = [&](const char* step) {
        return std::find(steps.begin(), steps.end(), step) - steps.begin();
    };
    EXPECT_LT(at("unload"), at("progress 0.25"));
    EXPECT_LT(at("progress 0.25"), at("purge"));
    EXPECT_LT(at("purge"), at("progress 0.35"));
    EXPECT_LT(at("progress 0.35"), at("create super world"));
    EXPECT_LT(at("create super world"), at("world script"));
    EXPECT_LT(at("world script"), at("progress 1.0"));
    EXPECT_EQ(steps.back(), "progress 1.0");

    EXPECT_TRUE(seen.reloadPending) << "the reload stays pending while the world is built";
    // The loader is called at the very start of its share of the bar, 0.35 to 0.9, so progress
    // still equals the start of the range.
    EXPECT_FLOAT_EQ(seen.progress, 0.35f);
    EXPECT_FLOAT_EQ(seen.rangeStart, 0.35f);
    EXPECT_FLOAT_EQ(seen.rangeEnd, 0.9f);
    EXPECT_TRUE(seen.streamerRunning);
    EXPECT_EQ(seen.key, WorldKey);

    World::SessionState& s = World::Session();
    ASSERT_NE(s.superWorld, nullptr);
    EXPECT_STREQ(s.superWorld->name, ("SuperWorld " + std::to_string(number)).c_str());
    ASSERT_EQ(s.slots.size(), 1u);
    // The slot holds the container's token, not its address, and the two must agree.
    EXPECT_EQ(s.slots[0].worldToken, World::Containers::TokenOf(s.superWorld));
    ASSERT_NE(s.worldScriptInstance, nullptr);
    EXPECT_NE(s.worldScriptInstance->model, nullptr);
    EXPECT_FALSE(Engine::Core::App().worldReloadRequested);
    EXPECT_TRUE(s.firstStepPending);
    EXPECT_FALSE(Engine::Core::App().worldDrawn);
    EXPECT_EQ(World::CurrentWorldKey(), WorldKey) << "the world's script loaded: it is the current world";
    EXPECT_FLOAT_EQ(Loading::Data().progress.load(), 1.0f);
    EXPECT_EQ(Loading::Data().depth, 0) << "the phase is closed";
    EXPECT_FALSE(Engine::Core::App().loadingActive);

    // A reload unloads the first world: its token resolves to nothing and the next number is used.
    const std::uint32_t firstToken = World::Containers::TokenOf(s.superWorld);
    // s is a reference to the session state, so the checks below see the new world through it. A
    // slot count that stays at 1 shows that the old slot went.
    World::LoadWorld(WorldKey);
    EXPECT_EQ(World::Containers::FromToken(firstToken), nullptr);
    EXPECT_STREQ(s.superWorld->name, ("SuperWorld " + std::to_string(number + 1)).c_str());
    EXPECT_EQ(s.slots.size(), 1u);
    EXPECT_EQ(Log().find("failed to load"), std::string::npos);
}

TEST_F(WorldLoadTest, AWorldWithoutAnAiResourceGetsItsSuperWorldAndNoScript) {
    World::SetWorldInstanceLoaderForTesting(&ObservingLoader);
    World::LoadWorld(0xFFFFFFFFu);
    // The key is still the 0 from SetUp, so the observing loader never ran.
    EXPECT_EQ(seen.key, 0u) << "no AI resource is asked for";
    EXPECT_NE(World::Session().superWorld, nullptr);
    EXPECT_NE(World::Streaming::CurrentStreamer(), nullptr);
    EXPECT_EQ(World::Session().worldScriptInstance, nullptr);
    EXPECT_EQ(Log().find("[warn"), std::string::npos);
}

TEST_F(WorldLoadTest, AnAiResourceThatYieldsNothingIsOnlyAWarning) {
    World::SetWorldInstanceLoaderForTesting(&NullLoader);
    World::LoadWorld(42);
    EXPECT_NE(World::Session().superWorld, nullptr) << "the world stays loaded";
    EXPECT_EQ(World::Session().worldScriptInstance, nullptr);
    EXPECT_FALSE(Engine::Core::App().worldReloadRequested);
    // 42 is 0x2A, padded to eight digits in the message. The line break in the searched text makes
    // sure nothing follows the reason.
    EXPECT_NE(Log().find("world 0x0000002A failed to load (AI world resource returned null)\n"),
              std::string::npos);
}

TEST_F(WorldLoadTest, AFailingLoadEndsTheResourceLoadAndClosesThePhase) {
    World::SetWorldInstanceLoaderForTesting(&ThrowingLoader);
    try {
        World::LoadWorld(WorldKey);
        // FAIL leaves the test at once, so the checks after the catch run when the expected error
        // has arrived.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "damaged world resource");
    }
    // The error must reach the caller unchanged and still leave nothing open: neither the
    // streaming load nor the phase.
    EXPECT_FALSE(loader->IsStreaming()) << "the resource load was ended";
    EXPECT_EQ(Loading::Data().depth, 0);
    EXPECT_FALSE(Engine::Core::App().loadingActive);
}

TEST_F(WorldLoadTest, WithoutAStartedSessionNothingIsTouched) {
    // Loads a world first, so that there is something the refused load could have unloaded.
    World::LoadWorld(0xFFFFFFFFu);
    vur::ziz::WorldContainer* world = World::Session().superWorld;
    World::Session().initialised = false;
    try {
        World::LoadWorld(WorldKey);
        FAIL() << "no logic error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "World session is not initialized");
    }
    // Put back before TearDown, so the session scope ends a session that counts as started.
    World::Session().initialised = true;
    EXPECT_EQ(World::Session().superWorld, world);
    // An equal pointer alone could refer to a container already destroyed; this shows it is still
    // live.
    EXPECT_TRUE(World::Containers::IsLive(world));
    EXPECT_EQ(Loading::Data().depth, 0);
}

// A second super world cannot start a streamer while the first one's runs: the slot and the container
// are rolled back.
TEST_F(WorldLoadTest, ASuperWorldWhoseStreamerDoesNotStartIsRolledBack) {
    World::LoadWorld(0xFFFFFFFFu);
    // Taken while the first world's streamer runs. CreateSuperWorld is called directly below,
    // without the unload that LoadWorld does first, so that streamer is still in the way.
    const std::size_t slots = World::Session().slots.size();
    const std::vector<vur::ziz::WorldContainer*> registered = World::Containers::Registered();
    try {
        World::CreateSuperWorld();
        FAIL() << "no runtime error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to initialize world streaming");
    }
    EXPECT_EQ(World::Session().slots.size(), slots);
    // Compares the containers themselves and their order, not just their number, so swapping one
    // for another would fail too.
    EXPECT_EQ(World::Containers::Registered(), registered);
}

} // namespace
