// The scene build over small worlds of the scene kit: what is drawn, where it goes in the frame and in
// which order.
#include "ai/machine/ValueTypes.h"
#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "render/SceneBuild.h"
#include "render/SceneFrameCheck.h"
#include "render/scene/SceneCamera.h"
#include "support/FogVolumeKit.h"
#include "support/SceneKit.h"
#include "world/components/framework/Modifier.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::SceneKit;

// Goes by the first material alone, so an item with several materials counts once, under the pass
// kind of its first. An item without materials is skipped before its firstMaterial is used as an
// index.
std::size_t CountPassKind(const SceneFrame& frame, const std::vector<DrawItem>& items, std::uint32_t kind) {
    std::size_t count = 0;
    for (const DrawItem& item : items)
        if (item.materialCount && frame.materials[item.firstMaterial].passKind == kind)
            ++count;
    return count;
}

TEST(SceneCameraTest, ProjectionMapsNearAndFarPlanesAndTheHorizontalFieldOfView) {
    // 1.5707964 is a quarter turn, so the half angle is 45 degrees and its tangent 1. Vectors are
    // rows here: depth is z * m[2][2] + m[3][2], and the division by z is the perspective divide,
    // with w equal to the view depth.
    const Engine::Math::Matrix4 p = SceneProjection(1.5707964f, 200, 100);
    // Depth 0 at the near plane, 1 at the far plane.
    for (const auto& [z, depth] : {std::pair{SceneNearPlane, 0.0f}, std::pair{SceneFarPlane, 1.0f}})
        EXPECT_NEAR((z * p.m[2][2] + p.m[3][2]) / z, depth, 1e-6f) << z;
    // 90 degrees horizontally: x = z lands on the edge; the vertical scale follows the aspect.
    EXPECT_NEAR(p.m[0][0], 1.0f, 1e-6f);
    // The viewport is 200 by 100, aspect 2. At depth 1 the half width is 1 and the half height
    // 0.5, so the vertical scale is 1 / 0.5 = 2.
    EXPECT_NEAR(p.m[1][1], 2.0f, 1e-5f);
}

TEST(SceneCameraTest, ViewLooksAlongTheNegatedSecondRowWithTheEyeAtTheOrigin) {
    Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
    // The rotation stays identity, so the second row is (0, 1, 0) and its negation, the view
    // direction, is -y. Row 3 holds the eye position.
    camera.m[3][0] = 1, camera.m[3][1] = 2, camera.m[3][2] = 3;
    const Engine::Math::Matrix4 view = ViewMatrixFromCamera(camera);
    // The eye maps to the origin; a point 4 units along -y is 4 deep, z up is screen up (-y in view).
    const float eye[3] = {1, 2, 3};
    // Relative to the eye this point is (0, -4, 1): four units forward and one up, hence the depth
    // of 4 and the view y of -1 expected below.
    const float ahead[3] = {1, -2, 4};
    // Multiplies the point as a row vector with an implied w of 1, so row 3 of the view matrix is
    // added unscaled.
    auto apply = [&view](const float (&p)[3], int c) {
        return p[0] * view.m[0][c] + p[1] * view.m[1][c] + p[2] * view.m[2][c] + view.m[3][c];
    };
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(apply(eye, c), 0.0f);
    EXPECT_FLOAT_EQ(apply(ahead, 2), 4.0f);
    EXPECT_FLOAT_EQ(apply(ahead, 1), -1.0f);
    const Engine::Math::Matrix4 both = CameraProjection(camera, 1.0f, 64, 64);
    Engine::Math::Matrix4 expected;
    // With row vectors the view comes first and the projection second; swapping the operands would
    // give a different matrix.
    Engine::Math::Multiply4x4(expected, view, SceneProjection(1.0f, 64, 64));
    EXPECT_TRUE(Engine::Math::MatricesEqual(both.m, expected.m));
}

TEST(SceneBuildTest, AFieldOfViewOutsideTheOpenHalfTurnBuildsNothing) {
    // Pi, zero and a negative angle are the refused inputs. 1.0 is the control: the same quad must
    // appear once the angle is valid, so an empty frame in the other rounds is due to the angle.
    for (const float fov : {3.1415927f, 0.0f, -1.0f, 1.0f}) {
        SceneKit kit(1);
        kit.Quad({0, -5, 0});
        const SceneFrame& frame = kit.Fov(fov).Build();
        EXPECT_EQ(frame.opaqueItems.size() + frame.items.size(), fov == 1.0f ? 1u : 0u) << fov;
    }
}

