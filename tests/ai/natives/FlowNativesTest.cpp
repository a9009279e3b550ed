// Track and script-flow natives: track functions by key, the track-2 event of the later games, running a
// function at once, the fatal lines of keys without code, the reference objects, save results and the
// game time.
#include "ai/ScriptObjectsFixture.h"

#include "ai/instances/InstanceSnapshot.h"
#include "ai/instances/Tracks.h"
#include "profiles/SaveSlots.h"
#include "support/NativeHarness.h"
#include "world/objects/ObjectRegistry.h"

#include <string>

namespace {

namespace AI = Engine::AI;
using namespace Karnwick::Testing;

constexpr std::uint32_t KeyA = 0x0A00F001;
constexpr std::uint32_t KeyB = 0x0A00F002;

class FlowNativesTest : public ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        a = Code("int 1\nlib 4096\n", KeyA);
        b = Code("op endtrack\n", KeyB);
    }
    AI::CodeBlock* a = nullptr;
    AI::CodeBlock* b = nullptr;
};

TEST_F(FlowNativesTest, SettingTrackTwoRaisesItsEventOnlyInTheLaterGames) {
    NativeHarness natives;
    for (const int forGame : {0, 1, 2}) {
        SCOPED_TRACE(forGame);
        AI::Instance& instance = Script(VariableSetWriter());
        const NativeContext on{.instance = &instance};
        EXPECT_EQ(natives.Call(forGame, 6019, {Int(2), Track(0)}, on).pushes.at(0).Int(), 1);
        natives.Call(forGame, 6021, {Int(2), Track(KeyA)}, on);
        EXPECT_EQ(instance.tracks[2], a);
        EXPECT_EQ(instance.resume[2], a->nodes.data());
        EXPECT_EQ(instance.pendingEvent11, forGame == 0 ? 0 : 1);
        EXPECT_EQ(natives.Call(forGame, 6019, {Int(2), Track(KeyA)}, on).pushes.at(0).Int(), 1);
        EXPECT_EQ(natives.Call(forGame, 6019, {Int(2), Track(0)}, on).pushes.at(0).Int(), 0);
        const NativeCall key = natives.Call(forGame, 6026, {Int(2)}, on);
        EXPECT_EQ(key.pushes.at(0).type, 5);
        EXPECT_EQ(key.pushes.at(0).Bits(), KeyA);

        // The function the track already runs leaves its resume node where it was.
        instance.pendingEvent11 = 0;
        instance.resume[2] = a->nodes.data() + 1;
        natives.Call(forGame, 6021, {Int(2), Track(KeyA)}, on);
        EXPECT_EQ(instance.resume[2], a->nodes.data() + 1);
        EXPECT_EQ(instance.pendingEvent11, 0);

        // Tracks outside 0-4 change nothing and read as no function.
        natives.Call(forGame, 6021, {Int(5), Track(KeyB)}, on);
        natives.Call(forGame, 6022, {Int(-1)}, on);
        EXPECT_EQ(natives.Call(forGame, 6026, {Int(9)}, on).pushes.at(0).Bits(), 0u);
        EXPECT_EQ(natives.Call(forGame, 6019, {Int(7), Track(0)}, on).pushes.at(0).Int(), 0);
        natives.Call(forGame, 6022, {Int(2)}, on);
        EXPECT_EQ(instance.tracks[2], nullptr);
        EXPECT_EQ(instance.resume[2], nullptr);
        EXPECT_EQ(instance.pendingEvent11, forGame == 0 ? 0 : 1);
        // Without a selected instance nothing happens.
        EXPECT_EQ(natives.Call(forGame, 6019, {Int(0), Track(0)}).pushes.at(0).Int(), 0);
    }
}

