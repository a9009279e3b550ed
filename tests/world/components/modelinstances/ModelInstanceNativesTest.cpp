// The model-instance script functions run through the script machine: their library slots in every
// game, what each does to the list of the object the functions address, the defaults they push without
// a list or an instance, and the refused count that would grow the list without bound.
#include "ai/MachineFixture.h"

#include "ai/natives/Registration.h"
#include "core/Log.h"
#include "resources/Handles.h"
#include "support/ScriptMachineState.h"
#include "support/TempFolder.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/modelinstances/ModelInstanceNatives.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/components/payloads/Payloads.h"
#include "world/objects/ObjectRegistry.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;
namespace MI = Engine::World::ModelInstances;
namespace C = Engine::World::Components;

// Runs short scripts through the script machine and checks what the model-instance functions do to
// an object's list and what they push. The fixture registers the functions, makes an owner with a
// kind-31 payload and keeps that payload's state, so a test can prepare the list directly and
// inspect it after a script. Operands are pushed first, starting with the instance index, count or
// slot, and the function is then called by its id. Handler tables, registers and the game index
// are shared state, so setup and teardown follow a fixed order.
constexpr std::uint16_t Ids[] = {15746, 15747, 15748, 15749, 15758, 15759, 15760};

class ModelInstanceNativesTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Engine::Core::App().gameIndex = 0;
        tables.emplace();
        AI::Natives::RegisterAll();
        owner = &world->Object(vur::ziz::ObjectFlags::Behaviour).Enter().Get();
        // Without this the functions treat the owner as not initialised and change nothing, as a
        // later test shows.
        owner->animation.aiEnabled = 1;
        C::Modifier* m = C::NewModifier();
        m->kind = MI::Kind;
        m->owner = owner;
        owner->modifiers.push_back(m);
        ASSERT_TRUE(C::CreatePayload(owner, m));
        state = MI::StateOf(*owner);
    }
    void TearDown() override {
        // The state is let go first, then the world and the tables, each before the base fixture
        // that they were built on top of.
        state.reset();
        world.reset();
        tables.reset();
        MachineTest::TearDown();
    }

    // Runs the script with the owner as the current and the selected object; the values it left.
    int Ran(const std::string& text, vur::ziz::GameObject* addressed = nullptr) {
        AI::CodeBlock& block = Prepared(text);
        AI::Regs.currentObject = owner;
        // The functions act on the selected object, which may differ from the one running the
        // script. After the run the selection must be back on the current object, whichever one
        // was addressed.
        AI::Regs.selectedObject = addressed ? addressed : owner;
        EXPECT_EQ(Run(block), AI::Status::Completed) << text;
        EXPECT_EQ(AI::Regs.selectedObject, owner) << text << ": the selection is reset";
        return Values();
    }
    // Vectors go through locals at byte offsets 0, 16, 32 and 48.
    static void Local(int offset, float x, float y, float z) {
        // Writes three floats, 12 bytes, at an offset that is a multiple of 16, and leaves the
        // remaining four bytes as they were.
        const float v[3] = {x, y, z};
        std::memcpy(AI::LocalsArena + offset, v, sizeof v);
    }
    static std::string Int(std::int64_t value) { return "int " + std::to_string(value) + "\n "; }

    std::optional<HandlerTablesGuard> tables;
    // Optional so that TearDown can destroy the world at a chosen point instead of after the base
    // fixture has gone.
    std::optional<WorldBuilder> world{std::in_place, 0};
    vur::ziz::GameObject* owner = nullptr;
    std::shared_ptr<MI::State> state;
};

TEST_F(ModelInstanceNativesTest, EveryGameHasTheSevenFunctionsAtTheSlotsOfTheirIds) {
    for (int game : {0, 1, 2}) {
        HandlerTablesGuard fresh;
        Engine::Core::App().gameIndex = game;
        // SetUp has already registered the functions once. Emptying the table makes sure that a
        // filled slot comes from the registration for this game.
        AI::LibraryTable.fill(nullptr);
        AI::Natives::RegisterAll();
        for (std::uint16_t id : Ids) {
            const std::uint16_t slot = AI::IdMapEntry(id);
            ASSERT_LT(slot, AI::LibrarySlotCount) << id;
            EXPECT_NE(AI::LibraryTable[slot], nullptr) << game << " " << id;
        }
        EXPECT_EQ(AI::LibraryTable[AI::IdMapEntry(15760)], &MI::ModelObjectToken);
    }
}