TEST(SceneBuildTest, AnOpaqueQuadDrawsFromCachedGeometryWithItsMatrices) {
    SceneKit kit(1);
    kit.Quad({0, -5, 0});
    const SceneFrame& frame = kit.Build();
    ASSERT_EQ(frame.opaqueItems.size(), 1u);
    const DrawItem& item = frame.opaqueItems[0];
    // An index into frame.geometries, which holds just this quad's mesh. Generated triangles carry
    // FrameTriangles here instead, as the billboards of the effect shape tests do.
    EXPECT_EQ(item.geometry, 0);
    EXPECT_EQ(frame.geometries.size(), 1u);
    EXPECT_EQ(item.firstIndex, 0u);
    EXPECT_EQ(item.indexCount, 6u);
    EXPECT_EQ(item.materialCount, 1u);
    EXPECT_FLOAT_EQ(item.depth, 5.0f);
    EXPECT_FLOAT_EQ(item.objectToWorld[3][1], -5.0f);
    // The object's origin lands in the middle of the screen, 5 units deep.
    EXPECT_FLOAT_EQ(item.objectToClip[3][0], 0.0f);
    // Row 3 of objectToClip is the clip position of the object's origin. Its w is the view depth,
    // so y = -5 in the world gives 5 here, the same value as item.depth.
    EXPECT_FLOAT_EQ(item.objectToClip[3][3], 5.0f);
    EXPECT_EQ(FindSceneFrameFault(frame), nullptr);
}

TEST(SceneBuildTest, OnlyThirtyTwoCloakedVisualsAreDrawnAndNoneWithTheSettingOff) {
    for (const bool on : {true, false}) {
        SceneKit kit(1);
        Engine::Config::CurrentSettings().video.predatorEnabled = on;
        // One quad more than the limit, each a unit deeper than the last, from 5 to 37.
        for (int i = 0; i < 33; ++i)
            kit.Cloaked(kit.Quad({0, -5.0f - static_cast<float>(i), 0}));
        const SceneFrame& frame = kit.Build();
        EXPECT_EQ(CountPassKind(frame, frame.items, CloakPass), on ? 32u : 0u);
        // Zero in both rounds: with the setting off, a cloaked quad is not drawn as an ordinary
        // opaque one instead.
        EXPECT_EQ(frame.opaqueItems.size(), 0u);
        EXPECT_EQ(frame.effectPassFlag, on ? 1 : 0);
    }
}

TEST(SceneBuildTest, EqualLayerAndKeyDrawTheLaterEntryFirst) {
    for (const std::size_t count : {3u, 40u}) { // insertion sort and merge sort
        std::vector<SortEntry> entries(count);
        for (std::size_t i = 0; i < count; ++i) {
            entries[i].sortLayer = 4;
            entries[i].sortDepthKey = static_cast<std::uint16_t>(i % 2);
            entries[i].sequence = static_cast<std::uint32_t>(i);
        }
        // The last entry alone gets a higher layer and must come first whatever its key. With 40
        // entries its key is 39 % 2 = 1, the near one, so the layer has to outrank the key.
        entries[count - 1].sortLayer = 7;
        // With 3 entries the sequences come out as 2, 0, 1. With 40 they are 39, then the even
        // ones from 38 down to 0 (key 0), then the odd ones from 37 down to 1 (key 1).
        SortDrawEntries(entries);
        EXPECT_EQ(entries[0].sortLayer, 7);
        // Key 0 (far) before key 1; within a key, the higher sequence first.
        EXPECT_EQ(entries[1].sortDepthKey, 0);
        // Starts at 2 because entry 0 belongs to the other layer, and keys are ordered only within
        // a layer.
        for (std::size_t i = 2; i < count; ++i) {
            const SortEntry& a = entries[i - 1];
            const SortEntry& b = entries[i];
            if (a.sortDepthKey == b.sortDepthKey)
                EXPECT_GT(a.sequence, b.sequence);
            else
                EXPECT_LT(a.sortDepthKey, b.sortDepthKey);
        }
    }
}

