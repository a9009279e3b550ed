// Each game's object shadow from the scene build to the picture: a world of a white floor and a box over
// it, built by the scene build and drawn on lavapipe with the validation layer watching; the floor right
// under the box is darker than the floor beside it. Every picture is kept in test-images.
#include "CapturedFrameGpuFixture.h"

#include "ai/machine/ValueTypes.h"
#include "core/config/Settings.h"
#include "render/SceneBuild.h"
#include "render/scene/ProjectedShadows.h"
#include "render/vulkan/GeometryCache.h"
#include "support/SceneKit.h"
#include "world/objects/ObjectRegistry.h"

#include <string>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

constexpr std::uint32_t TwoSided = SceneKit::DefaultVisualFlags | 0x800u;
// The second game lays its player shadow on receivers whose material asks for the shadowed pass.
constexpr std::uint32_t ShadowedPass = 0x200u;

class SceneShadowsGpuTest : public CapturedFrameGpuTest {
protected:
    void SetUp() override {
        CapturedFrameGpuTest::SetUp();
        if (IsSkipped())
            return;
        playerWas_ = Engine::AI::Designated.slot[0];
        Engine::Render::ResetSceneScratch();
    }
    void TearDown() override {
        CapturedFrameGpuTest::TearDown();
        if (!GpuEnvironment::Active())
            return;
        // The frames' meshes went into the backend's geometry cache: it is left empty, as it was found.
        vk::Scene::DestroyGeometry(vk::Context());
        Engine::Render::ResetSceneScratch();
        Engine::AI::Designated.slot[0] = playerWas_;
    }

    // The brightness (sum of the three channels) of a captured point.
    int Brightness(float x, float y) const {
        const std::uint32_t c = At(x, y);
        return static_cast<int>((c >> 16) & 0xFF) + static_cast<int>((c >> 8) & 0xFF) + static_cast<int>(c & 0xFF);
    }

private:
    std::uint32_t playerWas_ = 0;
};

TEST_F(SceneShadowsGpuTest, ABoxOverAFloorDarkensTheFloorUnderItInEachGame) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        SceneKit kit(game);
        Engine::Config::CurrentSettings().video.shadowQuality = 2;
        // The camera at the origin looks along -y with z up: the floor two units below the eye, the box's
        // bottom a quarter unit over the floor; the floor under the box's front half and two units beside
        // it (screen right is -x) are both in view.
        kit.Floor({0, -6, -2}, 3, &kit.NewMaterial(0xFFFFFFFFu, ShadowedPass, SceneKit::ConstantColour), TwoSided);
        vur::ziz::GameObject& box =
            kit.ShadowBox({0, -6, -1.25f}, 0.5f, &kit.NewMaterial(0xFF3060C0u, 0, SceneKit::ConstantColour), TwoSided);
        Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&box);
        const Engine::Render::SceneFrameBuilder scene = [&kit](Engine::Render::SceneFrame& frame) {
            Engine::Render::BuildSceneFrame(&kit.World(), frame);
        };
        Capture(scene, "scene-shadow-box-over-floor-game-" + std::to_string(game + 1));
        if (HasFatalFailure())
            return;
        const float aspect = static_cast<float>(extent_.width) / static_cast<float>(extent_.height);
        // The floor point (0, -5.7, -2) and the one beside it at x = 2.
        const float floorRow = 0.5f + 0.5f * (2.0f / 5.7f) * aspect;
        const int under = Brightness(0.5f, floorRow);
        const int beside = Brightness(0.5f - 0.5f * (2.0f / 5.7f), floorRow);
        EXPECT_GT(beside, 600) << "the lit floor is white";
        EXPECT_LT(under + 60, beside) << "the floor under the box is in its shadow";
    }
}

} // namespace