TEST_F(ModelInstanceNativesTest, ResizeEmptiesOnANegativeCountAndGrowsWithZeroedInstances) {
    state->instances.assign(2, MI::Entry{});
    // Nonzero values, so that the later check can tell a freshly zeroed instance from an old one
    // that survived being emptied and grown again.
    state->instances[0].enabled = 1;
    state->instances[0].modelSlot = 3;
    EXPECT_EQ(Ran(Int(-1) + "lib 15746"), 0);
    EXPECT_TRUE(state->instances.empty());
    EXPECT_EQ(Ran(Int(4) + "lib 15746"), 0);
    ASSERT_EQ(state->instances.size(), 4u);
    EXPECT_EQ(state->instances[0].enabled, 0);
    EXPECT_EQ(state->instances[0].modelSlot, 0);
    EXPECT_EQ(Ran(Int(0) + "lib 15759"), 1);
    EXPECT_EQ(BitsAt(0), 0u);
    EXPECT_EQ(TypeAt(0), AI::Regs.boolType);
}

TEST_F(ModelInstanceNativesTest, ACountAboveTheCapIsRefusedAndLoggedAndTheListKept) {
    state->Resize(3);
    std::string logged;
    {
        // The log is opened while the temporary folder exists, and is closed before it is read
        // back.
        TempFolder folder;
        ASSERT_TRUE(Engine::Log::Open());
        // One above the cap gives 65537. The request is refused as a whole, not cut down to 65536,
        // so the list keeps its three instances.
        EXPECT_EQ(Ran(Int(MI::MaxInstanceCount + 1) + "lib 15746"), 0);
        Engine::Log::Close();
        logged = ReadLog();
    }
    EXPECT_EQ(state->instances.size(), 3u);
    EXPECT_EQ(
        logged,
        "[warn] Model instances: refused a list of 65537 instances (at most 65536); the list keeps 3\n");
    EXPECT_EQ(Ran(Int(MI::MaxInstanceCount) + "lib 15746"), 0);
    EXPECT_EQ(state->instances.size(), static_cast<std::size_t>(MI::MaxInstanceCount))
        << "the cap itself is allowed";
}