TEST(SceneBuildTest, BlendedQuadsAreDrawnFarToNearAfterTheOpaqueOnes) {
    SceneKit kit(1);
    // The near blended quad is submitted first and the far one last, so submission order alone
    // would fail the checks below.
    kit.Blended(kit.Quad({0, -3, 0}));
    kit.Quad({0, -4, 0});
    kit.Blended(kit.Quad({0, -9, 0}));
    const SceneFrame& frame = kit.Build();
    ASSERT_EQ(frame.opaqueItems.size(), 1u);
    ASSERT_EQ(frame.items.size(), 2u);
    EXPECT_FLOAT_EQ(frame.items[0].objectToWorld[3][1], -9.0f);
    EXPECT_FLOAT_EQ(frame.items[1].objectToWorld[3][1], -3.0f);
    // A smaller key means farther away: the quad at 9 units has a lower key than the one at 3.
    EXPECT_LT(frame.items[0].sortDepthKey, frame.items[1].sortDepthKey);
    EXPECT_EQ(frame.items[0].sortLayer, 4u);
    EXPECT_EQ(FindSceneFrameFault(frame), nullptr);
}

TEST(SceneBuildTest, TheThirdGameDrawsSortedObjectsBeforeCloakedOnes) {
    // The kit counts games from zero, so 2 is the third game and 1 the second.
    for (const int game : {1, 2}) {
        SceneKit kit(game);
        Engine::Config::CurrentSettings().video.predatorEnabled = true;
        // The blended quad is the farther one, 6 units against 5. In game 1 the cloaked quad still
        // comes first, so the order between the two groups does not follow depth.
        kit.Blended(kit.Quad({0, -6, 0}));
        kit.Cloaked(kit.Quad({0, -5, 0}));
        const SceneFrame& frame = kit.Build();
        ASSERT_EQ(frame.items.size(), 2u) << game;
        const bool cloakFirst = frame.materials[frame.items[0].firstMaterial].passKind == CloakPass;
        EXPECT_EQ(cloakFirst, game == 1) << game;
    }
}

TEST(SceneBuildTest, TheFiveHundredFourteenthSortableObjectIsNotDrawn) {
    SceneKit kit(1);
    for (int i = 0; i < 514; ++i)
        kit.Blended(kit.Quad({0, -5.0f - 0.01f * static_cast<float>(i), 0}));
    const SceneFrame& frame = kit.Build();
    EXPECT_EQ(frame.items.size(), 513u);
}

TEST(SceneBuildTest, ASortableObjectCastsThePlayerShadowOnlyFromItsSortEntry) {
    SceneKit kit(1);
    Engine::Config::CurrentSettings().video.shadowQuality = 2;
    vur::ziz::GameObject& blended = kit.ShadowCaster(kit.Blended(kit.Quad({0, -5, 0})));
    vur::ziz::GameObject& player = kit.ShadowCaster(kit.Quad({0, -6, 0}));
    ASSERT_TRUE(blended.shadowModifier);
    // Without a player object there is no player shadow and no caster.
    EXPECT_EQ(kit.Build().playerShadowSize, 0u);
    EXPECT_TRUE(kit.Frame().shadowCasters.empty());
    // The designated player is global state. It is put back right after the build and ahead of the
    // assertions, since a failing ASSERT leaves the test at once and would otherwise pass this
    // player on to later tests.
    const std::uint32_t savedPlayer = Engine::AI::Designated.slot[0];
    Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&player);
    const SceneFrame& frame = kit.Build();
    Engine::AI::Designated.slot[0] = savedPlayer;
    EXPECT_EQ(frame.playerShadowSize, 1024u);
    // One caster each: the blended object's from its sorted draw only, not from its first submission.
    ASSERT_EQ(frame.shadowCasters.size(), 2u);
    // The blended quad was created first, yet the player's caster leads: the opaque quad casts
    // when it is submitted, the blended one only later, when the sorted entries are drawn.
    EXPECT_FLOAT_EQ(frame.shadowCasters[0].objectToWorld[3][1], -6.0f);
    EXPECT_FLOAT_EQ(frame.shadowCasters[1].objectToWorld[3][1], -5.0f);
    EXPECT_EQ(FindSceneFrameFault(frame), nullptr);
}

