// The world's AI instance loaded from its resource: prepared, its own values merged over the defaults,
// its tracks ready to run; a key the archive does not hold gives an instance without a model.
#include "ai/LoaderFixture.h"

#include "ai/instances/Instance.h"
#include "ai/instances/Tracks.h"
#include "core/Clock.h"

namespace {

namespace AI = Engine::AI;
using Karnwick::Testing::ScriptResources;
using Karnwick::Testing::VariableSetWriter;

class WorldInstanceTest : public Karnwick::Testing::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        savedClock = Engine::Core::Clock::Data();
    }
    void TearDown() override {
        Engine::Core::Clock::Data() = savedClock;
        LoaderTest::TearDown();
    }
    Engine::Core::Clock::State savedClock;
};

TEST_F(WorldInstanceTest, TheWorldsResourceBecomesARunnableInstance) {
    ScriptResources r;
    r.Resource(0x100, 0x200, 0x500)
        .Items(0x200, {{0x300, ".ofc"}, {0x400, ".ova"}})
        .Code(0x300, "var int 0\n op inc", 0xA1)
        .Variables(0x400, VariableSetWriter().Int(0x51, 5).Int(0x52, 8).Track(2, 0x300))
        .Variables(0x500, VariableSetWriter().Int(0x51, 6));
    Open(r);
    AI::Instance* instance = AI::LoadWorldInstance(*loader, 0x100);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->model, nullptr);
    EXPECT_EQ(instance->model->prepared, 1);
    EXPECT_EQ(instance->model->useCount, 2) << "the load's use and the instance's";
    EXPECT_EQ(instance->ownVariables, nullptr) << "merged and let go";
    ASSERT_EQ(instance->liveVariables.size(), 8u);
    std::int32_t first = 0, second = 0;
    std::memcpy(&first, instance->liveVariables.data(), 4);
    std::memcpy(&second, instance->liveVariables.data() + 4, 4);
    EXPECT_EQ(first, 6) << "the instance's own value";
    EXPECT_EQ(second, 8);
    ASSERT_NE(instance->tracks[2], nullptr);
    EXPECT_EQ(instance->resume[2], instance->tracks[2]->nodes.data());

    Engine::Core::Clock::Data().gameFrameDelta = 1.0f / 60.0f;
    EXPECT_TRUE(AI::RunInstanceTracks(instance));
    std::memcpy(&first, instance->liveVariables.data(), 4);
    EXPECT_EQ(first, 7);

    AI::ReleaseInstance(*loader, instance);
    EXPECT_EQ(Count<AI::Instance>(), 0u);

    // A key the archive does not hold names no model: the instance runs nothing.
    AI::Instance* empty = AI::LoadWorldInstance(*loader, 0x999);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->model, nullptr);
    EXPECT_TRUE(empty->liveVariables.empty());
    EXPECT_TRUE(AI::RunInstanceTracks(empty));
}

} // namespace
