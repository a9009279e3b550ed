// The debug pass on the fake kit: the frame's checks of the debug lists, what a slot records (lines only
// bind no triangle pipeline; the matrix pushed as given), nothing without depth or geometry, and the frame
// drawing debug geometry only while the debug UI is shown.
#include "FakeBackendFixture.h"

#include "render/vulkan/DebugPass.h"
#include "render/vulkan/Display.h"
#include "render/vulkan/Frame.h"
#include "support/DebugGeometryLists.h"
#include "support/ImGuiTestContext.h"
#include "support/TestSwapchain.h"

#include <cstring>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
using Engine::Render::DebugVertex;

namespace {

// Runs the debug pass against a fake device kit that records draws, renderings and push constants,
// so that what the pass did is checked by counting records, not by reading pixels. One test calls
// the list check directly; two fill a frame slot and record it by hand; the last goes through
// whole frames. The fixture's tests call Start first and destroy the test swapchain last, before
// TearDown counts the live objects. The kit's records add up over a test, so counts hold only from
// the last clear.
class DebugPassTest : public FakeBackendTest {
protected:
    void TearDown() override {
        // The base teardown runs first, so that what it releases is not counted as still alive.
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    void Start() {
        ASSERT_TRUE(BringUp());
        ASSERT_TRUE(BuildTestSwapchain(
            {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)}));
    }
    // Only the length of a list matters to these tests, so the vertices keep their default
    // contents.
    static std::vector<DebugVertex> Vertices(std::size_t count) { return std::vector<DebugVertex>(count); }
    int DrawsWith(VkPipeline pipeline) const {
        int count = 0;
        for (const auto& draw : kit.draws)
            count += draw.pipeline == pipeline;
        return count;
    }
};

TEST(DebugPassGeometryTest, WholeTrianglesAndLinesUnder64GiBPass) {
    struct Case {
        std::uint64_t triangles;
        std::uint64_t lines;
        const char* fault;
    };
    const std::uint64_t limit = vk::DebugPass::MaxListBytes / sizeof(DebugVertex); // 2^32 vertices
    // The rows near the limit have valid counts, so only the size can decide: 2^32 - 1 divides by
    // 3 and 2^32 - 2 is even, and both pass. 2^32 + 2 is the first multiple of 3 past the limit,
    // and 2^32 itself is even but already too many.
    const Case cases[] = {
        {3, 4, nullptr},
        {0, 0, nullptr},
        {4, 0, "triangle vertices not a multiple of 3"},
        {0, 5, "an odd number of line vertices"},
        {limit - 1, limit - 2, nullptr},
        {limit + 2, 0, "a list of 64 GiB or more"},
        {0, limit, "a list of 64 GiB or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.triangles) + " " + std::to_string(c.lines));
        const char* fault = vk::DebugPass::GeometryFault(c.triangles, c.lines);
        // A null result means the lists are accepted; EXPECT_STREQ compares the text, not the
        // pointer.
        if (c.fault)
            EXPECT_STREQ(fault, c.fault);
        else
            EXPECT_EQ(fault, nullptr);
    }
}

TEST_F(DebugPassTest, LinesOnlyBindNoTrianglePipelineAndTheMatrixIsPushedAsGiven) {
    Start();
    const vk::DebugPass::State& pass = vk::DebugPass::Current();
    ASSERT_EQ(pass.slots.size(), vk::FrameSlotCount);
    ASSERT_NE(pass.triangles, VK_NULL_HANDLE);
    ASSERT_NE(pass.lines, VK_NULL_HANDLE);
    // Sixteen different values, for example m[1][2] = 7, so a transposed or reordered matrix would
    // fail the byte comparison below.
    Engine::Math::Matrix4 matrix{};
    for (int i = 0; i < 16; ++i)
        matrix.m[i / 4][i % 4] = static_cast<float>(i + 1);
    const VkImageView color = vk::Display::Current().records[1].composed.attachmentView;
    // A made-up handle that only has to be non-null, since no depth image is created here.
    const auto depth = reinterpret_cast<VkImageView>(std::uintptr_t{0x5000});
    const VkCommandBuffer commands = vk::Frames().slots[1].commandBuffer;

    struct Case {
        const char* name;
        std::size_t triangles;
        std::size_t lines;
    };
    for (const Case& c : {Case{"lines only", 0, 4}, Case{"both", 3, 2}, Case{"triangles only", 6, 0}}) {
        SCOPED_TRACE(c.name);
        // Without clearing, the second case would still see the first one's rendering and push,
        // and the counts of 1 would fail.
        kit.draws.clear();
        kit.renderings.clear();
        kit.pushConstants.clear();
        ASSERT_TRUE(vk::DebugPass::Fill(vk::Context(), 1, Vertices(c.triangles), Vertices(c.lines), matrix));
        vk::DebugPass::Record(vk::Context(), commands, color, depth, {64, 48}, 1);
        ASSERT_EQ(kit.renderings.size(), 1u);
        EXPECT_EQ(kit.renderings[0].view, color);
        // Loading keeps the picture already in the target; a clear would wipe it before the debug
        // geometry is drawn.
        EXPECT_EQ(kit.renderings[0].load, VK_ATTACHMENT_LOAD_OP_LOAD);
        // One push of 16 floats, 64 bytes, serves both lists.
        ASSERT_EQ(kit.pushConstants.size(), 1u);
        ASSERT_EQ(kit.pushConstants[0].size(), 64u);
        EXPECT_EQ(std::memcmp(kit.pushConstants[0].data(), &matrix, 64), 0);
        // One draw for each list that isn't empty: "both" gives 1 + 1 = 2, "lines only" 0 + 1 = 1.
        ASSERT_EQ(kit.draws.size(), std::size_t{c.triangles > 0} + std::size_t{c.lines > 0});
        EXPECT_EQ(DrawsWith(pass.triangles), c.triangles > 0 ? 1 : 0);
        EXPECT_EQ(DrawsWith(pass.lines), c.lines > 0 ? 1 : 0);
        if (c.triangles > 0)
            EXPECT_EQ(kit.draws.front().vertexCount, c.triangles) << "triangles first";
        if (c.lines > 0)
            EXPECT_EQ(kit.draws.back().vertexCount, c.lines);
    }
    DestroyTestSwapchain();
}

TEST_F(DebugPassTest, NothingIsRecordedWithoutDepthGeometryOrSlot) {
    Start();
    const VkImageView color = vk::Display::Current().records[0].composed.attachmentView;
    const auto depth = reinterpret_cast<VkImageView>(std::uintptr_t{0x5000});
    const VkCommandBuffer commands = vk::Frames().slots[0].commandBuffer;
    // The slot is filled first, so the next two calls draw nothing because of the missing depth
    // and the slot index, not for want of geometry.
    ASSERT_TRUE(
        vk::DebugPass::Fill(vk::Context(), 0, Vertices(3), Vertices(2), Engine::Math::Matrix4::Identity()));
    vk::DebugPass::Record(vk::Context(), commands, color, VK_NULL_HANDLE, {64, 48}, 0);
    // FrameSlotCount is one past the last valid slot.
    vk::DebugPass::Record(vk::Context(), commands, color, depth, {64, 48}, vk::FrameSlotCount);
    // Clearing comes last: depth and slot are now valid, leaving the emptied slot as the only
    // reason to record nothing.
    vk::DebugPass::ClearSlot(0);
    vk::DebugPass::Record(vk::Context(), commands, color, depth, {64, 48}, 0);
    EXPECT_TRUE(kit.renderings.empty());
    EXPECT_TRUE(kit.draws.empty());
    EXPECT_EQ(kit.memoryBarriers, 0);
    EXPECT_FALSE(vk::DebugPass::Fill(vk::Context(), vk::FrameSlotCount, Vertices(3), {}, {}));
    DestroyTestSwapchain();
}

// The frame fills and draws the scene frame's debug lists only while the debug UI is shown; malformed
// lists then fail the frame with their line.
TEST_F(DebugPassTest, FramesDrawTheSceneFramesDebugListsOnlyWhileTheDebugUiIsShown) {
    Start();
    const auto scene = [](std::size_t triangles, std::size_t lines) {
        return [=](Engine::Render::SceneFrame& frame) {
            frame.debugTriangles.resize(triangles);
            frame.debugLines.resize(lines);
        };
    };
    ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, scene(3, 4)));
    EXPECT_EQ(DrawsWith(vk::DebugPass::Current().lines), 0) << "the debug UI is not shown";
    EXPECT_EQ(DrawsWith(vk::DebugPass::Current().triangles), 0);