TEST(SceneBuildTest, TwoPassObjectsDrawPlainBatchesFirst) {
    SceneKit kit(1);
    Material& blendMaterial = kit.NewMaterial(0xFFFFFFFF, 0x80);
    Material& plainMaterial = kit.NewMaterial();
    Engine::Resource::ListNode list;
    list.children = {&blendMaterial, &plainMaterial};
    vur::ziz::GameObject& quad = kit.Quad({0, -5, 0});
    quad.visual->materialTree = &list;
    // Each batch is material index, first index, index count. Batch 0 uses the blended material
    // and batch 1 the plain one, so drawing in list order would start at index 0 instead of 3.
    kit.Batches(quad, {{0, 0, 3}, {1, 3, 3}});
    const SceneFrame& frame = kit.Build();
    // The object is not sortable (no bit 29, no trait 3): two passes, batch 1 in the first.
    const std::size_t drawn = frame.opaqueItems.size() + frame.items.size();
    ASSERT_EQ(drawn, 2u);
    // Opaque items are drawn before the others, so joining the lists in this order gives the draw
    // order whichever list each batch went to.
    std::vector<DrawItem> all = frame.opaqueItems;
    all.insert(all.end(), frame.items.begin(), frame.items.end());
    EXPECT_EQ(all[0].firstIndex, 3u);
    EXPECT_EQ(all[1].firstIndex, 0u);
    // The list is a local declared after the kit and so is destroyed before it. Clearing the
    // pointer keeps the kit's object from referring to a dead list during teardown.
    quad.visual->materialTree = nullptr;
}

TEST(SceneBuildTest, BatchesAndFlagsThatDrawNothing) {
    struct Case {
        const char* name;
        std::vector<Engine::Resource::MeshElement> batches;
        std::uint32_t visualFlags;
        std::size_t items;
    };
    // The quad has 6 indices. In the second case the extra batch would run from 3 to 9, so it is
    // dropped while its valid neighbour still draws. A count of 5 still draws, but with a whole
    // number of triangles.
    const Case cases[] = {
        {"plain", {{0, 0, 6}}, SceneKit::DefaultVisualFlags, 1},
        {"past the index list", {{0, 0, 6}, {0, 3, 6}}, SceneKit::DefaultVisualFlags, 1},
        {"count not whole triangles", {{0, 0, 5}}, SceneKit::DefaultVisualFlags, 1},
        {"flag 0x2000000", {{0, 0, 6}}, SceneKit::DefaultVisualFlags | 0x2000000u, 0},
        {"empty batch", {{0, 0, 0}}, SceneKit::DefaultVisualFlags, 0},
    };
    for (const Case& c : cases) {
        SceneKit kit(1);
        vur::ziz::GameObject& quad = kit.Quad({0, -5, 0}, nullptr, c.visualFlags);
        kit.Batches(quad, c.batches);
        const SceneFrame& frame = kit.Build();
        EXPECT_EQ(frame.opaqueItems.size() + frame.items.size(), c.items) << c.name;
        for (const DrawItem& item : frame.opaqueItems)
            EXPECT_EQ(item.indexCount % 3, 0u) << c.name;
        // A batch that is not drawn must leave no material record behind either, so materials and
        // items match in number.
        EXPECT_EQ(frame.materials.size(), c.items) << c.name;
        EXPECT_EQ(FindSceneFrameFault(frame), nullptr) << c.name;
    }
}

