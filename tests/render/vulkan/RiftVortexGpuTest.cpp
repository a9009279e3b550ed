// The rift vortex on lavapipe with the validation layer watching: the dust volume baked the same twice
// and equal to the CPU's evaluation at sampled voxels; the swirl at t = 0 showing the retained picture;
// an active rift drawn the same twice. Pictures go to test-images (vulkan-rift-*.png).
#include "render/vulkan/RiftVortex.h"
#include "render/scene/RiftBlock.h"
#include "support/CompositionKit.h"
#include "support/GpuFrameTest.h"
#include "support/RiftDust.h"
#include "support/SceneFrameBuilder.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace R = Engine::Render;

namespace {

class RiftVortexGpuTest : public GpuFrameTest {};

// A quad over the whole image in one colour, and the rift block as the case sets it.
R::SceneFrameBuilder Scene(std::uint32_t packed, const std::function<void(R::RiftBlock&)>& set) {
    return [=](R::SceneFrame& scene) {
        AddFullScreenQuad(scene, packed, packed);
        set(scene.rift);
    };
}

TEST_F(RiftVortexGpuTest, TheDustVolumeIsTheSameTwiceAndMatchesTheCpu) {
    const std::vector<std::uint8_t> first = ReadDustVolume();
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(vk::RiftVortex::BakeDust());
    EXPECT_EQ(ReadDustVolume(), first);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t x = (seed >> 8) % 64, y = (seed >> 14) % 64, z = (seed >> 20) % 64;
        const std::array<std::uint8_t, 4> expected = ReferenceDustVoxel(x, y, z);
        const std::size_t at = ((std::size_t{z} * 64 + y) * 64 + x) * 4;
        for (int c = 0; c < 4; ++c)
            ASSERT_LE(std::abs(int{first[at + c]} - int{expected[c]}), 2)
                << "voxel " << x << "," << y << "," << z << " channel " << c;
    }
}

TEST_F(RiftVortexGpuTest, TheSwirlAtItsStartShowsTheRetainedPicture) {
    VulkanFrameCapture capture;
    const std::uint32_t red = 0xFF0000FFu, blue = 0xFFFF0000u;
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(red, [](R::RiftBlock& rift) { rift.retain = 1; })));
    WritePicture(capture.Pixels(), "vulkan-rift-retain");
    EXPECT_TRUE(ChannelsNear(capture.At(extent_.width / 2, extent_.height / 2), 0xFFFF0000u))
        << "retaining shows the live picture";
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(blue, [](R::RiftBlock& rift) {
                                    rift.swirl = 1;
                                    rift.progress = 0.0f;
                                })));
    WritePicture(capture.Pixels(), "vulkan-rift-swirl-start");
    for (const auto& [x, y] : {std::pair{extent_.width / 2, extent_.height / 2}, std::pair{3u, 3u},
                               std::pair{extent_.width - 4, extent_.height - 4}})
        EXPECT_TRUE(ChannelsNear(capture.At(x, y) & 0xFFFFFFu, 0xFF0000u)) << x << "," << y;

    // Half way the live picture shows through at the centre.
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(blue, [](R::RiftBlock& rift) {
                                    rift.swirl = 1;
                                    rift.progress = 0.7f;
                                })));
    WritePicture(capture.Pixels(), "vulkan-rift-swirl-late");
    EXPECT_GT(capture.At(extent_.width / 2, extent_.height / 2) & 0xFF, 0x80u) << "blue at the centre";
}

TEST_F(RiftVortexGpuTest, AnActiveRiftDrawsItsStormTheSameTwice) {
    VulkanFrameCapture capture;
    const auto scene = [&](R::SceneFrame& frame) { ActiveRift(frame.rift, frame.width, frame.height); };
    ASSERT_TRUE(capture.Capture({}, nullptr, scene));
    const std::vector<std::uint32_t> first = capture.Pixels();
    WritePicture(first, "vulkan-rift-storm");
    int lit = 0;
    for (const std::uint32_t pixel : first)
        lit += (pixel & 0xFFFFFFu) != 0;
    EXPECT_GT(lit, 100) << "the column shows";
    ASSERT_TRUE(capture.Capture({}, nullptr, scene));
    EXPECT_EQ(capture.Pixels(), first);
}

// The block the scene build fills from an active transition (the player inside the band) draws the storm:
// the frame differs from the same frame without it, and is the same twice.
TEST_F(RiftVortexGpuTest, TheTransitionsRiftBlockDrawsTheStormTheSameTwice) {
    VulkanFrameCapture capture;
    const auto filled = [](R::SceneFrame& frame) {
        R::RiftBlock view; // the test column's view-projection and eye
        ActiveRift(view, frame.width, frame.height);
        Engine::Math::Matrix4 viewProjection;
        std::memcpy(&viewProjection.m[0][0], &view.viewProjection[0][0], sizeof viewProjection.m);
        Engine::FX::Rift::RendererParameters inside;
        inside.inside = 1;
        inside.radius = 60.0f;
        inside.lowerBound = -200.0f;
        inside.upperBound = 20.0f;
        R::FillRiftBlock(frame.rift, inside, 0.5f, 0.0f, viewProjection, view.eye);
    };
    const auto without = [](R::SceneFrame& frame) { R::SceneFrame::ResetRiftBlock(frame.rift); };
    ASSERT_TRUE(capture.Capture({}, nullptr, without));
    const std::vector<std::uint32_t> plain = capture.Pixels();
    ASSERT_TRUE(capture.Capture({}, nullptr, filled));
    const std::vector<std::uint32_t> first = capture.Pixels();
    EXPECT_NE(first, plain) << "the storm shows";
    ASSERT_TRUE(capture.Capture({}, nullptr, filled));
    EXPECT_EQ(capture.Pixels(), first);
}

} // namespace
