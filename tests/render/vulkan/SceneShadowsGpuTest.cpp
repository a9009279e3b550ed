// Each game's object shadow from the scene build to the picture: a white floor with a flat box (a plate)
// over it, built by the scene build and drawn on lavapipe with the validation layer watching; the floor
// right under the plate is darker than the floor beside it. In the first game, each of two instances of a
// model casts its own. Every picture is kept in test-images.
#include "CapturedFrameGpuFixture.h"

#include "ai/machine/ValueTypes.h"
#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "render/SceneBuild.h"
#include "render/scene/ProjectedShadows.h"
#include "render/vulkan/GeometryCache.h"
#include "resources/Handles.h"
#include "support/SceneKit.h"
#include "world/components/framework/Modifier.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <memory>
#include <string>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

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
                  SceneKit::TwoSidedVisualFlags);
        vur::ziz::GameObject& plate =
            kit.ShadowBox({0, -6, -1.5f}, {1, 1, 0.1f},
                          &kit.NewMaterial(0xFF3060C0u, 0, SceneKit::ConstantColour), SceneKit::TwoSidedVisualFlags);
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

// First game: a holder's kind-31 modifier places two instances of an animated model with a shadow
// controller (its one bone object a plate) over the floor, 5 units apart. Each instance casts its own
// shadow: the floor under each is darker than the floor between them.
TEST_F(SceneShadowsGpuTest, EachOfTwoFirstGameModelInstancesCastsAShadowUnderIt) {
    namespace MI = Engine::World::ModelInstances;
    SceneKit kit(0);
    Engine::Config::CurrentSettings().video.shadowQuality = 1;
    kit.Floor({0, -6, -2}, 5, &kit.NewMaterial(0xFFFFFFFFu, ShadowedPass, SceneKit::ConstantColour),
              SceneKit::TwoSidedVisualFlags);
    Engine::Render::Material& grey = kit.NewMaterial(0xFF3060C0u, 0, SceneKit::ConstantColour);
    vur::ziz::GameObject& model = kit.Undrawn(kit.ShadowBox({0, -6, -1.5f}, {1, 1, 0.1f}, &grey, SceneKit::TwoSidedVisualFlags));
    static_cast<Engine::Render::ShadowControllers::Controller*>(model.shadowModifier->payload.get())
        ->shadowParameter = 0x00606060u;
    model.flagWord |= vur::ziz::ObjectFlags::Animated;
    model.bytes.drawBones = 1;
    // The bone object: the model's plate (without a shadow controller of its own) on a skeleton of two
    // bones, so that the first game draws it where the instance is.
    vur::ziz::GameObject& bone = kit.Undrawn(kit.Quad({0, -6, -1.5f}, &grey, SceneKit::TwoSidedVisualFlags));
    bone.visual->graphicTree = model.visual->graphicTree;
    bone.bounds = model.bounds;
    bone.state.listed = 0;
    bone.flagWord |= vur::ziz::ObjectFlags::Children;
    bone.childTransforms.assign(2, Engine::World::TransformValue::Identity());
    bone.childTransformCount = 2;
    model.animation.partList.parts = {&bone};

    constexpr float InstanceX = 2.5f;
    auto state = std::make_shared<MI::State>();
    state->models[1] = Engine::Resource::References::AcquireByObject(&model);
    state->Resize(2);
    for (std::size_t i = 0; i < 2; ++i) {
        Engine::Math::Transform::Value placed = Engine::Math::Transform::Value::Identity();
        placed.SetTranslation({i == 0 ? -InstanceX : InstanceX, -6, -1.5f});
        state->instances[i].SetTransform(placed);
        state->instances[i].flags.hasTranslation = 1;
        state->instances[i].enabled = 1;
        state->instances[i].modelSlot = 1;
    }
    // The holder stands behind the camera: only its modifier shows.
    vur::ziz::GameObject& holder = kit.Quad({0, 4, 0});
    holder.flagWord |= 0x2000u; // draws its modifiers
    holder.state.active = 1;
    namespace C = Engine::World::Components;
    C::Modifier* m = C::NewModifier();
    m->kind = MI::Kind;
    m->flags = C::ModifierActive;
    m->owner = &holder;
    m->payload = state;
    holder.modifiers.push_back(m);

    const Engine::Render::SceneFrameBuilder scene = [&kit](Engine::Render::SceneFrame& frame) {
        Engine::Render::BuildSceneFrame(&kit.World(), frame);
    };
    ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, scene));
    Capture(scene, "scene-shadow-two-model-instances-game-1");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Engine::Render::Shadows::ProjectedShadows().projectors.size(), 2u);
    // The floor row 5.5 units ahead (under the plates' front halves); screen right is -x.
    const float aspect = static_cast<float>(extent_.width) / static_cast<float>(extent_.height);
    const float floorRow = 0.5f + 0.5f * (2.0f / 5.5f) * aspect;
    const auto column = [](float x) { return 0.5f - 0.5f * (x / 5.5f); };
    const int between = Brightness(column(0.0f), floorRow);
    EXPECT_GT(between, 600) << "the lit floor between the instances is white";
    for (const float x : {-InstanceX, InstanceX}) {
        SCOPED_TRACE(x);
        EXPECT_LT(Brightness(column(x), floorRow) + 60, between)
            << "the floor under the instance is in its shadow";
    }
}

} // namespace
