// The second game's player shadow: views and cones, which lights may cast, how the field of view and the
// weights come out, the pair choice and its tie-breaks, and whole frames grouping casters per owner.
#include "render/scene/ShadowPlayerLights.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/scene/WorldLights.h"
#include "resources/GraphicObjects.h"
#include "support/ShadowKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Engine::Render::Shadows;
using Engine::Math::Matrix4;
using Engine::Render::PlayerShadowBlock;
using Engine::Math::Vec3;
using Karnwick::Testing::WorldBuilder;

// Multiplies the point as a row vector with an implied w of 1. There is no divide by w, so this
// fits views, not projections.
Vec3 InView(const Matrix4& v, const Vec3& p) {
    return {p.x * v.m[0][0] + p.y * v.m[1][0] + p.z * v.m[2][0] + v.m[3][0],
            p.x * v.m[0][1] + p.y * v.m[1][1] + p.z * v.m[2][1] + v.m[3][1],
            p.x * v.m[0][2] + p.y * v.m[1][2] + p.z * v.m[2][2] + v.m[3][2]};
}

// An unturned light that only moves: the translation goes in row 3 and the diagonal is set to 1.
// The other matrix entries and the fields not set here keep the type's defaults.
PlayerShadowLight PointAt(const Vec3& p, float nearPlane, float farPlane, float fade = 0.2f) {
    PlayerShadowLight light;
    for (int i = 0; i < 4; ++i)
        light.objectToWorld[i][i] = 1.0f;
    light.objectToWorld[3][0] = p.x;
    light.objectToWorld[3][1] = p.y;
    light.objectToWorld[3][2] = p.z;
    light.nearPlane = nearPlane;
    light.farPlane = farPlane;
    light.fade = fade;
    return light;
}

// Builds a scene light of the kind the frame builder reads. The alpha goes in the colour's top
// byte, so 255 gives 0xFFFFFFFF, and it later becomes the shadow's fade; rangeEnd becomes the far
// plane.
Engine::Render::LightEntry PointEntry(const Vec3& p, float farPlane, std::uint32_t alpha = 0) {
    Engine::Render::LightEntry e;
    e.flags = 0;
    e.colour = alpha << 24 | 0xFFFFFF;
    e.transform = Engine::Math::Transform::Value::Identity();
    e.transform.SetTranslation(p);
    e.transformFlags.hasTranslation = 1;
    e.rangeEnd = farPlane;
    return e;
}

TEST(PlayerShadowLights, LookAtPutsTheTargetStraightAheadWhateverTheAxis) {
    const Vec3 target{1, 2, 3};
    // The first two eyes look exactly along z and along y, where a fixed up vector could be
    // parallel to the view direction and leave no sideways axis. The third is a slanted view.
    for (const Vec3 eye : {Vec3{1, 2, 13}, Vec3{1, 12, 3}, Vec3{-4, 0, 3}}) {
        const Vec3 ahead = InView(LookAtRH(eye, target), target);
        EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
        EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
        // The eye at (1, 2, 13) is 10 from the target, so the target must come out at z = -10.
        EXPECT_NEAR(ahead.z, -Engine::Math::Length3(eye - target), 1e-5f) << "looking down -z";
    }
    // Eye and target coincide, so the direction has length 0; normalising it by plain division
    // would fill the matrix with NaN.
    const Matrix4 same = LookAtRH(target, target);
    for (const auto& row : same.m)
        for (float value : row)
            EXPECT_FALSE(std::isnan(value)) << "a zero direction stays zero";
}

