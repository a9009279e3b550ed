// Halos on lavapipe with the validation layer watching: a tested halo in the open is black in its first
// two frames and lit from its third, one behind a wall stays black; read back through the F12 capture
// and written to test-images.
#include "CapturedFrameGpuFixture.h"

#include "render/vulkan/HaloPass.h"
#include "support/SceneFrameBuilder.h"

#include <string>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

// A grey floor at depth 0.75, a blue wall over the right half at depth 0.25, and two tested white
// halos at depth 0.5 added over them: the left one in the open, the right one behind the wall.
void HaloScene(Engine::Render::SceneFrame& scene) {
    SceneFrameBuilder builder(scene.width, scene.height);
    const auto quad = [&](float left, float right, float z, std::uint32_t colour) {
        builder.Triangles({SceneFrameBuilder::Vertex(left, -1, z, colour), SceneFrameBuilder::Vertex(right, -1, z, colour),
                           SceneFrameBuilder::Vertex(left, 1, z, colour), SceneFrameBuilder::Vertex(right, 1, z, colour)},
                          {0, 1, 2, 2, 1, 3}, {Engine::Render::MaterialRecord{}}, SceneFrameBuilder::List::Opaque);
        builder.LastItem().cullMode = 0;
    };
    quad(-1, 1, 0.75f, 0xFF404040u);
    quad(0, 1, 0.25f, 0xFF800000u);
    builder.Halo(1, 10, true, -0.5f, 0.0f, 0.5f, 0.25f, 0xFFFFFFFFu);
    builder.Halo(1, 11, true, 0.5f, 0.0f, 0.5f, 0.25f, 0xFFFFFFFFu);
    scene = builder.Take();
}

using HaloPassGpuTest = CapturedFrameGpuTest;

TEST_F(HaloPassGpuTest, AVisibleHaloIsLitFromItsThirdFrameAndAHiddenOneStaysBlack) {
    const std::uint32_t floor = 0xFF404040u, wall = 0xFF000080u, white = 0xFFFFFFFFu;
    for (int frame = 1; frame <= 5; frame += 2) {
        Capture(HaloScene, "vulkan-halo-frame-" + std::to_string(frame));
        EXPECT_EQ(At(0.25f), frame == 1 ? floor : white) << "frame " << frame;
        EXPECT_EQ(At(0.75f), wall) << "behind the wall";
        EXPECT_EQ(At(0.1f, 0.1f), floor);
        EXPECT_EQ(At(0.9f, 0.1f), wall);
    }
    EXPECT_EQ(vk::HaloPass::Current().visibility.size(), 2u);
}

} // namespace
