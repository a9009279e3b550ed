// Committing a streamer's wanted worlds: the objects that only a leaving world lists hear event 8 when
// they were activated and lose their registered byte; the committed worlds' objects are registered; a
// commit without notice unloads the leaving worlds at once.
#include "ai/ScriptObjectsFixture.h"

#include "world/containers/Containers.h"
#include "world/decode/WorldResource.h"
#include "world/objects/ObjectRegistry.h"
#include "world/packs/WorldRegistration.h"
#include "world/streaming/WorldStreamer.h"

#include <set>

namespace {

namespace AI = Engine::AI;
namespace World = Engine::World;
namespace Streaming = Engine::World::Streaming;
using Karnwick::Testing::VariableSetWriter;

// The handler adds one to the script's int variable 0 each time it runs, so the variable's value
// is the number of times the object heard event 8.
constexpr const char* CountEvent = "var int 0\n op inc";
constexpr std::uint32_t LeavingKey = 0x3C000001, StayingKey = 0x3C000002;

// Holds one world that will leave and one that will stay, both registered before each test. A
// scripted object starts its counter at 0 and enters the super world, so a test only chooses which
// worlds list it and whether it was activated.
class WorldSetCommitThreadedTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        leaving = Loaded(LeavingKey);
        staying = Loaded(StayingKey);
    }
    vur::ziz::WorldContainer* Loaded(std::uint32_t key) {
        vur::ziz::WorldContainer* w = World::Containers::Allocate();
        w->Reset(100, false);
        // The streamer's sets hold keys, not containers, so the world has to be registered under
        // its key; LoadedWorldOf(key) returns this container until the world is unloaded.
        loader.Register(key, w,
                        Engine::Resource::DeserializerTag::Of(
                            Engine::Resource::Deserializer(&Engine::Resource::LoadWorldResource)));
        return w;
    }
    // A scripted object of the super world that counts event 8, listed by the given worlds.
    vur::ziz::GameObject& Listed(std::initializer_list<vur::ziz::WorldContainer*> worlds, bool activated) {
        AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 0), {.handlers = {{8, CountEvent}}});
        vur::ziz::GameObject& object = Scripted(script);
        object.activatedOnce = activated ? 1 : 0;
        // The count must match the entries pushed below: unloading a world takes one off, and an
        // object that another world still lists has to end at 1, not 0.
        object.bytes.worldCount = static_cast<std::uint16_t>(worlds.size());
        world->World().EnterObject(&object);
        for (vur::ziz::WorldContainer* w : worlds)
            w->objects.push_back({&object, 0});
        return object;
    }
    static std::int32_t Heard(const vur::ziz::GameObject& object) { return IntVar(*object.aiInstance, 0); }

    vur::ziz::WorldContainer* leaving = nullptr;
    vur::ziz::WorldContainer* staying = nullptr;
};

TEST_F(WorldSetCommitThreadedTest, OnlyActivatedObjectsOfTheLeavingWorldAloneHearEventEight) {
    vur::ziz::GameObject& alone = Listed({leaving}, true);
    vur::ziz::GameObject& shared = Listed({leaving, staying}, true);
    vur::ziz::GameObject& quiet = Listed({leaving}, false);
    vur::ziz::GameObject& newcomer = Listed({staying}, true);
    // Cleared by hand, so the 1 found after the commit can only have come from the commit.
    newcomer.state.active = 0;

    Streaming::WorldStreamer streamer(&world->World());
    streamer.committedWorlds = {LeavingKey, StayingKey};
    // The leaving worlds are the committed ones missing from the wanted set: {Leaving, Staying}
    // less {Staying} gives {Leaving}.
    streamer.wantedWorlds = {StayingKey};
    streamer.CommitWantedWorlds(true);
    EXPECT_EQ(streamer.committedWorlds, (std::set<std::uint32_t>{StayingKey}));
    // With notice the two sets have changed places: the old committed set is now in wantedWorlds,
    // so the leaving key is still known to the streamer.
    EXPECT_EQ(streamer.wantedWorlds, (std::set<std::uint32_t>{LeavingKey, StayingKey}));
    EXPECT_EQ(Heard(alone), 1);
    EXPECT_EQ(alone.state.active, 0);
    // One staying world is enough to keep the object registered and its script undisturbed,
    // although a leaving world lists it too.
    EXPECT_EQ(Heard(shared), 0);
    EXPECT_EQ(shared.state.active, 1);
    EXPECT_EQ(Heard(quiet), 0);
    // The activation flag decides only about the event; the registered byte ends at 0 either way.
    EXPECT_EQ(quiet.state.active, 0);
    EXPECT_EQ(newcomer.state.active, 1) << "objects of committed worlds are registered";
    EXPECT_EQ(World::LoadedWorldOf(LeavingKey), leaving) << "a notice does not unload";
}

TEST_F(WorldSetCommitThreadedTest, ACommitWithoutNoticeUnloadsTheLeavingWorlds) {
    vur::ziz::GameObject& alone = Listed({leaving}, true);
    vur::ziz::GameObject& shared = Listed({leaving, staying}, true);
    for (vur::ziz::GameObject* object : {&alone, &shared})
        object->bytes.superWorld = 1;
    // Tokens are taken while both objects live. After the commit `alone` must not be read through
    // its reference, whereas looking up its token simply gives null.
    const std::uint32_t aloneToken = World::Objects::TokenOf(&alone);
    const std::uint32_t sharedToken = World::Objects::TokenOf(&shared);

    Streaming::WorldStreamer streamer(&world->World());
    // The checks follow directly on the call, so the unload has to be complete when it returns.
    streamer.background = false;
    streamer.worldStates = {{LeavingKey, 1}, {StayingKey, 1}};
    streamer.committedWorlds = {LeavingKey, StayingKey};
    streamer.wantedWorlds = {StayingKey};
    streamer.CommitWantedWorlds(false);
    EXPECT_EQ(streamer.worldStates, (std::map<std::uint32_t, std::uint32_t>{{StayingKey, 1}}));
    EXPECT_TRUE(streamer.wantedWorlds.empty());
    EXPECT_EQ(World::LoadedWorldOf(LeavingKey), nullptr);
    EXPECT_EQ(World::Containers::TokenOf(leaving), 0u) << "the leaving world is torn down";
    EXPECT_EQ(World::Objects::LiveFromToken(aloneToken), nullptr) << "its own object goes with it, unheard";
    EXPECT_EQ(World::Objects::LiveFromToken(sharedToken), &shared) << "an object another world lists stays";
    EXPECT_EQ(Heard(shared), 0);
    // Down from 2: the leaving world's listing is gone and the staying world's remains.
    EXPECT_EQ(shared.bytes.worldCount, 1);
    EXPECT_EQ(shared.bytes.superWorld, 1);
    const auto inSuper = [&](const vur::ziz::GameObject& o) {
        for (const vur::ziz::ObjectEntry& e : world->World().objects)
            if (e.object == &o)
                return true;
        return false;
    };
    EXPECT_TRUE(inSuper(shared));
    streamer.background = true;
}

} // namespace