TEST(PlayerShadowLights, ConesBoundDepthAndSpread) {
    const Matrix4 view = LookAtRH({0, 0, 0}, {0, 0, -1}); // view space is world space
    // Depth is tested with the sphere's radius included. At depth 50.5 a radius of 0.4 ends at
    // 50.1 and misses the limit of 50, while 0.6 reaches 49.9. Likewise 0.5 + 0.4 = 0.9 stays
    // short of depth 1. With a cone of 0, a sphere 1.5 off the axis with radius 1 misses it by
    // 0.5.
    struct Case {
        ShadowSphere sphere;
        float angle;
        bool inside;
    } cases[] = {
        {{{0, 0, -10}, 1}, 0.0f, true},          // cone 0 keeps what crosses the axis
        {{{1.5f, 0, -10}, 1}, 0.0f, false},
        {{{100, 0, -10}, 1}, 3.1f, true},        // a cone near pi keeps nearly all in depth
        {{{0, 0, -0.5f}, 0.4f}, 1.0f, false},    // before depth 1
        {{{0, 0, -50.5f}, 0.4f}, 1.0f, false},   // beyond depth 50
        {{{0, 0, -50.5f}, 0.6f}, 1.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SphereInCone(c.sphere, view, c.angle), c.inside) << (&c - cases);
}

TEST(PlayerShadowLights, OnlyUsableRangesAndConesMakeCandidates) {
    // Kind 0 needs a far plane beyond 1 and beyond the near plane, and its cone of 0 does not
    // matter. Kind 1 needs a cone strictly between 0 and pi, so both ends are refused.
    struct Case {
        std::uint32_t kind;
        float nearPlane, farPlane, cone;
        bool candidate;
    } cases[] = {
        {0, 0, 1, 0, false}, {0, 5, 5, 0, false},         {0, 0, 1.01f, 0, true},
        {1, 0, 10, 0, false}, {1, 0, 10, 3.1415927f, false}, {1, 0, 10, 1.0f, true},
    };
    for (const Case& c : cases) {
        // The fade of 1.5 is out of range on purpose: an accepted candidate must hold it limited
        // to 1. The light is 5 above the player, which gives the expected distance.
        PlayerShadowLight light = PointAt({0, 0, 5}, c.nearPlane, c.farPlane, 1.5f);
        light.kind = c.kind;
        light.cone = c.cone;
        ShadowLightCandidate out;
        ASSERT_EQ(MakeShadowLightCandidate(light, {0, 0, 0}, out), c.candidate) << (&c - cases);
        if (c.candidate) {
            EXPECT_EQ(out.fade, 1.0f);
            EXPECT_EQ(out.distance, 5.0f);
        }
    }
}

TEST(PlayerShadowLights, PointLightsAimAtTheirCastersWithinTheFieldLimits) {
    // The light sits at the origin and the player 5 away along -z, so aiming at the player is
    // still a valid direction when the casters give none.
    const Vec3 player{0, 0, -5};
    // A radius of 0.5 at distance 20 spans about 0.05 radians and is widened to 0.3926991. A
    // radius of 5 at distance 2 surrounds the light, so the field stops at 1.91986. A sphere
    // centred on the light gives no direction at all.
    struct Case {
        ShadowSphere sphere;
        float angle;
        bool aimsAtPlayer;
    } cases[] = {
        {{{0, 0, -20}, 0.5f}, 0.3926991f, false},                 // far and small: the narrowest field
        {{{0, 0, -2}, 5}, 1.91986f, false},                       // close and large: the widest
        {{{0, 0, 0}, 1}, 1.91986f, true},                          // at the light: aims at the player
    };
    for (const Case& c : cases) {
        ShadowLightCandidate candidate;
        ASSERT_TRUE(MakeShadowLightCandidate(PointAt({0, 0, 0}, 0, 30), player, candidate));
        // The candidate holds indices into the sphere array, not the spheres themselves.
        candidate.spheres = {0};
        const ShadowSphere spheres[] = {c.sphere};
        const bool computed = ComputeShadowLightCandidate(candidate, spheres, player);
        EXPECT_EQ(computed, !c.aimsAtPlayer) << "a sphere around the light is outside its cone";
        // The projection scale is 1 / tan(angle / 2): about 5.03 for the narrowest field and about
        // 0.70 for the widest.
        EXPECT_FLOAT_EQ(candidate.projection.m[0][0], 1.0f / std::tan(std::max(c.angle, 0.3926991f) / 2))
            << (&c - cases);
        const Vec3 aim = InView(candidate.view, c.aimsAtPlayer ? player : c.sphere.centre);
        // Zero x and y in view space mean the aimed point lies on the view axis, whichever of the
        // two targets was chosen.
        EXPECT_NEAR(std::hypot(aim.x, aim.y), 0.0f, 1e-5f) << (&c - cases);
        if (computed)
            EXPECT_GT(candidate.weights[0], 0.0f);
    }
}

TEST(PlayerShadowLights, PairsAreChosenByCoverThenWeightThenDistance) {
    // Each row holds the weights of three lights for two spheres. In the first row lights 0 and 1
    // both cover sphere 0 only, so light 2 is needed for sphere 1. Lights 1 and 2 would cover as
    // much with the same weights, but light 0 is nearer than light 1.
    struct Case {
        float weights[3][2];
        float distances[3];
        std::size_t first, second;
    } cases[] = {
        {{{0.9f, 0}, {0.9f, 0}, {0, 0.1f}}, {1, 2, 3}, 0, 2},          // two spheres beat one
        {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.6f, 0.5f}}, {1, 2, 3}, 0, 2}, // then the larger sum
        {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, {3, 1, 2}, 1, 2}, // then the smaller distance
        {{{0.0001f, 0}, {0, 0}, {0, 0.0002f}}, {1, 2, 3}, 0, 2},       // 0.0001 does not count
    };
    PlayerShadowScratch scratch;
    scratch.spheres.resize(2);
    // Offsets into sphereCasters with one closing entry: sphere i owns the range from
    // sphereFirst[i] up to sphereFirst[i + 1]. Here sphere 0 owns caster 100 and sphere 1 owns
    // caster 200.
    scratch.sphereFirst = {0, 1, 2};
    scratch.sphereCasters = {100, 200};
    // Shared by the cases without a reset, so each selection has to replace the caster lists left
    // by the one before.
    PlayerShadowBlock block;
    for (const Case& c : cases) {
        std::vector<ShadowLightCandidate> candidates(3);
        for (std::size_t i = 0; i < 3; ++i) {
            candidates[i].weights.assign(c.weights[i], c.weights[i] + 2);
            candidates[i].distance = c.distances[i];
            // The fade doubles as a label: it is copied into the chosen projection, so reading it
            // back tells which candidate won.
            candidates[i].fade = static_cast<float>(i);
            // Candidates 0 and 2 list sphere 0 and candidate 1 lists sphere 1, independently of
            // the weights; the caster lists follow these indices.
            candidates[i].spheres = {static_cast<std::uint32_t>(i % 2)};
        }
        SelectPlayerShadowLights(candidates, scratch, block);
        ASSERT_EQ(block.projectionCount, 2u);
        EXPECT_EQ(block.projections[0].fade, static_cast<float>(c.first)) << (&c - cases);
        EXPECT_EQ(block.projections[1].fade, static_cast<float>(c.second)) << (&c - cases);
        EXPECT_EQ(block.casters[1], (std::vector<std::uint64_t>{c.second % 2 ? 200u : 100u}));
    }
    ResetPlayerShadowBlock(block);
    EXPECT_EQ(block.projectionCount, 0u);
    EXPECT_EQ(block.projections[1].fade, 1.0f);
    EXPECT_TRUE(block.casters[0].empty());
}

