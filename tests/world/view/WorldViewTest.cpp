/*
 * Checks how a world is seen: field of view, projection, frustum tests, per-object visibility and
 * the point at which textures are bound. The tests feed small hand-made cameras and boxes to the
 * engine and compare with values that can be worked out by hand. Settings, projection and texture
 * binding are global, so the tests that touch them hold a guard for their whole length. The
 * visibility tests build a frustum from a camera transform and pass it along, first for one object
 * and then for a world's draw list.
 */
#include "world/view/WorldView.h"

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "core/config/Settings.h"
#include "resources/GameResourceLoader.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/view/ViewFrustum.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

constexpr float Degrees = std::numbers::pi_v<float> / 180.0f;

// Keeps the video settings and the view projection as they were around a test.
class ViewStateGuard {
public:
    // The video settings are copied and later put back, but the projection and the texture binding
    // are set to empty at both ends. A guarded test therefore starts without a projection and has
    // to initialise one itself if it needs it.
    ViewStateGuard() : video_(Engine::Config::CurrentSettings().video) {
        Engine::World::ReleaseViewProjection();
        Engine::World::TextureBinding() = {};
    }
    ~ViewStateGuard() {
        Engine::Config::CurrentSettings().video = video_;
        Engine::World::ReleaseViewProjection();
        Engine::World::TextureBinding() = {};
    }

private:
    Engine::Config::VideoSettings video_;
};

TEST(WorldViewTest, OnlyViewIndexZeroExists) {
    EXPECT_NO_THROW(Engine::World::CheckWorldViewIndex(0, "GetCamera"));
    try {
        Engine::World::CheckWorldViewIndex(3, "GetCamera");
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "GetCamera: world view index 3 is unsupported; only index 0 exists");
    }
}

TEST(WorldViewTest, EffectiveFovAppliesThePlayersSettingOnlyWhenAsked) {
    ViewStateGuard guard;
    struct Case {
        const char* name;
        float setting;
        bool cutscenes;
        float fov;
        float expected;
    };
    // 1.4 radians is 80.21409 degrees, so the default setting leaves the camera's angle unchanged,
    // while 100 degrees gives 100 * pi / 180, about 1.745.
    const float scaled100 = 100.0f * Degrees;
    const Case cases[] = {
        {"default setting", 80.21409f, true, 1.4f, 1.4f},
        {"100 degrees, cutscenes", 100.0f, true, 1.4f, scaled100},
        {"100 degrees, no cutscenes, no camera", 100.0f, false, 1.4f, 1.4f},
        {"pi is never scaled", 100.0f, true, std::numbers::pi_v<float>, std::numbers::pi_v<float>},
        {"0 is never scaled", 100.0f, true, 0.0f, 0.0f},
    };
    for (int game : {0, 1, 2}) {
        WorldBuilder world(game);
        for (const Case& c : cases) {
            Engine::Config::CurrentSettings().video.fov = c.setting;
            Engine::Config::CurrentSettings().video.applyFovToCutscenes = c.cutscenes;
            world.World().view.fov = c.fov;
            EXPECT_NEAR(world.World().EffectiveFov(), c.expected, 1e-5f) << c.name << " game " << game;
        }
        // The override is returned as it stands: the setting is still 100 and cutscene scaling
        // still on from the last case, yet 0.3 comes back exactly.
        world.World().view.fovOverrideOn = 1;
        world.World().view.fovOverride = 0.3f;
        EXPECT_EQ(world.World().EffectiveFov(), 0.3f);
    }
}

TEST(WorldViewTest, CameraScriptVariableDecidesTheScalingInTheSecondGame) {
    ViewStateGuard guard;
    WorldBuilder world(1);
    Engine::Config::CurrentSettings().video.fov = 100.0f;
    Engine::Config::CurrentSettings().video.applyFovToCutscenes = false;
    Engine::AI::VariableSet set;
    set.descriptors.push_back({0, 1, 33, 0, 0});
    set.nameIds.push_back(0x44D72408);
    Engine::AI::Model model;
    model.variableSet = &set;
    Engine::AI::Instance instance;
    instance.model = &model;
    instance.liveVariables.assign(4, 0);
    GameObject& camera = world.Object();
    camera.aiInstance = &instance;
    world.World().view.cameraObject = &camera;
    world.World().view.fov = 1.4f;

    // Cutscene scaling is off, so the script variable decides: 0 lets the setting through and 3
    // keeps the camera's own 1.4.
    EXPECT_NEAR(world.World().EffectiveFov(), 100.0f * Degrees, 1e-5f);
    instance.liveVariables[0] = 3;
    EXPECT_EQ(world.World().EffectiveFov(), 1.4f);
    instance.liveVariables[0] = 0;
    set.descriptors[0].countWord = 2; // an array never counts
    EXPECT_EQ(world.World().EffectiveFov(), 1.4f);
    // world is declared before the instance and so destroyed after it; the camera must not still
    // point at the dead local by then.
    camera.aiInstance = nullptr;
    world.World().view.cameraObject = nullptr;
}

