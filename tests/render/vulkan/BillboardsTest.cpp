// The billboard expansion on the fake kit: buffer and index capacities as lists grow, one workgroup per
// 64 quads, nothing for an empty list, refusal of a slot without buffers.
#include "FakeBackendFixture.h"

#include "render/vulkan/Billboards.h"

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

class BillboardsTest : public FakeBackendTest {
protected:
    // The count is taken after the base teardown, so objects released there are not reported as
    // left over.
    void TearDown() override {
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
};

TEST_F(BillboardsTest, BuffersGrowWithTheListAndGroupsCoverIt) {
    ASSERT_TRUE(BringUp());
    vk::DeviceContext& context = vk::Context();
    const vk::Billboards::FrameBuffers& frame = vk::Billboards::Current().frames.at(1);
    // The steps run on one slot and build on each other: the last one, with a single quad, still
    // expects the capacity that 1025 quads left, so buffers don't shrink. A quad takes 256 vertex
    // bytes, so 100 quads (25600 bytes) fit in 65536, while 1025 need 262400. The index capacity
    // then becomes 1537, which is 1025 and half of it, rounded down. Groups round up: 65 quads
    // need 2, and 1025 need 17, since 16 groups cover just 1024.
    struct Step {
        std::size_t quads;
        std::uint64_t vertexBytes;
        std::uint64_t indexQuads;
        std::uint32_t groups; // 0: nothing dispatched
    } const steps[] = {
        {0, 0, 0, 0},
        {100, 65536, 1024, 2},
        {65, 65536, 1024, 2},
        {1025, 1025 * 256, 1537, 17},
        {1, 1025 * 256, 1537, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.quads);
        kit.dispatches.clear();
        const std::vector<vk::Billboards::Quad> quads(step.quads);
        ASSERT_TRUE(vk::Billboards::Expand(context, VK_NULL_HANDLE, 1, quads));
        EXPECT_EQ(frame.vertices.capacity, step.vertexBytes);
        EXPECT_EQ(frame.indexCapacity, step.indexQuads);
        EXPECT_EQ(kit.dispatches, step.groups ? std::vector<std::uint32_t>{step.groups} : std::vector<std::uint32_t>{});
    }
    // Each quad has four vertices and six indices, so the second quad's triangles start at vertex
    // 4.
    const auto& indices = vk::Billboards::Current().indexScratch;
    ASSERT_EQ(indices.size(), 1537u * 6);
    EXPECT_EQ(std::vector<std::uint32_t>(indices.begin() + 6, indices.begin() + 12),
              (std::vector<std::uint32_t>{4, 5, 6, 6, 7, 4}));
    EXPECT_FALSE(vk::Billboards::Expand(context, VK_NULL_HANDLE, 2, std::vector<vk::Billboards::Quad>(1)));
}

} // namespace