TEST_F(FlowNativesTest, ARunningTrackRestartsInTheFunctionANativeGaveIt) {
    NativeHarness natives;
    natives.Call(1, 4105, {});
    AI::Instance& instance =
        Script(VariableSetWriter(),
               {.tracks = {{0, "track " + std::to_string(KeyB) + "\nlib 6023\nop endtrack\n"}}});
    ASSERT_TRUE(AI::RunInstanceTracks(&instance));
    EXPECT_EQ(instance.tracks[0], b);
    EXPECT_EQ(instance.resume[0], b->nodes.data());

    // 6025 switches at once: the track runs again in the new function within the same step.
    AI::Instance& switching =
        Script(VariableSetWriter(),
               {.tracks = {{1, "track " + std::to_string(KeyA) + "\nlib 6025\nop endtrack\n"}}});
    ASSERT_TRUE(AI::RunInstanceTracks(&switching));
    EXPECT_EQ(switching.tracks[1], a);
    EXPECT_EQ(switching.resume[1], a->nodes.data());
    // 6024 clears the running track; the run goes on to its end.
    AI::Instance& clearing = Script(VariableSetWriter(), {.tracks = {{3, "lib 6024\nint 5\nlib 6035\n"}}});
    ASSERT_TRUE(AI::RunInstanceTracks(&clearing));
    EXPECT_EQ(clearing.tracks[3], nullptr);
}

// A track that 6023 re-points goes on in the function it runs: a yield resumes at its target there, and the
// new function starts after a run that ends otherwise. 6025 switches at once. A rewind to the yielded state
// resumes in the block it ran. Three steps in each game, none fatal.
TEST_F(FlowNativesTest, ARePointedTrackThatYieldsResumesWhereItYielded) {
    constexpr std::uint32_t KeyC = 0x0A00F003;
    AI::CodeBlock* c = Code("yield there\nthere:\nop endtrack\n", KeyC);
    const std::string track = "track " + std::to_string(KeyC) + "\n";
    // Where the track resumes after a step: in its first function (A) or in C, at a node index.
    struct At {
        bool inC;
        std::size_t node;
    };
    const struct {
        const char* name;
        std::string code;
        bool rewind; // after step 2, put back the state captured after step 1
        At steps[3];
    } cases[] = {
        {"6023 then yield", track + "lib 6023\nyield later\nlater:\nint 3\nop endtrack\n", false,
         {{false, 3}, {true, 0}, {true, 1}}},
        {"6023 then endtrack", track + "lib 6023\nop endtrack\n", false, {{true, 0}, {true, 1}, {true, 0}}},
        {"6025", track + "lib 6025\nop endtrack\n", false, {{true, 1}, {true, 0}, {true, 1}}},
        {"6023 then yield, rewound", track + "lib 6023\nyield later\nlater:\nint 3\nop endtrack\n", true,
         {{false, 3}, {false, 3}, {true, 0}}},
    };
    NativeHarness natives;
    for (const int forGame : {0, 1, 2}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << "game " << forGame << ": " << k.name);
            natives.Call(forGame, 4105, {});
            AI::Instance& instance = Script(VariableSetWriter(), {.tracks = {{0, k.code}}});
            const AI::CodeBlock* first = instance.tracks[0];
            AI::InstanceSnapshot afterFirst;
            for (int step = 0; step < 3; ++step) {
                SCOPED_TRACE(step);
                ASSERT_NO_THROW(ASSERT_TRUE(AI::RunInstanceTracks(&instance)));
                if (step == 0)
                    afterFirst = {instance.resume, instance.tracks, {}};
                if (step == 1 && k.rewind)
                    AI::RestoreInstanceSnapshot(&instance, afterFirst);
                // The function 6026 and 6027 read is the new one from the first step on.
                EXPECT_EQ(instance.tracks[0], c);
                const At at = k.steps[step];
                EXPECT_EQ(instance.resume[0], (at.inC ? c : first)->nodes.data() + at.node);
            }
            EXPECT_EQ(natives.Call(forGame, 6026, {Int(0)}, {.instance = &instance}).pushes.at(0).Bits(), KeyC);
        }
    }
}

TEST_F(FlowNativesTest, RunFunctionPassesTheTrackEndingStatusesOn) {
    NativeHarness natives;
    AI::Instance& instance = Script(VariableSetWriter());
    const NativeContext on{.instance = &instance};
    const struct {
        NativeArg key;
        int status;
    } cases[] = {
        {Track(KeyB), AI::Status::EndTrack},
        {Track(KeyA), AI::Status::Completed},
        {Track(0), AI::Status::Completed},
        {Int(-1), AI::Status::Completed},
    };
    for (const auto& c : cases) {
        const NativeCall call = natives.Run(1, "int 42\n" + c.key.line + "\nlib 6020\nint 43\n", on);
        EXPECT_EQ(call.status, c.status) << c.key.line;
        EXPECT_EQ(call.fatal, "");
        // The caller's values stay; the function's run leaves none.
        ASSERT_GE(call.pushes.size(), 1u);
        EXPECT_EQ(call.pushes[0].Int(), 42);
        EXPECT_EQ(call.pushes.size(), c.status == AI::Status::Completed ? 2u : 1u);
    }
}

