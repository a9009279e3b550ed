// The halo pass: query pool growth, visibility from query results, colour scaling, and the pass in the
// frame on the fake kit (queries reset, issued, read one slot round later; bad entries and failed calls
// failing the frame).
#include "FakeBackendFixture.h"

#include "render/vulkan/Frame.h"
#include "render/vulkan/HaloPass.h"
#include "render/vulkan/SceneRecords.h"
#include "support/SceneFrameBuilder.h"
#include "support/TestSwapchain.h"

#include <cstring>
#include <limits>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace halo = Engine::Render::Vulkan::HaloPass;

namespace {

// Checks the halo pass from its arithmetic up to whole frames. The first three tests call the pure
// functions for pool capacity, colour scaling and visibility with tables of cases. The frame tests
// script the query results in the fake kit, render through RenderFrame and read back the recorded
// resets, queries and push constants. Two frame slots take turns, each with its own query pool, so
// results scripted now affect the colour of the frame that reuses the slot in which the queries
// were issued.
TEST(HaloPassCapacity, GrowsByDoublingFrom128AndStopsAtSigned32Bits) {
    struct Case {
        std::uint32_t current;
        std::uint64_t count;
        bool ok;
        std::uint32_t capacity;
    };
    // A capacity that suffices is kept, even when it is larger than needed (256 for 130). The
    // largest result is 2^30, because the next doubling, 2^31, no longer fits a signed 32-bit
    // number. The count of 2^40 would become 0 if it were cut to 32 bits before the check.
    const Case cases[] = {
        {0, 1, true, 128},           {0, 128, true, 128},          {128, 128, true, 128},
        {128, 130, true, 256},       {256, 130, true, 256},        {256, 257, true, 512},
        {0, 1u << 30, true, 1u << 30}, {128, (1u << 30) + 1, false, 0}, {0, 1ull << 40, false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t capacity = 0;
        EXPECT_EQ(halo::QueryCapacityFor(c.current, c.count, capacity), c.ok) << c.current << " " << c.count;
        // On a refusal only the return value is checked, so callers should not rely on the output.
        if (c.ok)
            EXPECT_EQ(capacity, c.capacity) << c.current << " " << c.count;
    }
}

TEST(HaloPassColour, ScalesTheLowThreeBytesAndKeepsAlpha) {
    struct Case {
        std::uint32_t colour;
        float visibility;
        std::uint32_t scaled;
    };
    // Products are truncated, not rounded: at 0.5 the byte FF gives 127.5 and becomes 7F, and at
    // 0.999 it gives 254.745 and becomes FE. The top byte passes through unchanged, even when it
    // is 0.
    const Case cases[] = {
        {0x80FF8040u, 0.0f, 0x80000000u}, {0x80FF8040u, 1.0f, 0x80FF8040u}, {0x80FF8040u, 0.5f, 0x807F4020u},
        {0xFF030303u, 0.34f, 0xFF010101u}, {0x00FFFFFFu, 0.999f, 0x00FEFEFEu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(halo::ScaleColour(c.colour, c.visibility), c.scaled) << std::hex << c.colour << " " << c.visibility;
}

TEST(HaloPassVisibility, ComesFromTotalAndDepthTestedSamples) {
    struct Case {
        bool precise;
        halo::QueryResult total;
        halo::QueryResult tested;
        float expected; // -1: the old value stays
    };
    // Each result is a sample count followed by its availability. Precise counts give tested /
    // total, capped at 1 (20 of 10) and 0 when the total is 0, which also avoids the division.
    // Without precise counts a nonzero tested count means fully visible, so 1 of 100 gives 1. If
    // either result of the pair is unavailable, the old value stays.
    const Case cases[] = {
        {true, {100, 1}, {50, 1}, 0.5f},  {true, {100, 1}, {0, 1}, 0.0f},  {true, {0, 1}, {0, 1}, 0.0f},
        {true, {10, 1}, {20, 1}, 1.0f},   {false, {100, 1}, {1, 1}, 1.0f}, {false, {100, 1}, {0, 1}, 0.0f},
        {false, {0, 1}, {5, 1}, 0.0f},    {true, {100, 0}, {50, 1}, -1.0f}, {true, {100, 1}, {50, 0}, -1.0f},
    };
    for (const Case& c : cases) {
        halo::FrameQueries queries;
        // Results come in pairs in the order of the keys, total before tested, so the second key
        // owns results 2 and 3.
        queries.keys = {{1, 2}, {3, 4}};
        queries.results = {c.total, c.tested, {8, 1}, {2, 1}};
        halo::VisibilityMap map{{{1, 2}, 0.75f}};
        halo::StoreVisibility(queries, c.precise, map);
        EXPECT_FLOAT_EQ(map.at({1, 2}), c.expected < 0 ? 0.75f : c.expected)
            << c.precise << " " << c.total.value << " " << c.tested.value;
        // The second halo starts without an entry and must gain one in every case, 2 / 8 when
        // precise, even when the first halo's results are unavailable.
        EXPECT_FLOAT_EQ(map.at({3, 4}), c.precise ? 0.25f : 1.0f);
    }
}

class HaloPassFrameTest : public FakeBackendTest {
protected:
    void TearDown() override {
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    // The feature has to be set before bring-up, because the device is chosen and the pass set up
    // from what the adapter reports then. Tests that call this destroy the swapchain themselves
    // before the backend shuts down.
    void Start(bool precise) {
        kit.adapters[0].features.occlusionQueryPrecise = precise ? VK_TRUE : VK_FALSE;
        ASSERT_TRUE(BringUp());
        ASSERT_TRUE(BuildTestSwapchain(
            {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)}));
    }
    // The tested halos come first. Their numbers repeat from frame to frame, which lets a later
    // frame find the visibility stored for the same halo.
    static Engine::Render::SceneFrameBuilder Halos(std::uint32_t tested, std::uint32_t untested = 0) {
        return [tested, untested](Engine::Render::SceneFrame& scene) {
            SceneFrameBuilder builder(scene.width, scene.height);
            for (std::uint32_t i = 0; i < tested + untested; ++i)
                builder.Halo(7, 100 + i, i < tested, 0.0f, 0.0f, 0.5f, 0.25f, 0x80FF8040u);
            scene = builder.Take();
        };
    }
    // Clears the records first, so they describe this frame alone. The kit's draws are not cleared
    // here; a test that looks at them does so itself.
    bool Frame(const Engine::Render::SceneFrameBuilder& scene) {
        kit.pushConstants.clear();
        kit.queriesBegun.clear();
        kit.queryResets.clear();
        return vk::RenderFrame(true, nullptr, {}, scene);
    }
    // The colour of the last scene draw's push constants.
    std::uint32_t LastColour() const {
        // Searches backwards for a block of the scene draw's size, since other passes push
        // constants of other sizes. The colour is copied out because the record is plain bytes.
        for (auto it = kit.pushConstants.rbegin(); it != kit.pushConstants.rend(); ++it)
            if (it->size() == sizeof(vk::Scene::Draw)) {
                std::uint32_t colour = 0;
                std::memcpy(&colour, it->data() + offsetof(vk::Scene::Draw, color), sizeof colour);
                return colour;
            }
        ADD_FAILURE() << "no scene draw";
        return 0;
    }
};

// Each round needs a fresh backend, as precision is fixed at bring-up. Frames alternate between
// slots 0 and 1, so the third frame is the first with results to read: 50 of 100 samples give half
// brightness when precise and full brightness otherwise.
TEST_F(HaloPassFrameTest, ATestedHaloIsBlackForTwoFramesThenLitByItsSlotsResults) {
    for (const bool precise : {true, false}) {
        SCOPED_TRACE(precise);
        Start(precise);
        const VkQueryControlFlags control = precise ? VK_QUERY_CONTROL_PRECISE_BIT : 0;
        kit.queryResults = {{100, 1}, {50, 1}};
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_TRUE(Frame(Halos(1)));
            EXPECT_EQ(kit.queryResets, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 2}}));
            EXPECT_EQ(kit.queriesBegun,
                      (std::vector<std::pair<std::uint32_t, VkQueryControlFlags>>{{0, control}, {1, control}}));
            EXPECT_EQ(LastColour(), 0x80000000u) << "no visibility yet: black, alpha kept";
        }
        // Slot 0 comes round: its queries of the first frame give the visibility.
        ASSERT_TRUE(Frame(Halos(1)));
        EXPECT_EQ(LastColour(), precise ? 0x807F4020u : 0x80FF8040u);
        kit.queryResults = {{100, 1}, {25, 1}};
        ASSERT_TRUE(Frame(Halos(1)));
        // A quarter of the samples: FF, 80 and 40 scale to 3F, 20 and 10.
        EXPECT_EQ(LastColour(), precise ? 0x803F2010u : 0x80FF8040u);
        // Results not ready keep the value; the status is not a failure.
        kit.queryResults = {{100, 0}, {100, 0}};
        kit.Fail("vkGetQueryPoolResults", VK_NOT_READY, 0, 1);
        ASSERT_TRUE(Frame(Halos(1)));
        EXPECT_EQ(LastColour(), precise ? 0x803F2010u : 0x80FF8040u);
        // One frame untested: the halo loses its visibility, and the untested halo keeps its colour.
        ASSERT_TRUE(Frame(Halos(0, 1)));
        EXPECT_TRUE(halo::Current().visibility.empty());
        EXPECT_TRUE(kit.queriesBegun.empty());
        EXPECT_EQ(LastColour(), 0x80FF8040u);
        // The first two frames found nothing issued in their slots and read nothing; the other
        // four read once each. The untested frame still reads, because its slot holds the queries
        // of the fourth frame.
        EXPECT_EQ(kit.Calls("vkGetQueryPoolResults"), 4);
        DestroyTestSwapchain();
        Engine::Render::Vulkan::Shutdown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
        // The count of result reads above starts again from zero in the second round.
        kit.calls.clear();
    }
}

