// The world session natives that work on session slots: registering a loaded world in a slot, switching
// slots on and off with the bound world following, object tokens and world numbers of slotted worlds,
// the current world's slot, the restart request and the fixed answers.
#include "ai/ScriptObjectsFixture.h"

#include "ai/natives/Registration.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/decode/WorldResource.h"
#include "world/packs/SessionRequests.h"

#include <string>

namespace {

namespace AI = Engine::AI;
namespace World = Engine::World;
using Karnwick::Testing::HandlerTablesGuard;

constexpr std::uint32_t LoadedWorldKey = 0x3B000001;

class WorldSessionNativesTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        tables.emplace();
        AI::Natives::RegisterAll();
        other = World::Containers::Allocate();
        other->Reset(100, false);
    }
    void TearDown() override {
        World::RestartRequested() = false;
        tables.reset();
        ScriptObjectsTest::TearDown();
    }
    // Runs a script and returns the int it left on top (or the status when it pushed nothing).
    std::int32_t Pushed(const std::string& text) {
        EXPECT_EQ(Run(Prepared(text)), AI::Status::Completed) << text;
        EXPECT_EQ(Values(), 1) << text;
        return IntAt(0);
    }
    void Ran(const std::string& text) {
        EXPECT_EQ(Run(Prepared(text)), AI::Status::Completed) << text;
        EXPECT_EQ(Values(), 0) << text;
    }
    // The other world, held by the loader as the world of LoadedWorldKey.
    void HoldOtherAsLoaded() {
        loader.Register(LoadedWorldKey, other,
                        Engine::Resource::DeserializerTag::Of(
                            Engine::Resource::Deserializer(&Engine::Resource::LoadWorldResource)));
    }
    static std::string Int(std::int64_t value) { return "int " + std::to_string(value) + "\n "; }

    std::optional<HandlerTablesGuard> tables;
    vur::ziz::WorldContainer* other = nullptr;
};

TEST_F(WorldSessionNativesTest, ALoadedWorldIsSlottedOnceAndAFullListAnswersMinusOne) {
    // The builder's super world holds slot 0.
    EXPECT_EQ(Pushed(Int(-1) + "lib 8000"), -1);
    HoldOtherAsLoaded();
    EXPECT_EQ(Pushed(Int(LoadedWorldKey) + "lib 8000"), 1);
    EXPECT_EQ(Pushed(Int(LoadedWorldKey) + "lib 8000"), 1);
    EXPECT_EQ(World::Session().slots.size(), 2u);
    World::Session().slots.push_back({});
    EXPECT_EQ(Pushed(Int(-1) + "lib 8000"), 2) << "the first free slot";
}

TEST_F(WorldSessionNativesTest, ActivatingASlotBindsTheFirstActiveWorldFromItOnward) {
    std::vector<World::SessionSlot>& slots = World::Session().slots;
    slots.push_back({});
    slots.push_back({World::Containers::TokenOf(other), 0});
    World::Session().viewWorld = &world->World();

    Ran(Int(2) + "lib 8001");
    EXPECT_EQ(World::Session().viewWorld, other);
    // A slot without a world binds the next active world after it.
    Ran(Int(1) + "lib 8001");
    EXPECT_EQ(World::Session().viewWorld, other);
    Ran(Int(2) + "lib 8002");
    Ran(Int(1) + "lib 8001");
    EXPECT_EQ(World::Session().viewWorld, nullptr);
    Ran(Int(0) + "lib 8001");
    EXPECT_EQ(World::Session().viewWorld, &world->World());
    EXPECT_EQ(slots[0].active, 1);
    EXPECT_EQ(slots[2].active, 0);
    // Indexes outside the list do nothing.
    Ran(Int(3) + "lib 8001");
    Ran(Int(-1) + "lib 8002");
    EXPECT_EQ(World::Session().viewWorld, &world->World());
}

TEST_F(WorldSessionNativesTest, SlotWorldsGiveTheirObjectTokensAndNumbers) {
    vur::ziz::GameObject& first = world->Object(0).Enter();
    vur::ziz::WorldContainer& super = world->World();
    super.objects.push_back({nullptr, 0});
    super.objects.push_back({reinterpret_cast<vur::ziz::GameObject*>(std::uintptr_t{0x11}), 0});
    const auto tagged = static_cast<std::int64_t>(super.objects.size() - 1);
    const struct {
        std::string text;
        std::int32_t result;
    } cases[] = {
        {Int(0) + Int(0) + "lib 8003", static_cast<std::int32_t>(World::Objects::TokenOf(&first))},
        {Int(0) + Int(tagged - 1) + "lib 8003", 0},
        {Int(0) + Int(tagged) + "lib 8003", 1},
        {Int(0) + Int(tagged + 1) + "lib 8003", 0},
        {Int(5) + Int(0) + "lib 8003", 0},
        {Int(0) + "lib 8016", 0},
        {"lib 8027", -1},
        {"lib 15106", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pushed(c.text), c.result) << c.text;
    Ran(Int(0) + Int(42) + "lib 8015");
    EXPECT_EQ(super.scriptValue, 42);
    EXPECT_EQ(Pushed(Int(0) + "lib 8016"), 42);
    Ran(Int(7) + Int(1) + "lib 8015");
    Ran(Int(1) + Int(2) + "lib 8024");
    super.objects.resize(super.objects.size() - 2);
}

TEST_F(WorldSessionNativesTest, TheCurrentWorldSlotIsItsSlotOrTheSlotCount) {
    World::SessionState& session = World::Session();
    EXPECT_EQ(Pushed("lib 8012"), 0);
    session.currentWorld = other; // registered, not slotted
    EXPECT_EQ(Pushed("lib 8012"), 1);
    session.currentWorld = nullptr;
    EXPECT_EQ(Pushed("lib 8012"), 1) << "no free slot";
    session.slots.push_back({});
    EXPECT_EQ(Pushed("lib 8012"), 1) << "the first free slot";
    session.currentWorld = &world->World();
}

TEST_F(WorldSessionNativesTest, ARestartRequestEndsTheRunAtOnce) {
    EXPECT_EQ(Run(Prepared("lib 8009\n int 1")), AI::Status::Abort);
    EXPECT_EQ(Values(), 0) << "nothing after the native ran";
    EXPECT_TRUE(World::RestartRequested());
    Ran(Int(0x160010DB) + "lib 8007");
    EXPECT_EQ(World::PendingObjectKey(), 0x160010DBu);
    World::PendingObjectKey() = 0;
}

} // namespace
