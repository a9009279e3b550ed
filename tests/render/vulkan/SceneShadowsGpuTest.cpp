// Each game's object shadow from the scene build to the picture: a white floor with a flat box (a plate)
// over it, built by the scene build and drawn on lavapipe with the validation layer watching; the floor
// right under the plate is darker than the floor beside it. Every picture is kept in test-images.
#include "CapturedFrameGpuFixture.h"

#include "ai/machine/ValueTypes.h"
#include "core/config/Settings.h"
#include "render/SceneBuild.h"
#include "render/scene/ProjectedShadows.h"
#include "render/vulkan/GeometryCache.h"
#include "support/SceneKit.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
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
        return static_cast<int>((c >> 16) & 0xFF) + static_cast<int>((c >> 8) & 0xFF) +
               static_cast<int>(c & 0xFF);
    }

private:
    std::uint32_t playerWas_ = 0;
};

TEST_F(SceneShadowsGpuTest, APlateOverAFloorDarkensTheFloorUnderItInEachGame) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        SceneKit kit(game);
        Engine::Config::CurrentSettings().video.shadowQuality = 2;
        // The camera at the origin looks along -y with z up: the floor two units below the eye, a 2 x 2
        // plate 0.4 over it (the first game lays a projected shadow only within the sphere around its
        // owner); the floor under the plate's front half and 2.5 units beside it (screen right is -x) are
        // both in view.
        kit.Floor({0, -6, -2}, 3, &kit.NewMaterial(0xFFFFFFFFu, ShadowedPass, SceneKit::ConstantColour),
                  TwoSided);
        vur::ziz::GameObject& plate =
            kit.ShadowBox({0, -6, -1.5f}, {1, 1, 0.1f},
                          &kit.NewMaterial(0xFF3060C0u, 0, SceneKit::ConstantColour), TwoSided);
        // The first game's mask takes the controller's colour and darkens by one minus twice it.
        static_cast<Engine::Render::ShadowControllers::Controller*>(plate.shadowModifier->payload.get())
            ->shadowParameter = 0x00606060u;
        Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&plate);
        const Engine::Render::SceneFrameBuilder scene = [&kit](Engine::Render::SceneFrame& frame) {
            Engine::Render::BuildSceneFrame(&kit.World(), frame);
        };
        // The second game's receivers read the maps the frame before drew: one frame ahead of the capture.
        ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, scene));
        Capture(scene, "scene-shadow-plate-over-floor-game-" + std::to_string(game + 1));
        if (HasFatalFailure())
            return;
        const float aspect = static_cast<float>(extent_.width) / static_cast<float>(extent_.height);
        // The floor point (0, -5.5, -2) and the one beside it at x = 2.5.
        const float floorRow = 0.5f + 0.5f * (2.0f / 5.5f) * aspect;
        const int under = Brightness(0.5f, floorRow);
        const int beside = Brightness(0.5f - 0.5f * (2.5f / 5.5f), floorRow);
        EXPECT_GT(beside, 600) << "the lit floor is white";
        EXPECT_LT(under + 60, beside) << "the floor under the plate is in its shadow";
    }
}

} // namespace