// A tested halo takes two queries, so 64 fill the pool of 128 and 65 need 130. Only the slot in
// use grows; the other keeps its pool until its own turn needs more.
TEST_F(HaloPassFrameTest, SixtyFiveTestedHalosGrowThePoolTo256) {
    Start(true);
    EXPECT_EQ(kit.queryPools, (std::vector<std::uint32_t>{128, 128}));
    ASSERT_TRUE(Frame(Halos(64)));
    EXPECT_EQ(kit.queryPools.size(), 2u) << "128 queries take 64 halos";
    ASSERT_TRUE(Frame(Halos(65)));
    EXPECT_EQ(kit.queryPools, (std::vector<std::uint32_t>{128, 128, 256}));
    EXPECT_EQ(kit.queryResets, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 130}}));
    EXPECT_EQ(kit.queriesBegun.size(), 130u);
    EXPECT_EQ(halo::Current().slots[1].capacity, 256u);
    EXPECT_EQ(halo::Current().slots[0].capacity, 128u);
    // No halos: nothing reset, begun or drawn.
    kit.draws.clear();
    ASSERT_TRUE(Frame(Halos(0)));
    EXPECT_TRUE(kit.queryResets.empty());
    EXPECT_TRUE(kit.queriesBegun.empty());
    // Other passes may still draw in a frame without halos, so the draws are compared with the
    // halo pipelines and not merely counted.
    for (const auto& draw : kit.draws) {
        EXPECT_NE(draw.pipeline, halo::Current().occlusion);
        for (VkPipeline pipeline : halo::Current().pipelines)
            EXPECT_NE(draw.pipeline, pipeline);
    }
    // Slot 0 had issued 128 queries in its previous frame. The count must drop to 0, or its next
    // turn would read results of queries this frame never issued.
    EXPECT_EQ(halo::Current().slots[0].issued, 0);
    DestroyTestSwapchain();
}