TEST(WorldViewTest, SetFovRefreshesTheProjectionOnlyOnAChange) {
    ViewStateGuard guard;
    // A zero width, or a height with its top bit set, is refused and must leave no projection
    // behind.
    EXPECT_FALSE(Engine::World::InitViewProjection(0, 480));
    EXPECT_FALSE(Engine::World::InitViewProjection(640, 0x80000000u));
    EXPECT_EQ(Engine::World::InitialisedViewProjection(), nullptr);
    ASSERT_TRUE(Engine::World::InitViewProjection(640, 480));
    Engine::World::ViewProjection* projection = Engine::World::InitialisedViewProjection();
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(projection->centreX, 320);
    EXPECT_EQ(projection->centreY, 240);
    EXPECT_EQ(projection->windowScaleX, 0.0f);

    WorldBuilder world;
    world.World().view.projection = projection;
    world.World().view.fov = 1.2f;
    // The world already holds 1.2, so nothing is passed on and the projection keeps its starting
    // pi / 2, even though that differs from 1.2.
    EXPECT_FALSE(world.World().SetFov(1.2f));
    EXPECT_EQ(projection->fov, 1.5707964f);

    // Half of pi / 2 is 45 degrees, whose tangent is 1, hence both window scales.
    EXPECT_TRUE(world.World().SetFov(std::numbers::pi_v<float> / 2));
    EXPECT_EQ(projection->windowScaleX, 1.0f);
    EXPECT_EQ(projection->windowScaleY, 1.0f);
    // The scales follow the field of view once the window scales are set.
    projection->Refresh();
    // Half the width is 320. Half the height, 240, is divided by the aspect 480 / 640 = 0.75, so
    // the vertical scale is 320 as well.
    EXPECT_NEAR(projection->horizontalScale, 320.0f, 1e-3f);
    EXPECT_NEAR(projection->verticalScale, 240.0f / 0.75f, 1e-2f);
}