TEST(SceneBuildTest, WaterSurfacesTakeTheirMaterialsColour) {
    SceneKit kit(1);
    // The four bytes all differ, so a swapped channel would show. The top byte, 0x80, is alpha:
    // 128 / 255, about 0.5.
    kit.Water({0, -5, 0}, 0x80402010u);
    const SceneFrame& frame = kit.Build();
    ASSERT_EQ(frame.waterSurfaces.size(), 1u);
    const WaterSurface& surface = frame.waterSurfaces[0];
    EXPECT_EQ(surface.indexCount, 6u);
    EXPECT_EQ(frame.waterVertices.size(), 4u);
    // Red from bits 0-7 of the packed colour and so on.
    EXPECT_FLOAT_EQ(surface.color[0], 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(surface.color[1], 0x20 / 255.0f);
    EXPECT_FLOAT_EQ(surface.color[2], 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(surface.color[3], 0x80 / 255.0f);
    EXPECT_TRUE(frame.opaqueItems.empty());
}

TEST(SceneBuildTest, TextParticleAndLevelVisualsFollowTheirOwnPaths) {
    SceneKit kit(1);
    kit.Text({0, -5, 0});
    kit.Particles({0, -5, 0});
    kit.LevelQuad({0, -5, 0});
    const SceneFrame& frame = kit.Build();
    // The level set draws its one quad; text makes no quads yet; a particle system without particles
    // draws nothing.
    EXPECT_EQ(frame.opaqueItems.size(), 1u);
    EXPECT_TRUE(frame.items.empty());
}

TEST(SceneBuildTest, TheScratchIsRecycledSoAFrameDoesNotReachTheNext) {
    SceneKit kit(1);
    kit.Blended(kit.Quad({0, -5, 0}));
    kit.Quad({0, -6, 0});
    // Dumped to a string at once, because Build returns a reference to a frame and the second
    // build could change what it refers to.
    const std::string first = Karnwick::Testing::DumpSceneFrame(kit.Build());
    EXPECT_TRUE(Scene::Scratch().sortEntries.empty());
    EXPECT_TRUE(Scene::Scratch().unsortedItems.empty());
    EXPECT_EQ(Scene::Scratch().instanceCounter, 0u);
    EXPECT_EQ(Karnwick::Testing::DumpSceneFrame(kit.Build()), first);
}

} // namespace

namespace {

TEST(SceneBuildTest, ItemsTakeTheSelectedFogVolumesRecord) {
    Karnwick::Testing::SceneKit kit(1);
    Karnwick::Testing::FogVolumeKit fog(kit.Render().Builder());
    fog.Volume({0, 0, 0}, 100, {0x0000FF00u, 1.0f, 2.0f, 1.0f});
    kit.Quad({0, -5, 0});
    // Same fog volume, but with flag 0x4000 cleared. This quad must come out without fog, which
    // shows that the flag as well as the position decides.
    kit.Quad({0, -6, 0}, nullptr, Karnwick::Testing::SceneKit::DefaultVisualFlags & ~0x4000u);
    const Engine::Render::SceneFrame& frame = kit.Build();
    ASSERT_EQ(frame.opaqueItems.size(), 2u);
    EXPECT_EQ(frame.opaqueItems[0].fog.enabled, 1);
    EXPECT_EQ(frame.opaqueItems[0].fog.colour, 0x0000FF00u);
    EXPECT_FLOAT_EQ(frame.opaqueItems[0].fog.end, 2.0f);
    EXPECT_EQ(frame.opaqueItems[1].fog.enabled, 0);
}

} // namespace

namespace {

TEST(SceneBuildTest, ASwingSetDrawsEachElementWhereItHangsBesideTheObject) {
    Karnwick::Testing::SceneKit kit(1);
    vur::ziz::GameObject& seat = kit.Quad({0, -5, 0});
    auto set = std::make_shared<Engine::World::Components::SwingSet>();
    for (const float x : {2.0f, -2.0f}) {
        Engine::World::Components::SwingSetElement& element = set->elements.emplace_back();
        element.anchorTransform.matrix.m[3][0] = x;
        element.anchorTransform.matrix.m[3][1] = -6.0f;
        // The matrix is written directly, so the flag that declares its translation has to be set
        // by hand.
        element.anchorTransform.flags.hasTranslation = 1;
    }
    Engine::World::Components::Modifier* modifier = Engine::World::Components::NewModifier();
    modifier->kind = 34;
    modifier->flags = 0x1000000u;
    // The link is made in both directions: the modifier names its owner here, and the owner lists
    // the modifier below.
    modifier->owner = &seat;
    modifier->payload = set;
    seat.modifiers.push_back(modifier);
    const Engine::Render::SceneFrame& frame = kit.Build();
    // The seat's own quad plus one draw for each of the two elements.
    ASSERT_EQ(frame.opaqueItems.size(), 3u);
    std::vector<float> xs;
    for (const Engine::Render::DrawItem& item : frame.opaqueItems)
        xs.push_back(item.objectToWorld[3][0]);
    // Sorted so that the check covers where the draws land and not the order they come in.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{-2.0f, 0.0f, 2.0f}));
    // Switched off (flag 0x2000000), the elements are not drawn.
    modifier->flags |= 0x2000000u;
    EXPECT_EQ(kit.Build().opaqueItems.size(), 1u);
}

} // namespace