    // Stays in scope to the end of the test, so the malformed lists below also meet a shown debug
    // UI.
    DebugUiBuilderScope shown(ShowDebugUiWithoutWindows);
    ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, scene(3, 4)));
    // The kit was not cleared, but the first frame added no such draws, so the count is this
    // frame's alone.
    EXPECT_EQ(DrawsWith(vk::DebugPass::Current().lines), 1);
    EXPECT_EQ(DrawsWith(vk::DebugPass::Current().triangles), 1);
    // Drops what was logged so far, so the loop compares only the refused frames' lines.
    TakeLog();

    struct Case {
        std::size_t triangles;
        std::size_t lines;
        const char* line;
    };
    for (const Case& c : {Case{5, 0,
                               "Vulkan: debug geometry of 5 triangle and 0 line vertices refused: triangle "
                               "vertices not a multiple of 3"},
                          Case{0, 3,
                               "Vulkan: debug geometry of 0 triangle and 3 line vertices refused: an odd "
                               "number of line vertices"}}) {
        SCOPED_TRACE(c.line);
        // An unchanged count shows that the frame was refused before anything reached the queue.
        const int submits = kit.submits;
        EXPECT_FALSE(vk::RenderFrame(true, nullptr, {}, scene(c.triangles, c.lines)));
        EXPECT_EQ(kit.submits, submits);
        EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{c.line});
    }
    DestroyTestSwapchain();
}

} // namespace