TEST_F(HaloPassFrameTest, BadEntriesAndFailedCallsFailTheFrame) {
    Start(true);
    const int startUp = kit.submits; // the start-up's own (the dust bake)
    // A halo naming an item past the halo list.
    ASSERT_FALSE(Frame([](Engine::Render::SceneFrame& scene) {
        Halos(1)(scene);
        scene.halos[0].spriteItem = 9;
    }));
    // The bad index is caught before anything is submitted.
    EXPECT_EQ(kit.submits, startUp);
    EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{"Vulkan: halo 0 names halo items 1 and 9 of 2"});
    // Two good frames leave queries issued in both slots, so the next frame has results to read
    // and can meet the failure.
    ASSERT_TRUE(Frame(Halos(1)));
    ASSERT_TRUE(Frame(Halos(1)));
    // A lost device while reading the results.
    kit.Fail("vkGetQueryPoolResults", VK_ERROR_DEVICE_LOST, 0, 1);
    EXPECT_FALSE(Frame(Halos(1)));
    EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{"Vulkan: read halo queries failed (-4)"});
    // A pool that cannot grow: the frame fails and the old pool stays.
    kit.Fail("vkCreateQueryPool", VK_ERROR_OUT_OF_DEVICE_MEMORY, 0, 1);
    EXPECT_FALSE(Frame(Halos(65)));
    EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{"Vulkan: create halo queries failed (-2)"});
    EXPECT_EQ(halo::Current().slots[0].capacity, 128u);
    EXPECT_NE(halo::Current().slots[0].pool, VK_NULL_HANDLE);
    // The same scene succeeds once the single scripted failure is used up, so a failed growth does
    // not block a later one.
    EXPECT_TRUE(Frame(Halos(65)));
    DestroyTestSwapchain();
}

// Bring-up makes one pool per slot; the first succeeds and the second fails. The live-object check
// in TearDown then proves that the first pool was released too.
TEST_F(HaloPassFrameTest, StartUpFailsWhenAPoolCannotBeMade) {
    kit.Fail("vkCreateQueryPool", VK_ERROR_OUT_OF_HOST_MEMORY, 1, 1);
    EXPECT_FALSE(BringUp());
    const std::vector<std::string> errors = TakeLines("[error]");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "Vulkan: create halo queries failed (-1)");
}

} // namespace
