// Object shadow volumes and projections: which meshes cast, world volumes and their sphere tests, the
// shadow light's reach, and both projection techniques mapping known points where they must.
#include "render/scene/ShadowVolumes.h"
#include "fx/screen/ScreenState.h"
#include "support/ScreenEffectsScope.h"
#include "support/ShadowKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <variant>

namespace {

using namespace Engine::Render::Shadows;
using Karnwick::Testing::AddCloak;
using Karnwick::Testing::AddShadowController;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

// The point (x, y, z, 1) times the rows, divided by w.
std::array<float, 3> Apply(const float (&m)[4][4], float x, float y, float z) {
    float out[4];
    for (int k = 0; k < 4; ++k)
        out[k] = x * m[0][k] + y * m[1][k] + z * m[2][k] + m[3][k];
    // There is no guard against w = 0, so callers must pass points that do not lie in the plane of
    // the eye.
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// Projects an object with its own transform and the default shadow light. The light position
// mainly matters to the depth technique, whose result is invalid when the light is out of reach.
Projection Project(const GameObject& object, Technique technique, unsigned size = 512,
                   std::array<float, 3> light = {0, 0, 0}) {
    return ComputeProjection(object, object.worldTransform.matrix, object.worldTransform.flags, technique, size,
                             light.data(), ShadowLight{});
}

TEST(ShadowVolumes, CastersNeedTheOwnersControllerAndNoOptOut) {
    WorldBuilder world;
    GameObject& owner = world.Object().Get();
    AddShadowController(owner);
    GameObject& optedOut = world.Object().Get();
    // The opt-out is set on the drawn object; its owner still has a working controller.
    optedOut.stateWord |= CastsNoObjectShadow;
    GameObject& cloaked = world.Object().Get();
    AddCloak(cloaked);
    GameObject& plain = world.Object().Get();
    GameObject& emptied = world.Object().Get();
    // The controller entry stays but its payload is gone, which must count the same as having no
    // controller.
    AddShadowController(emptied).payload.reset();

    // The cloaked object is refused with the depth argument true and allowed with it false, while
    // a missing controller or an opt-out refuses regardless of a cloak.
    struct Case {
        const GameObject* drawn;
        const GameObject* owner;
        bool depth;
        bool casts;
    } cases[] = {
        {&owner, &owner, true, true},      {&owner, &owner, false, true},     {&plain, &owner, true, true},
        {&optedOut, &owner, false, false}, {&owner, &plain, true, false},     {&owner, &emptied, true, false},
        {&cloaked, &owner, true, false},   {&cloaked, &owner, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjectCastsShadow(*c.drawn, *c.owner, c.depth), c.casts) << (&c - cases);
}

TEST(ShadowVolumes, WorldVolumesMoveBoxesAndTurnRoundCentresOnlyWhenAsked) {
    WorldBuilder world;
    // With row vectors this sends (1, 0, 0) to (0, 1, 0).
    const std::array<std::array<float, 3>, 3> quarterTurn = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    GameObject& box = world.Object().At(5, 6, 7).Box({-1, 0, 1}, {1, 2, 3}).Rotation(quarterTurn).Get();
    GameObject& sphere = world.Object().At(5, 6, 7).Sphere({1, 0, 0}, 2).Rotation(quarterTurn).Get();
    GameObject& cylinder = world.Object().At(5, 6, 7).Cylinder({0, 1, 0}, 3, 4).Get();

    const auto volume = [](const GameObject& o, bool rotate) {
        return WorldVolume(o, o.worldTransform.matrix, o.worldTransform.flags, rotate);
    };
    // The box is turned and rotation is asked for, yet its corners only move: -1 + 5 = 4 and 1 + 5
    // = 6 on x. Boxes stay aligned to the axes.
    const VolumeBox b = std::get<VolumeBox>(volume(box, true));
    EXPECT_EQ((std::array{b.minimum[0], b.minimum[1], b.minimum[2]}), (std::array{4.0f, 6.0f, 8.0f}));
    EXPECT_EQ((std::array{b.maximum[0], b.maximum[1], b.maximum[2]}), (std::array{6.0f, 8.0f, 10.0f}));

    // The local centre (1, 0, 0) turns into (0, 1, 0) and then moves by (5, 6, 7) to (5, 7, 7).
    // Without the turn, below, it lands at (6, 6, 7).
    const VolumeSphere turned = std::get<VolumeSphere>(volume(sphere, true));
    EXPECT_EQ((std::array{turned.centre[0], turned.centre[1], turned.centre[2], turned.radius}),
              (std::array{5.0f, 7.0f, 7.0f, 2.0f}));
    const VolumeSphere moved = std::get<VolumeSphere>(volume(sphere, false));
    EXPECT_EQ((std::array{moved.centre[0], moved.centre[1], moved.centre[2]}), (std::array{6.0f, 6.0f, 7.0f}));

    const Volume c = volume(cylinder, true);
    // The variant's alternative 2 is the cylinder; a fatal check here keeps the reads below from
    // throwing.
    ASSERT_EQ(c.index(), 2u);
    EXPECT_EQ(std::get<VolumeCylinder>(c).height, 4.0f);
    EXPECT_EQ(std::get<VolumeCylinder>(c).centre[1], 7.0f) << "no rotation flag: the identity rows";
    EXPECT_THROW((void)std::get<VolumeSphere>(c), std::bad_variant_access);
}

TEST(ShadowVolumes, SphereTestsAreStrictForSpheresAndPerAxisForBoxes) {
    const Volume box = VolumeBox{{0, 0, 0}, {1, 1, 1}};
    const Volume sphere = VolumeSphere{{0, 0, 0}, 1};
    const Volume cylinder = VolumeCylinder{{0, 0, 0}, 1, 2};
    // Centre, radius 1 and height 2. A sphere of radius 1 at z = 3 still touches, as 2 + 1 reaches
    // it. At (1.5, 1.5) the horizontal distance is about 2.12, just over the combined radii of 2.
    struct Case {
        const Volume* volume;
        float sphere[4];
        bool touches;
    } cases[] = {
        {&box, {3, 0.5f, 0.5f, 2}, true},     // a gap equal to the radius touches
        {&box, {3, 0.5f, 0.5f, 1.99f}, false},
        {&box, {2, 2, 2, 1}, true},           // each axis within reach, the corner is not
        {&box, {0.5f, 0.5f, 0.5f, 0}, true},
        {&sphere, {3, 0, 0, 2}, false},       // exactly touching spheres do not touch
        {&sphere, {2.9f, 0, 0, 2}, true},
        {&cylinder, {2, 0, 0, 1}, true},      // horizontal reach is inclusive
        {&cylinder, {0, 0, 3, 1}, true},
        {&cylinder, {0, 0, -4, 1}, false},
        {&cylinder, {1.5f, 1.5f, 0, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeTouchesSphere(*c.volume, c.sphere), c.touches) << (&c - cases);
}

TEST(ShadowVolumes, LightReachFadesOverTheFalloffInTheThirdGameOnly) {
    const float origin[3] = {0, 0, 0};
    // The light holds strength, radius and falloff. In mode 2 a strength of 0 never reaches, even
    // at distance 0, and a radius of 0 means no limit. Otherwise the reach ends at radius plus
    // falloff, 22 here: 21 is inside and 22.5 is not. A falloff of 0 cuts off right after the
    // radius.
    struct Case {
        int mode;
        ShadowLight light;
        float distance;
        bool reaches;
    } cases[] = {
        {0, {0, 0, 0}, 1000, true},     {1, {0, 20, 2}, 1000, true},  {2, {0, 20, 2}, 1, false},
        {2, {0.3f, 0, 2}, 1000, true},  {2, {0, 0, 2}, 0, false},     {2, {0.3f, 20, 2}, 20, true},
        {2, {0.3f, 20, 2}, 21, true},   {2, {0.3f, 20, 2}, 22.5f, false},
        {2, {0.3f, 20, 0}, 20.5f, false},
    };
    for (const Case& c : cases) {
        const float point[3] = {0, c.distance, 0};
        EXPECT_EQ(LightReaches(c.mode, c.light, point, origin), c.reaches) << (&c - cases);
    }
}

TEST(ShadowVolumes, TheShadowLightFollowsTheZoneBlendOnlyWhileScreenEffectsRun) {
    Karnwick::Testing::ScreenEffectsScope scope(2);
    namespace Effects = Engine::FX::ScreenEffects;
    // With the flag off, the light must fall back on fixed values and ignore the zone's.
    Effects::ActiveFlag() = 0;
    const ShadowLight idle = CurrentShadowLight();
    EXPECT_EQ((std::array{idle.strength, idle.radius, idle.falloff}), (std::array{0.3f, 20.0f, 2.0f}));
    // Turns the effects on again, so the light now reads the zone values. It comes before the copy
    // so that the defaults cannot overwrite the test's numbers.
    Effects::InitDefaults();
    const float blended[3] = {0.5f, 8.0f, 1.0f};
    // The first three zoneFog entries are read as strength, radius and falloff, in that order.
    std::copy(blended, blended + 3, Effects::CurrentState().zoneFog);
    const ShadowLight zone = CurrentShadowLight();
    EXPECT_EQ((std::array{zone.strength, zone.radius, zone.falloff}), (std::array{0.5f, 8.0f, 1.0f}));
}

TEST(ShadowVolumes, DepthProjectionLooksDownOntoTheTopWithAOneTexelBorder) {
    WorldBuilder world;
    GameObject& box = world.Object().At(5, 6, 0).Box({-1, -1, 0}, {1, 1, 2}).Get();
    const Projection p = Project(box, Technique::Depth, 512, {5, 6, 12});
    ASSERT_EQ(p.valid, 1);
    // The eye sits 10 above the box top, 2 + 10 = 12. The far plane is 10 plus the height of 2
    // plus 2 more below the base, 14 in all.
    EXPECT_EQ((std::array{p.eye[0], p.eye[1], p.eye[2], p.eye[3], p.farPlane}),
              (std::array{5.0f, 6.0f, 12.0f, 10.0f, 14.0f}));
    EXPECT_FLOAT_EQ(Apply(p.casterMatrix, 5, 6, 2)[2], 0.0f) << "the top is depth 0";
    EXPECT_FLOAT_EQ(Apply(p.casterMatrix, 5, 6, -2)[2], 1.0f) << "2 below the base is depth 1";
    // The box's top corner lands one texel in from the edge of the 512 texture, so the outermost
    // texels stay free of the caster.
    const auto corner = Apply(p.textureMatrix, 6, 7, 2);
    EXPECT_FLOAT_EQ(corner[0], 1.0f / 512);
    EXPECT_FLOAT_EQ(corner[1], 1.0f / 512);
    EXPECT_FLOAT_EQ(p.bounds[2], 0.0f);
    // The horizontal half sizes of 1 are widened by 1.4 while the full height of 2 is used as it
    // is, giving sqrt(7.92), about 2.81.
    EXPECT_FLOAT_EQ(p.bounds[3], std::sqrt(2 * 1.4f * 1.4f + 4));

    // Of three texels only the middle one is usable, a third of the width. Half of that times the
    // near distance of 10 gives 10 / 6, negative because the texture runs against x.
    EXPECT_FLOAT_EQ(Project(box, Technique::Depth, 3, {5, 6, 12}).textureMatrix[0][0], -10.0f / 6);
    EXPECT_EQ(Project(box, Technique::Depth, 2, {5, 6, 12}).valid, 0) << "size 2 leaves no texel inside";
    // Reach is measured from the light to the eye at z = 12: 34.5 is 22.5 away and fails against
    // 20 + 2, while 33.5 is 21.5 away and passes.
    EXPECT_EQ(Project(box, Technique::Depth, 512, {5, 6, 34.5f}).valid, 0) << "eye beyond radius + falloff";
    EXPECT_EQ(Project(box, Technique::Depth, 512, {5, 6, 33.5f}).valid, 1);

    // A box without height is still valid: the eye is 10 above it and the far plane only gains the
    // extra 2.
    GameObject& flat = world.Object().At(0, 0, 0).Box({-1, -1, 0}, {1, 1, 0}).Get();
    const Projection f = Project(flat, Technique::Depth);
    // The near and far distances are whole numbers here, so narrowing them to bytes lets them
    // share one array with the valid flag.
    EXPECT_EQ((std::array{f.valid, std::uint8_t(f.eye[3]), std::uint8_t(f.farPlane)}),
              (std::array<std::uint8_t, 3>{1, 10, 12}));
    GameObject& thin = world.Object().At(0, 0, 0).Box({0, -1, 0}, {0, 1, 2}).Get();
    // With no extent along x there is no width to scale to the texture, so the projection is
    // refused.
    EXPECT_EQ(Project(thin, Technique::Depth).valid, 0) << "zero width";
}

TEST(ShadowVolumes, ProjectedProjectionCentresOnTheObjectWithinTenUnits) {
    WorldBuilder world;
    // Valid radii lie above 0 and up to 10. The field is twice asin(radius / 10), except that up
    // to 1.75 it is asin alone, so it jumps from about 0.176 to about 0.354 between 1.75 and 1.76.
    struct Case {
        float radius;
        bool valid;
        float angle;
    } cases[] = {
        {10.0f, true, 2 * std::asin(1.0f)},    {10.01f, false, 0}, {1.75f, true, std::asin(0.175f)},
        {1.76f, true, 2 * std::asin(0.176f)}, {0.0f, false, 0},
    };
    for (const Case& c : cases) {
        GameObject& ball = world.Object().At(0, 0, 0).Sphere({0, 0, 0}, c.radius).Get();
        const Projection p = Project(ball, Technique::Projected);
        ASSERT_EQ(p.valid, c.valid ? 1 : 0) << c.radius;
        if (!c.valid)
            continue;
        // The view is 10 * angle wide at the distance of 10, and the scale of 2 over that width
        // maps it to -1 to 1. A radius of 10 gives an angle of pi and a scale of about 0.064.
        EXPECT_FLOAT_EQ(p.casterMatrix[1][1], 2.0f / (10 * c.angle)) << c.radius;
        // The near distance stops at 0.1 so that a ball of radius 10 does not bring it to 0. For
        // radius 1.75 it is 8.25, which puts depth 0 at z = -1.75, the ball's own edge.
        const float n = std::max(0.1f, 10 - c.radius);
        EXPECT_NEAR(Apply(p.casterMatrix, 0, 0, n - 10)[2], 0.0f, 1e-5f) << c.radius;
        EXPECT_NEAR(Apply(p.textureMatrix, 0, 0, n - 10 + c.radius)[2], 0.0f, 1e-5f) << "full at mid depth";
        EXPECT_EQ((std::array{p.eye[0], p.eye[3], p.farPlane}), (std::array{0.0f, 0.0f, 1.0f}));
    }

    GameObject& cylinder = world.Object().At(1, 2, 3).Cylinder({0, 0, 1}, 3, 4).Get();
    const Projection c = Project(cylinder, Technique::Projected);
    EXPECT_EQ((std::array{c.bounds[0], c.bounds[1], c.bounds[2]}), (std::array{1.0f, 2.0f, 4.0f}));
    // The bounding radius is sqrt(2 * 3 * 3 + 4 * 4), which counts the radius on both horizontal
    // axes. The depth range below counts it once: sqrt(9 + 16) = 5, doubled to 10.
    EXPECT_FLOAT_EQ(c.bounds[3], std::sqrt(34.0f));
    EXPECT_FLOAT_EQ(c.casterMatrix[2][2], 1.0f / 10) << "depth spans twice sqrt(r^2 + h^2)";

    GameObject& box = world.Object().At(1, 2, 3).Box({-1, -1, 0}, {1, 1, 2}).Get();
    const Projection b = Project(box, Technique::Projected);
    // The bounds centre on the middle of the box, z = 3 + 1 = 4, and not on the object's origin at
    // its base. The half sizes of 1 give the radius sqrt(3).
    EXPECT_EQ((std::array{b.bounds[0], b.bounds[1], b.bounds[2]}), (std::array{1.0f, 2.0f, 4.0f}));
    EXPECT_FLOAT_EQ(b.bounds[3], std::sqrt(3.0f));
    // The point is directly under the box centre but at another height; it must still hit the
    // middle of the texture.
    const auto middle = Apply(b.textureMatrix, 1, 2, 0);
    EXPECT_FLOAT_EQ(middle[0], 0.5f);
    EXPECT_FLOAT_EQ(middle[1], 0.5f);
}

} // namespace