TEST(WorldViewTest, ProjectionPlacedAtAViewMapsTheEyeToTheOrigin) {
    ViewStateGuard guard;
    ASSERT_TRUE(Engine::World::InitViewProjection(800, 600));
    Engine::World::ViewProjection& projection = *Engine::World::InitialisedViewProjection();
    Engine::Math::Transform::Value view = Engine::Math::Transform::Value::Identity();
    view.SetAxis(0, {0, 0, -1}); // turned a quarter about y
    view.SetAxis(2, {1, 0, 0});
    view.SetTranslation({3, 4, 5});
    projection.SetFromView(view, std::numbers::pi_v<float> / 2);
    const auto& m = projection.frame.inverse;
    const float eye[3] = {3, 4, 5};
    // Points are row vectors here, with the translation in row 3. The eye's own position must
    // therefore come out as zero on each axis.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(eye[0] * m[0][c] + eye[1] * m[1][c] + eye[2] * m[2][c] + m[3][c], 0.0f, 1e-5f) << c;
    EXPECT_EQ(projection.frame.valid[0], 1);
    EXPECT_EQ(projection.frameSnapshot[3][0], m[3][0]);
    EXPECT_EQ(projection.windowScaleX, 1.0f);
    EXPECT_NEAR(projection.horizontalScale, 400.0f, 1e-2f);
    // At a right angle of view the side planes stand at 45 degrees, and the sine of that is
    // sqrt(0.5), about 0.707.
    EXPECT_NEAR(projection.sidePlanes[0][1], std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(projection.sidePlanes[3][0], std::sqrt(0.5f), 1e-3f);
    projection.perspective = 0;
    // Setting the field alone does not rebuild the planes, so this call has to follow it. Without
    // perspective a side plane is square to the axes, which makes this component -1.
    projection.SetSidePlanes();
    EXPECT_EQ(projection.sidePlanes[2][0], -1.0f);
}

// A camera at the origin looking along +z with +y up: rows right, back, up, as the renderers read them.
Engine::Math::Transform::Value CameraAlongZ() {
    Engine::Math::Transform::Value view = Engine::Math::Transform::Value::Identity();
    view.SetAxis(1, {0, 0, -1});
    view.SetAxis(2, {0, 1, 0});
    return view;
}

TEST(WorldViewTest, FrustumTestsSpheresAndBoxesAgainstItsSidePlanes) {
    Engine::Math::Transform::Value view = CameraAlongZ();
    view.SetTranslation({0, 0, -10});
    const Engine::World::ViewFrustum frustum = Engine::World::BuildViewFrustum(view, 1.0f);
    EXPECT_TRUE(frustum.ContainsSphere({0, 0, 0}, 1));
    EXPECT_FALSE(frustum.ContainsSphere({0, 0, -20}, 1));
    // The eye is 10 away, where a 1 radian view reaches about 10 * tan(0.5) = 5.5 to each side.
    // The centre at 8 is outside, and the radius of 4 closes the gap.
    EXPECT_TRUE(frustum.ContainsSphere({8, 0, 0}, 4)); // reaches into the view

    vur::ziz::ObjectBounds box;
    const float extents[6] = {-1, -1, -1, 1, 1, 1};
    std::memcpy(box.working, extents, sizeof(extents));
    Engine::World::TransformValue at;
    at.matrix.SetTranslation({0, 0, 5});
    EXPECT_TRUE(frustum.ContainsBounds(box, at, 0));
    at.matrix.SetTranslation({0, 0, -12});
    EXPECT_FALSE(frustum.ContainsBounds(box, at, 0));
    at.matrix.SetTranslation({30, 0, 0});
    EXPECT_FALSE(frustum.ContainsBounds(box, at, 0));
}

TEST(WorldViewTest, DetailLevelIsClampedToOneTo255) {
    Engine::Math::Transform::Value view = Engine::Math::Transform::Value::Identity();
    const Engine::World::ViewFrustum frustum = Engine::World::BuildViewFrustum(view, 1.0f);
    vur::ziz::ObjectBounds box;
    const float extents[6] = {-1, -1, -1, 1, 1, 1};
    std::memcpy(box.working, extents, sizeof(extents));
    // No box, a value of zero and an infinite one all give full detail, whereas a finite but huge
    // value gives the minimum of 1.
    EXPECT_EQ(frustum.DetailLevel(nullptr, false, 4.0f), 255);
    EXPECT_EQ(frustum.DetailLevel(&box, false, 0.0f), 255);
    EXPECT_EQ(frustum.DetailLevel(&box, false, INFINITY), 255);
    EXPECT_EQ(frustum.DetailLevel(&box, false, 1e12f), 1);
    EXPECT_EQ(frustum.DetailLevel(&box, false, 1.0f), 255);
    const float middle = frustum.DetailLevel(&box, false, 40000.0f);
    EXPECT_GT(middle, 1);
    EXPECT_LT(middle, 255);
    EXPECT_EQ(frustum.DetailLevel(&box, true, 40000.0f), 1); // the second box is empty
}

TEST(WorldViewTest, ViewStateFollowsActivityForcedHidingAndViewDistance) {
    WorldBuilder world;
    Engine::Math::Transform::Value view = CameraAlongZ();
    const Engine::World::ViewFrustum frustum = Engine::World::BuildViewFrustum(view, 1.0f);
    using Engine::World::ObjectViewBytes;
    using Mode = Engine::World::ViewTransformMode;
    GameObject& object = world.BoxAt(0, 0, 20, 1);

    object.state.active = 0;
    // The last argument carries the object's earlier bytes: size, culled, forced hidden. An
    // inactive object is culled but keeps its size 7, whereas the active but forced hidden one
    // below drops to 0.
    ObjectViewBytes bytes =
        Engine::World::UpdateObjectViewState(object, Mode::Current, -1, frustum, {7, 0, 1});
    EXPECT_EQ(bytes.projectedSize, 7);
    EXPECT_EQ(bytes.culled, 1);
    EXPECT_EQ(bytes.forcedHidden, 1);

    object.state.active = 1;
    bytes = Engine::World::UpdateObjectViewState(object, Mode::Current, -1, frustum, {7, 0, 1});
    EXPECT_EQ(bytes.projectedSize, 0);
    EXPECT_EQ(bytes.culled, 1);

    bytes = Engine::World::UpdateObjectViewState(object, Mode::Current, -1, frustum, {0, 1, 0});
    EXPECT_GT(bytes.projectedSize, 0);
    EXPECT_EQ(bytes.culled, 0);

    // Behind the camera, but within its view distance (squared distance 400).
    object.worldTransform.matrix.SetTranslation({0, 0, -20});
    // viewDistance is compared with the squared distance and has to be greater: 401 keeps the
    // object in view at 20 units, 400 does not.
    object.viewDistance = 401.0f;
    bytes = Engine::World::UpdateObjectViewState(object, Mode::Current, -1, frustum, {});
    EXPECT_GT(bytes.projectedSize, 0);
    EXPECT_EQ(bytes.culled, 0);
    object.viewDistance = 400.0f;
    bytes = Engine::World::UpdateObjectViewState(object, Mode::Current, -1, frustum, {});
    EXPECT_EQ(bytes.projectedSize, 0);
    EXPECT_EQ(bytes.culled, 1);

    object.viewDistance = 0.0f;
    object.stateWord |= vur::ziz::StateBits::AlwaysInView;
    bytes = Engine::World::UpdateObjectViewState(object, Mode::Current, -1, frustum, {});
    EXPECT_EQ(bytes.culled, 0);
    EXPECT_GT(bytes.projectedSize, 0);
}

TEST(WorldViewTest, WorldPassWritesTheViewBytesOfTheDrawList) {
    WorldBuilder world;
    Engine::Math::Transform::Value view = CameraAlongZ();
    const Engine::World::ViewFrustum frustum = Engine::World::BuildViewFrustum(view, 1.0f);
    auto drawn = [&](float z) -> GameObject& {
        return world.Object(vur::ziz::ObjectFlags::Visual).At(0, 0, z).Box({-1, -1, -1}, {1, 1, 1}).Enter();
    };
    GameObject& seen = drawn(20);
    GameObject& behind = drawn(-20);
    for (GameObject* o : {&seen, &behind}) {
        // Inactive objects are culled whatever the frustum says, and the pass goes through the
        // draw list, so each object is made active and listed first.
        o->state.active = 1;
        world.World().ListForDrawing(o);
    }
    world.World().sizeThreshold = -1;
    world.World().UpdateObjectViewState(frustum);
    EXPECT_GT(seen.bytes.projectedSize, 0);
    EXPECT_EQ(seen.bytes.culled, 0);
    EXPECT_EQ(behind.bytes.projectedSize, 0);
    EXPECT_EQ(behind.bytes.culled, 1);
}

TEST(WorldViewTest, TextureBindingNeedsTheResourceLoader) {
    ViewStateGuard guard;
    WorldBuilder world;
    Engine::Resource::GameResourceLoader* saved = Engine::Resource::GameResourceLoader::Instance();
    // Instance() returns a reference to the global pointer, so it can be emptied for this test and
    // has to be restored at its end.
    Engine::Resource::GameResourceLoader::Instance() = nullptr;
    EXPECT_NO_THROW(Engine::World::BindWorldTextures()); // no view world
    Engine::World::Session().viewWorld = &world.World();
    try {
        Engine::World::BindWorldTextures();
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "World texture binding requires the resource loader");
    }
    // Bound already: nothing more is asked until the binding is forced.
    EXPECT_NO_THROW(Engine::World::BindWorldTextures());
    Engine::World::TextureBinding().forceRebind = true;
    EXPECT_THROW(Engine::World::BindWorldTextures(), std::logic_error);
    Engine::World::TextureBinding().enabled = false;
    // The flag is raised again so that the silence must come from enabled being off, which
    // outranks a forced rebind.
    Engine::World::TextureBinding().forceRebind = true;
    EXPECT_NO_THROW(Engine::World::BindWorldTextures());
    Engine::Resource::GameResourceLoader::Instance() = saved;
}

} // namespace