TEST(PlayerShadowLights, FramesGroupCastersPerOwnerAndFallBackOnTheExtraLight) {
    WorldBuilder world{1};
    vur::ziz::GameObject& a = world.Object().At(0, 0, 0).Box({-1, -1, 0}, {1, 1, 2}).Get();
    vur::ziz::GameObject& b = world.Object().At(1, 0, 0).Sphere({0, 0, 1}, 1).Get();
    vur::ziz::GameObject& off = world.Object().At(0, 0, 0).Box({-1, -1, 0}, {1, 1, 2}).Get();
    off.collisionBytes.disabled = 1;
    // The transform comes from the owner and not from the drawn object, so an attached part is
    // placed with its owner.
    const auto entry = [](vur::ziz::GameObject& drawn, vur::ziz::GameObject& owner, std::uint64_t position) {
        PlayerCasterEntry e;
        e.drawn = &drawn;
        e.owner = &owner;
        e.transform = owner.worldTransform.matrix;
        e.transformFlags = owner.worldTransform.flags;
        e.casterPosition = position;
        return e;
    };
    // Positions 7 and 9 share owner a, so they come out together ahead of 8, in the order owners
    // first appear: {7, 9, 8}. Position 5 belongs to the object with collision disabled and is
    // left out.
    const PlayerCasterEntry casters[] = {entry(a, a, 7), entry(b, b, 8), entry(off, a, 5), entry(b, a, 9)};
    const float player[3] = {0, 0, 0};
    const float camera[3] = {0, -5, 3};
    PlayerShadowScratch scratch;
    PlayerShadowBlock block;

    // No light objects: the extra light above the player takes every caster it reaches.
    BuildPlayerShadow(scratch, {}, casters, player, camera, PlayerShadowMinimumFade, block);
    ASSERT_EQ(block.projectionCount, 1u);
    EXPECT_EQ(block.casters[0], (std::vector<std::uint64_t>{7, 9, 8}));
    EXPECT_EQ(block.projections[0].nearPlane, 10.0f);
    EXPECT_EQ(block.projections[0].farPlane, 13.0f);
    EXPECT_FLOAT_EQ(block.projections[0].fade, 0.2f);

    // No casters either: the extra light is still chosen, shadowing nothing.
    BuildPlayerShadow(scratch, {}, {}, player, camera, PlayerShadowMinimumFade, block);
    EXPECT_EQ(block.projectionCount, 1u);
    EXPECT_TRUE(block.casters[0].empty());

    // Two point lights reaching both owners win over the extra light, whose fade follows the nearest.
    const Engine::Render::LightEntry lights[] = {PointEntry({0, 0, 6}, 20), PointEntry({0, 3, 7}, 20, 255),
                                                 PointEntry({0, 0, 4}, 1)};
    BuildPlayerShadow(scratch, lights, casters, player, camera, PlayerShadowMinimumFade, block);
    ASSERT_EQ(block.projectionCount, 2u);
    EXPECT_EQ(block.casters[0], (std::vector<std::uint64_t>{7, 9, 8}));
    EXPECT_EQ(block.casters[1], (std::vector<std::uint64_t>{7, 9, 8}));
    EXPECT_EQ(block.projections[0].farPlane, 20.0f);
    EXPECT_FLOAT_EQ(block.projections[1].fade, 1.0f) << "an alpha of 255";
}