TEST_F(FlowNativesTest, KeysWithoutLoadedCodeEndTheProgramWithTheirLines) {
    NativeHarness natives;
    AI::Instance& instance = Script(VariableSetWriter());
    const NativeContext on{.instance = &instance};
    const struct {
        std::uint16_t id;
        std::string args;
        std::string line;
    } cases[] = {
        {6021, "int 0\ntrack 4660\n",
         "[error] FATAL ai VM: track function ref 0x00001234 has no loaded OFC\n"},
        {6023, "track 4660\n", "[error] FATAL ai VM: track function ref 0x00001234 has no loaded OFC\n"},
        {6025, "int -1\n", "[error] FATAL ai VM: track function ref 0xFFFFFFFF has no loaded OFC\n"},
        {6020, "track 4660\n", "[error] FATAL ai VM: builtin 6020 cannot resolve OFC token 0x00001234\n"},
    };
    for (const auto& c : cases) {
        const NativeCall call = natives.Run(1, c.args + "lib " + std::to_string(c.id) + "\n", on);
        EXPECT_NE(call.fatal, "") << c.id;
        EXPECT_EQ(call.log, c.line);
    }
    // A track's code that the loader holds under no key cannot be named.
    AI::CodeBlock* unkeyed = loader.Adopt(Script::Block("int 1\n"));
    instance.tracks[1] = unkeyed;
    const NativeCall call = natives.Call(1, 6026, {Int(1)}, on);
    EXPECT_EQ(call.fatal, "track function without a key");
    EXPECT_NE(call.log.find("FATAL ai VM: loaded track function 0x"), std::string::npos) << call.log;
    EXPECT_NE(call.log.find(" has no LOA key"), std::string::npos);
    instance.tracks[1] = nullptr;
}

TEST_F(FlowNativesTest, ReferenceObjectsSaveResultsAndTheGameTime) {
    NativeHarness natives;
    vur::ziz::GameObject& player = world->Object(0).Get();
    const std::uint32_t token = Engine::World::Objects::TokenOf(&player);
    natives.Call(1, 6031, {Int(0)}, {.selected = &player});
    EXPECT_EQ(AI::Designated.slot[0], token);
    EXPECT_EQ(NativeHarness::SelectedObject(), nullptr);
    const NativeCall got = natives.Call(1, 6032, {Int(0)});
    EXPECT_EQ(got.pushes.at(0).type, AI::Type::ObjectRef);
    EXPECT_EQ(got.pushes.at(0).Bits(), token);
    // The symbolic reference 1 names slot 0.
    EXPECT_EQ(natives.Run(2, "object 1\nobject " + std::to_string(token) + "\nop same\n").pushes.at(0).Int(),
              1);
    natives.Call(1, 6031, {Int(2)}, {.selected = &player});
    natives.Call(1, 6036, {Int(7)});
    EXPECT_EQ(AI::Designated.slot[1], 0u);
    EXPECT_EQ(AI::Designated.slot[0], token);
    natives.Call(1, 6036, {Int(0)});
    EXPECT_EQ(natives.Call(1, 6032, {Int(0)}).pushes.at(0).Bits(), 0u);
    EXPECT_EQ(natives.Call(1, 6032, {Int(3)}).pushes.at(0).Bits(), 0u);

    const Engine::Saves::SlotResultCells saved = Engine::Saves::SlotResults;
    Engine::Saves::SlotResults = {1, 2};
    const std::int32_t expected[] = {1, 0, 0, 2, 0, 0};
    const std::int32_t indexes[] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(natives.Call(0, 6509, {Int(indexes[i])}).pushes.at(0).Int(), expected[i]) << indexes[i];
    Engine::Saves::SlotResults = saved;

    const NativeCall time = natives.Call(0, 7101, {});
    EXPECT_EQ(time.pushes.at(0).type, AI::Type::Float);
    EXPECT_FLOAT_EQ(time.pushes.at(0).Float(), static_cast<float>(Engine::Core::Clock::GameSeconds()));
    EXPECT_EQ(natives.Call(0, 6035, {}, {.track = 3}).pushes.at(0).Int(), 3);
}

} // namespace
