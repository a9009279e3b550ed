// Frames built by the scene build go through the Vulkan backend's checks on the fake driver; a built frame
// spoilt afterwards is refused by the backend with its line and nothing of it is submitted.
#include "FakeBackendFixture.h"
#include "render/SceneBuild.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/Scene.h"
#include "support/SceneKit.h"
#include "support/TestSwapchain.h"

#include <gtest/gtest.h>

namespace {

namespace vk = Engine::Render::Vulkan;
using Karnwick::Testing::SceneKit;

class SceneBuildFrameTest : public Karnwick::Testing::FakeBackendTest {};

TEST_F(SceneBuildFrameTest, BuiltFramesAreDrawnAndASpoiltOneIsRefused) {
    ASSERT_TRUE(BringUp());
    ASSERT_TRUE(Karnwick::Testing::BuildTestSwapchain(
        {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)}));
    {
        SceneKit world(1);
        world.Quad({0, -5, 0});
        world.Blended(world.Quad({0, -6, 0}));
        world.LegacyQuad({1, -7, 0});
        const auto build = [&world](bool spoil) {
            return [&world, spoil](Engine::Render::SceneFrame& scene) {
                Engine::Render::BuildSceneFrame(&world.World(), scene);
                if (spoil)
                    scene.items.back().indexCount += 3; // past the frame's own indices
            };
        };
        ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, build(false)));
        EXPECT_EQ(vk::Scene::Records().drawData.size(), 3u);
        const int submits = kit.submits;
        EXPECT_FALSE(vk::RenderFrame(true, nullptr, {}, build(true)));
        EXPECT_EQ(kit.submits, submits) << "nothing of the refused frame is submitted";
        const std::vector<std::string> errors = TakeLines("[error]");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Vulkan: scene frame refused: ", 0), 0u) << errors[0];
    }
    Karnwick::Testing::DestroyTestSwapchain();
}

} // namespace