TEST(PlayerShadowLights, CastersNeedTheSecondGameAnActiveSwitchedOnControllerAndNoOptOut) {
    // A reference to settings shared with other code, so the quality is saved first and put back
    // after the loop.
    Engine::Config::Settings& settings = Engine::Config::CurrentSettings();
    const std::int32_t savedQuality = settings.video.shadowQuality;
    // The first row casts, and the later rows change a few inputs from it. The drawn flag
    // 0x4000000 lifts the block of controller flag 0x2000000. With drawn flag 0x4000 the first
    // layer decides: 0x800 refuses, and 0 allows even an excluded object.
    struct Case {
        int game;
        std::int32_t quality;
        std::uint8_t active;
        std::uint32_t controllerFlags;
        std::uint32_t drawnFlags;
        int firstLayer; // -1 no material list; else the first layer's flags
        std::uint8_t excluded;
        bool casts;
    } cases[] = {
        {1, 2, 1, 0, 0, -1, 0, true},
        {0, 2, 1, 0, 0, -1, 0, false},                 // other games
        {1, 0, 1, 0, 0, -1, 0, false},                 // shadows "none"
        {1, 2, 0, 0, 0, -1, 0, false},                 // inactive owner
        {1, 2, 1, 0x2000000, 0, -1, 0, false},         // controller disabled
        {1, 2, 1, 0x10000000, 0, -1, 0, false},
        {1, 2, 1, 0x2000000, 0x4000000, -1, 0, true},  // unless the drawn object ignores it
        {1, 2, 1, 0, 0, -1, 1, false},                 // excluded
        {1, 2, 1, 0, 0x4000, 0x800, 0, false},         // first layer disabled
        {1, 2, 1, 0, 0x4000, 0, 1, true},              // a first layer decides before the exclusion
    };
    for (const Case& c : cases) {
        // Rebuilt for each row because the game is chosen here; it is destroyed at the end of the
        // pass, before the next one starts.
        WorldBuilder world{c.game};
        settings.video.shadowQuality = c.quality;
        vur::ziz::GameObject& owner = world.Object().Get();
        owner.state.active = c.active;
        // The bits are added to those the helper sets, so a row with 0 leaves an ordinary working
        // controller.
        Karnwick::Testing::AddShadowController(owner).flags |= c.controllerFlags;
        vur::ziz::GameObject& drawn = world.Object().Get();
        drawn.flagWord |= c.drawnFlags;
        drawn.playerShadowExcluded = c.excluded;
        // These three locals are linked by plain pointers: the visual points to the list and the
        // list to the material. They must all live until CastsPlayerShadow has returned.
        Engine::Render::Material material;
        Engine::Resource::ListNode list;
        Engine::Render::ObjectVisual visual;
        if (c.firstLayer >= 0) {
            material.layers.resize(1);
            material.layers[0].layerFlags = static_cast<std::uint32_t>(c.firstLayer);
            list.children = {&material};
            visual.materialTree = &list;
            drawn.visual = &visual;
        }
        // A non-fatal check lets the loop go on after a failure, so the saved quality is still
        // restored at the end.
        EXPECT_EQ(CastsPlayerShadow(&drawn, &owner), c.casts) << (&c - cases);
        // The visual is destroyed before the world, since locals go in reverse order; clearing the
        // pointer keeps the world's object from holding a dangling one.
        drawn.visual = nullptr;
    }
    settings.video.shadowQuality = savedQuality;
    EXPECT_FALSE(CastsPlayerShadow(nullptr, nullptr));
}

} // namespace