TEST_F(ModelInstanceNativesTest, PlacingWritesTheAxesAndThePositionAsTheyStand) {
    state->Resize(2);
    Local(0, 1, 2, 3);  // position
    Local(16, 0, 1, 0); // x axis
    Local(32, -1, 0, 0);
    // The Z axis has length 2 and must arrive as 2, since placing does not normalise.
    Local(48, 0, 0, 2);
    const std::string place = "local vec3 0\n local vec3 16\n local vec3 32\n local vec3 48\n lib 15747";
    EXPECT_EQ(Ran(Int(1) + place), 0);
    const MI::Entry& e = state->instances[1];
    // The script pushes the position first, but it lands in the last row, after the three axes.
    // The fourth column is 1 in each row, including the axis rows.
    const float expected[4][4] = {{0, 1, 0, 1}, {-1, 0, 0, 1}, {0, 0, 2, 1}, {1, 2, 3, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(e.transform[r][c], expected[r][c]) << r << c;
    EXPECT_EQ(e.flags, (Engine::Math::Transform::Flags{1, 1, 0}));
    EXPECT_FLOAT_EQ(state->instances[0].transform[3][0], 0.0f) << "only the named instance";

    // The enabled value is the word as it stands: a float 0.5 is nonzero bits.
    EXPECT_EQ(Ran(Int(1) + "float 0.5\n lib 15749"), 0);
    EXPECT_EQ(state->instances[1].enabled, 1);
    EXPECT_EQ(Ran(Int(1) + "int 0\n lib 15749"), 0);
    EXPECT_EQ(state->instances[1].enabled, 0);
    EXPECT_EQ(Ran(Int(1) + "int 4\n lib 15748"), 0);
    EXPECT_EQ(Ran(Int(1) + "int -2\n lib 15748"), 0);
    EXPECT_EQ(state->instances[1].modelSlot, 4) << "a negative slot changes nothing";
    EXPECT_EQ(Ran(Int(1) + "lib 15758"), 1);
    EXPECT_EQ(IntAt(0), 4);
}

TEST_F(ModelInstanceNativesTest, WithoutAListOrAnInstanceNothingChangesAndTheDefaultsArePushed) {
    state->Resize(1);
    state->instances[0].modelSlot = 2;
    state->instances[0].enabled = 1;
    vur::ziz::GameObject& plain = world->Object().Enter().Get();
    plain.animation.aiEnabled = 1;
    struct Case {
        const char* name;
        std::int32_t index;
        vur::ziz::GameObject* addressed;
        bool initialised = true;
    };
    // Each row breaks one condition: the index range on either side, the addressed object's kind
    // or the owner's initialised state. The getters must still push one value, so the script's
    // stack keeps its shape.
    const Case cases[] = {
        {"a negative index", -1, nullptr},
        {"an index past the end", 1, nullptr},
        {"an object without the kind", 0, &plain},
        {"an owner not initialised", 0, nullptr, false},
    };
    for (const Case& c : cases) {
        owner->animation.aiEnabled = c.initialised ? 1 : 0;
        EXPECT_EQ(Ran(Int(c.index) + "lib 15758", c.addressed), 1) << c.name;
        EXPECT_EQ(IntAt(0), 0) << c.name;
        EXPECT_EQ(Ran(Int(c.index) + "lib 15759", c.addressed), 1) << c.name;
        EXPECT_EQ(BitsAt(0), 0u) << c.name;
        EXPECT_EQ(Ran(Int(c.index) + "int 0\n lib 15749", c.addressed), 0) << c.name;
        EXPECT_EQ(Ran(Int(c.index) + "int 3\n lib 15748", c.addressed), 0) << c.name;
    }
    // Resizing needs no index, so its two refusals are checked apart: an owner not initialised,
    // and an object without the kind.
    owner->animation.aiEnabled = 0;
    EXPECT_EQ(Ran(Int(7) + "lib 15746"), 0);
    EXPECT_EQ(Ran(Int(7) + "lib 15746", &plain), 0);
    ASSERT_EQ(state->instances.size(), 1u);
    // The values set at the start must have survived the setters that ran for each row above.
    EXPECT_EQ(state->instances[0].modelSlot, 2);
    EXPECT_EQ(state->instances[0].enabled, 1);
}

TEST_F(ModelInstanceNativesTest, TheModelObjectTokenNeedsALoadedModelInSlotsZeroToFour) {
    vur::ziz::GameObject& model = world->Object().Enter().Get();
    state->models[0] = Engine::Resource::References::AcquireByObject(&model);
    // This handle has a key but no object behind it, so slot 4 is filled and still has to give the
    // token 0.
    state->models[4] = Engine::Resource::References::AcquireByKey(0x777); // not loaded yet
    const std::uint16_t objectType = AI::IdMapEntry(40);
    struct Case {
        std::int32_t slot;
        std::uint32_t token;
    };
    const Case cases[] = {{0, Engine::World::Objects::TokenOf(&model)}, {1, 0}, {4, 0}, {5, 0}, {-1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Ran(Int(c.slot) + "lib 15760"), 1) << c.slot;
        EXPECT_EQ(BitsAt(0), c.token) << c.slot;
        // The pushed value has the object type even when the token is 0, so a script gets an empty
        // object reference and not a plain number.
        EXPECT_EQ(TypeAt(0), objectType) << c.slot;
    }
    // If the model's own token were 0, the first row could not be told from the rows without a
    // model.
    ASSERT_NE(cases[0].token, 0u);
}

} // namespace
