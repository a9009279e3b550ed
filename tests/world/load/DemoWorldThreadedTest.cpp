// The demo folder's world, loaded as the main loop loads it and stepped through its world script: the
// first pack loads directly, slot 0 is switched on, and after the wait the second pack streams on the
// loader thread and brings the scripted deck music trigger into the super world.
#include "ai/MachineFixture.h"
#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "ai/instances/Tracks.h"
#include "ai/machine/Machine.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/Registration.h"
#include "ai/objects/MessageInbox.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "archive/MainArchive.h"
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/NavMap.h"
#include "core/StepPasses.h"
#include "core/config/Settings.h"
#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "fx/EffectParameters.h"
#include "fx/Effects.h"
#include "fx/ObjectDeformations.h"
#include "fx/Particles.h"
#include "fx/effectsets/Controller.h"
#include "fx/render_effects/PaletteFade.h"
#include "fx/screen/HeatShimmerPayload.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "menus/Menus.h"
#include "navigation/Grid.h"
#include "navigation/GridResources.h"
#include "navigation/Network.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneBuild.h"
#include "render/SceneFrameCheck.h"
#include "render/SceneGeometryCache.h"
#include "render/scene/WorldLights.h"
#include "render/dx9/objects/DrawJournal.h"
#include "render/dx9/particles/ParticleSprites.h"
#include "render/dx9/recorded/DrawRecords.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/WorldFrame.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/FrameScratch.h"
#include "render/scene/ShadowDrawQueries.h"
#include "render/scene/SortKeys.h"
#include "render/nodes/PartTrail.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjects.h"
#include "resources/textures/Texture.h"
#include "support/CameraZoneKit.h"
#include "support/DemoContent.h"
#include "support/PackedColour.h"
#include "support/DemoFolder.h"
#include "core/config/Settings.h"
#include "render/dx9/world/WorldPasses.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/PlaybackKit.h"
#include "support/ToneAnalysis.h"
#include "support/EffectsPassKit.h"
#include "support/ResourceState.h"
#include "support/ScreenEffectsScope.h"
#include "support/ScriptMachineState.h"
#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"
#include "support/WorldSessionScope.h"
#include "ui/ScreenText.h"
#include "ui/gametext/WorldTextQuads.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/components/framework/Modifier.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/components/sound/SoundVolumes.h"
#include "world/components/tether/Tether.h"
#include "world/components/trails/Trail.h"
#include "world/components/water/Water.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/components/wind/Wind.h"
#include "world/containers/Containers.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"
#include "world/decode/ObjectResourceFixture.h"
#include "world/frame/ObjectEffectsPass.h"
#include "world/frame/ObjectUpdatePass.h"
#include "world/objects/DynamicsState.h"
#include "world/packs/PackState.h"
#include "world/streaming/Streaming.h"
#include "world/view/ProjectionSession.h"
#include "world/view/TextVisuals.h"
#include "world/load/DemoWorldFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory_resource>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace kt = Karnwick::Testing;
namespace World = Engine::World;
namespace C = Engine::World::Components;

using kt::DemoWorldThreaded;

// A demo mesh keeps the geometry converted from its stored vertex stream, and it converts into scene
// geometry.
void ExpectStoredGeometry(const Engine::Resource::GraphicObject& node, std::uint32_t vertices,
                          std::size_t indices) {
    ASSERT_EQ(node.type, Engine::Resource::GraphicMesh);
    const auto& mesh = static_cast<const Engine::Resource::MeshRecord&>(node);
    ASSERT_NE(mesh.optimizedGeometry, nullptr);
    const vur::ziz::GaoMesh::OptimizedGeometry& g = *mesh.optimizedGeometry;
    EXPECT_EQ(g.vertexCount, vertices);
    EXPECT_EQ(g.indices.size(), indices);
    ASSERT_TRUE(g.streams.valid);
    EXPECT_EQ(g.streams.positions, mesh.positions);
    Engine::Render::SceneGeometryKey key;
    key.mesh = &g;
    const auto scene = Engine::Render::BuildSceneGeometry(g, key);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->vertices.size(), vertices);
}

TEST_F(DemoWorldThreaded, TheWorldScriptLoadsItsPacksAndTheStreamedOneBringsTheTrigger) {
    World::LoadWorld(kt::DemoStartWorldKey);
    World::SessionState& s = World::Session();
    ASSERT_NE(s.worldScriptInstance, nullptr);
    ASSERT_NE(s.worldScriptInstance->model, nullptr);
    ASSERT_NE(World::Streaming::CurrentStreamer(), nullptr);

    ASSERT_NE(s.worldScriptInstance->tracks[0], nullptr);
    Step();
    EXPECT_EQ(World::DirectlyLoadedWorlds(), std::set<std::uint32_t>{kt::DemoFirstPackWorld});
    ASSERT_FALSE(s.slots.empty());
    EXPECT_EQ(s.slots[0].active, 1) << "slot 0 is switched on";
    EXPECT_NE(InSuper(0x0A001001u), nullptr);
    // The objects with modifier chains: the masked section is dropped, the others are read in order.
    for (const auto& [key, kinds] : {std::pair{0x0A001101u, std::vector<std::uint32_t>{5, 26, 16}},
                                     std::pair{0x0A001102u, std::vector<std::uint32_t>{26, 5}}}) {
        const vur::ziz::GameObject* object = InSuper(key);
        ASSERT_NE(object, nullptr) << std::hex << key;
        std::vector<std::uint32_t> loaded;
        for (const Engine::World::Components::Modifier* m : object->modifiers)
            loaded.push_back(m->kind);
        EXPECT_EQ(loaded, kinds) << std::hex << key;
    }
    EXPECT_EQ(InSuper(kt::DemoDeckMusicTriggerKey), nullptr) << "not before the wait";

    for (int i = 0; i <= kt::DemoWaitSteps; ++i)
        Step();
    vur::ziz::GameObject* trigger = InSuper(kt::DemoDeckMusicTriggerKey);
    ASSERT_NE(trigger, nullptr);
    EXPECT_NE(trigger->flagWord & vur::ziz::ObjectFlags::Scripted, 0u);
    ASSERT_NE(trigger->aiInstance, nullptr);
    EXPECT_NE(trigger->aiInstance->model, nullptr);
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

TEST_F(DemoWorldThreaded, TheWorldScriptOpensTheMapScreenAndClosesItHalfASecondLater) {
    const Engine::Core::MapScreen savedScreen = Engine::Core::MapScreenRecord();
    Engine::Core::MapScreenRecord() = {};
    Engine::Core::Clock::State& clock = Engine::Core::Clock::Data();
    clock.gameSeconds = 0.25f;
    World::LoadWorld(kt::DemoStartWorldKey);
    for (int i = 0; i <= kt::DemoWaitSteps + 2; ++i)
        Step();
    EXPECT_FALSE(Engine::Core::MapScreenRecord().open) << "not before half a second of game time";
    clock.gameSeconds = 1.0f;
    Step();
    EXPECT_TRUE(Engine::Core::MapScreenRecord().open);
    EXPECT_TRUE(Engine::Text::ScreenText::Slots()[0].used) << "the screen text over the map";
    clock.gameSeconds = 1.25f;
    Step();
    EXPECT_TRUE(Engine::Core::MapScreenRecord().open);
    clock.gameSeconds = 1.5f;
    Step();
    EXPECT_FALSE(Engine::Core::MapScreenRecord().open);
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_NE(log.find("[debug] ai builtin DebugDrawSphere: arg0=int(1/0x00000001), arg1=int(1/0x00000001), "
                       "arg2=int(0/0x00000000)\n"),
              std::string::npos)
        << log;
    Engine::Text::ScreenText::Clear();
    Engine::Core::MapScreenRecord() = savedScreen;
}

class DemoWorldInGameMenu : public DemoWorldThreaded {
protected:
    DemoWorldInGameMenu() { demoOptions.inGameMenu = true; }
};

TEST_F(DemoWorldInGameMenu, TheStreamedTriggerOpensTheInGameMenuOnItsFirstStep) {
    Engine::Menu::ControllerState saved = std::move(Engine::Menu::Controller());
    Engine::Menu::Controller() = Engine::Menu::ControllerState{};
    Engine::Menu::Controller().menuLoader = Engine::Resource::GameResourceLoader::Instance();
    World::LoadWorld(kt::DemoStartWorldKey);
    for (int i = 0; i <= kt::DemoWaitSteps + 1; ++i)
        Step();
    vur::ziz::GameObject* trigger = InSuper(kt::DemoDeckMusicTriggerKey);
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(trigger->aiInstance, nullptr);
    EXPECT_FALSE(Engine::Menu::Controller().inGameMenuOpen);
    EXPECT_TRUE(Engine::AI::RunInstanceTracks(trigger->aiInstance));
    EXPECT_TRUE(Engine::Menu::Controller().inGameMenuOpen);
    EXPECT_EQ(Engine::Menu::Controller().pendingId, Engine::Menu::InGameMenuId);
    Engine::Menu::CloseMenus();
    Engine::Menu::Controller() = std::move(saved);
}

TEST_F(DemoWorldThreaded, TheFloorBringsItsMeshPartAndTheBodyFallsLandsAndRestsOnItThroughWorldSteps) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* floor = InSuper(kt::DemoFloorKey);
    vur::ziz::GameObject* body = InSuper(kt::DemoBodyKey);
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(body, nullptr);
    // The floor's collision set holds the loaded mesh: its four corners and two triangles, not a part
    // made in its place.
    EXPECT_NE(floor->flagWord & vur::ziz::ObjectFlags::TriangleSets, 0u);
    ASSERT_NE(floor->collisionSet, nullptr);
    ASSERT_EQ(floor->collisionSet->partCount, 1u);
    const Engine::Collision::CollisionPart* mesh = floor->collisionSet->PartAt(0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->kind, Engine::Collision::PartKind::Mesh);
    EXPECT_EQ(mesh->vertices.size(), 4u);
    ASSERT_EQ(mesh->groups.size(), 1u);
    EXPECT_EQ(mesh->groups[0].triangles.size(), 2u);
    EXPECT_EQ(mesh->hasGrid, 1);
    ASSERT_NE(body->dynamics, nullptr);
    // The floor's stored volume is empty: the load makes it from the mesh; the body keeps its own.
    const float floorVolume[6] = {-4, -4, -0.01f, 4, 4, 0};
    const float bodyVolume[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(floor->bounds.working[k], floorVolume[k], 1e-5f) << k;
        EXPECT_NEAR(body->bounds.working[k], bodyVolume[k], 1e-5f) << k;
    }

    // Its volume record gave it one collider sphere.
    ASSERT_NE(body->shapeSet, nullptr);
    const Engine::Collision::Shape* sphere = Engine::Collision::ShapeSet::EntryAt(body->shapeSet, 0);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->kind, Engine::Collision::ShapeKind::Sphere);
    EXPECT_EQ(sphere->Radius(), kt::DemoBodyRestHeight);

    // World steps with the dynamics pass, the collision step, the swept pass and the contact response:
    // the body falls from its start without ever passing below its rest height, lands on the floor and
    // stays there.
    const Engine::Core::Clock::State clock = Engine::Core::Clock::Data();
    Engine::Core::Clock::Data().thisStepSeconds = 1.0f / 60.0f;
    std::pmr::monotonic_buffer_resource scratch;
    float lowest = body->worldTransform.matrix.Translation().z;
    int landedAt = -1;
    for (int i = 0; i < 120; ++i) {
        World::UpdateWorld(*World::Session().superWorld, scratch);
        const auto at = body->worldTransform.matrix.Translation();
        ASSERT_GE(at.z, kt::DemoBodyRestHeight - 1e-3f) << "step " << i;
        ASSERT_LE(at.z, lowest + 1e-4f) << "no bounce, step " << i;
        ASSERT_NEAR(at.x, 0.0f, 1e-4f) << "step " << i;
        ASSERT_NEAR(at.y, 0.0f, 1e-4f) << "step " << i;
        lowest = std::min(lowest, at.z);
        if (landedAt < 0 && std::fabs(at.z - kt::DemoBodyRestHeight) < 1e-3f)
            landedAt = i;
    }
    // A fall of 1.5 under 9.8 takes about 0.55 s, 33 steps.
    EXPECT_GT(landedAt, 20);
    EXPECT_LT(landedAt, 60);
    EXPECT_NEAR(body->worldTransform.matrix.Translation().z, kt::DemoBodyRestHeight, 1e-3f);
    EXPECT_NEAR(body->dynamics->Velocity().z, 0.0f, 1e-3f) << "at rest on the floor";
    // Its script gave it the gravity and swept motion.
    ASSERT_NE(body->dynamics->forces, nullptr);
    EXPECT_EQ(body->dynamics->forces->gravity.z, kt::DemoBodyGravity);
    EXPECT_EQ(body->dynamics->recordFlags & kt::DemoBodyDynamicsFlags, kt::DemoBodyDynamicsFlags);
    // It made itself reference object 0, the player the deck music trigger watches, and its probe ran an
    // edge query around itself into set 0.
    EXPECT_EQ(Engine::AI::Designated.slot[0], World::Objects::TokenOf(body));
    EXPECT_EQ(World::Session().superWorld->querySets[0].reference, body);
    Engine::Core::Clock::Data() = clock;
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The oscillating, keyed-curve, pendulum and swing-set objects of the first pack: bound on load, and
// moved by the super world's steps.
TEST_F(DemoWorldThreaded, TheMovingObjectsAreBoundAndMoveWithTheWorldStep) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    struct Moving {
        std::uint32_t key;
        std::uint32_t kind;
        bool moves;
        World::TransformValue start;
    };
    std::vector<Moving> moving{{kt::DemoOscillatingKey, 42, true, {}},
                               {kt::DemoKeyedCurveKey, 45, true, {}},
                               {kt::DemoPendulumWeightKey, 22, true, {}},
                               {kt::DemoSwingSetKey, 34, false, {}}};
    for (Moving& m : moving) {
        const vur::ziz::GameObject* object = InSuper(m.key);
        ASSERT_NE(object, nullptr) << std::hex << m.key;
        ASSERT_EQ(object->modifiers.size(), 1u) << std::hex << m.key;
        EXPECT_EQ(object->modifiers[0]->kind, m.kind);
        EXPECT_NE(object->modifiers[0]->payload, nullptr) << std::hex << m.key;
        m.start = object->worldTransform;
    }
    const vur::ziz::GameObject* weight = InSuper(kt::DemoPendulumWeightKey);
    EXPECT_EQ(weight->attachParent, InSuper(kt::DemoPendulumAnchorKey)) << "the weight hangs from its anchor";
    const auto& swing = *C::PayloadAs<C::SwingSet>(*InSuper(kt::DemoSwingSetKey)->modifiers[0]);
    ASSERT_EQ(swing.elements.size(), 1u);
    ASSERT_NE(swing.elements[0].child, nullptr);
    const auto* seat = static_cast<const vur::ziz::GameObject*>(swing.elements[0].child->object);
    ASSERT_NE(seat, nullptr) << "the seat loads with the swing set";
    EXPECT_EQ(seat->resourceKey, kt::DemoSwingSeatKey);

    for (int i = 1; i <= 30; ++i)
        StepSuperWorld(static_cast<float>(i) / 60.0f);
    for (const Moving& m : moving) {
        const vur::ziz::GameObject* object = InSuper(m.key);
        ASSERT_NE(object, nullptr) << std::hex << m.key;
        for (const auto& row : object->worldTransform.matrix.m)
            for (float v : row)
                EXPECT_TRUE(std::isfinite(v)) << std::hex << m.key;
        if (m.moves)
            EXPECT_FALSE(Engine::Math::MatricesEqual(object->worldTransform.matrix.m, m.start.matrix.m))
                << std::hex << m.key << " has not moved";
    }
    // The weight has swung down on its rod of length 1.
    const Engine::Math::Vec3 anchor = InSuper(kt::DemoPendulumAnchorKey)->worldTransform.matrix.Translation();
    const Engine::Math::Vec3 hung = weight->worldTransform.matrix.Translation();
    EXPECT_LT(hung.z, anchor.z - 0.1f);
    EXPECT_NEAR(std::hypot(hung.x - anchor.x, hung.y - anchor.y, hung.z - anchor.z), 1.0f, 1e-3f);
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The tether's owner lists three child objects: the tether is bound to them on load, the pinned one
// stays and the hanging ones fall and swing with the super world's steps, beside the box.
TEST_F(DemoWorldThreaded, TheTetherBindsTheOwnersChildObjectsAndStepsThemWithTheWorld) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* owner = InSuper(kt::DemoTetherOwnerKey);
    ASSERT_NE(owner, nullptr);
    // The box beside the tether carries its closed mesh part: eight corners and twelve triangles. Its
    // records follow the floor's in the pack, in the order the load asks for them.
    const vur::ziz::GameObject* box = InSuper(kt::DemoTetherBoxKey);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->collisionSet, nullptr);
    ASSERT_EQ(box->collisionSet->partCount, 1u);
    const Engine::Collision::CollisionPart* boxMesh = box->collisionSet->PartAt(0);
    ASSERT_NE(boxMesh, nullptr);
    EXPECT_EQ(boxMesh->kind, Engine::Collision::PartKind::Mesh);
    EXPECT_EQ(boxMesh->vertices.size(), 8u);
    ASSERT_EQ(boxMesh->groups.size(), 1u);
    EXPECT_EQ(boxMesh->groups[0].triangles.size(), 12u);
    ASSERT_EQ(owner->modifiers.size(), 1u);
    EXPECT_EQ(owner->modifiers[0]->kind, 18u);
    const C::Tether* tether = C::FindTether(owner);
    ASSERT_NE(tether, nullptr);
    const std::uint32_t keys[3] = {kt::DemoTetherTopKey, kt::DemoTetherMiddleKey, kt::DemoTetherEndKey};
    ASSERT_EQ(tether->points.size(), 3u);
    Engine::Math::Vec3 start[3];
    for (int i = 0; i < 3; ++i) {
        const C::Tether::Point& point = tether->points[i];
        EXPECT_EQ(point.objectMode, 1) << i;
        EXPECT_EQ(point.active, 1) << i;
        ASSERT_NE(point.object, nullptr) << i;
        EXPECT_EQ(point.object.get(), InSuper(keys[i])) << i;
        start[i] = InSuper(keys[i])->worldTransform.matrix.Translation();
    }

    for (int i = 1; i <= 30; ++i)
        StepSuperWorld(static_cast<float>(i) / 60.0f);
    Engine::Math::Vec3 at[3];
    for (int i = 0; i < 3; ++i) {
        at[i] = InSuper(keys[i])->worldTransform.matrix.Translation();
        for (float v : {at[i].x, at[i].y, at[i].z})
            ASSERT_TRUE(std::isfinite(v)) << i;
    }
    EXPECT_NEAR(at[0].z, start[0].z, 1e-3f) << "the pinned point stays";
    for (int i = 1; i < 3; ++i)
        EXPECT_LT(at[i].z, start[i].z - 0.1f) << "point " << i << " has not fallen";
    // The links hold the hanging points near their rest length of 1.
    const float link = std::hypot(at[1].x - at[0].x, at[1].y - at[0].y, at[1].z - at[0].z);
    EXPECT_NEAR(link, 1.0f, 0.25f);
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The first pack's world brings two grids over the same ground, one above the other, each with its portal
// sub-cell, and a network of two nodes linked both ways: the load decodes and registers the grids and
// merges the network into the super world, its links bound to the network and to their target nodes
// and measured once the nodes are active.
TEST_F(DemoWorldThreaded, TheNavigationGridsAndNetworkLoadDecodeAndRegister) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    namespace N = Engine::Navigation;
    ASSERT_EQ(N::LiveGrids.size(), 2u);
    const float x = kt::DemoNavigationOrigin[0] + 1.5f, y = kt::DemoNavigationOrigin[1] + 1.5f;
    for (const float level : {0.0f, kt::DemoUpperGridLevel}) {
        SCOPED_TRACE(level);
        const N::Grid* grid = N::FindGridAt({x, y, level + 0.25f});
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->level, level);
        ASSERT_EQ(grid->entries.size(), 16u) << "one cell of four sub-cells a side, decoded";
        const N::CellEntry* open = grid->EntryAt(1, 1);
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->value, 1);
        EXPECT_EQ(open->fixed, 1);
        const bool upper = level != 0.0f;
        EXPECT_EQ(grid->CollectPortalCells(upper), (std::vector<std::uint64_t>{(3ull << 32) | 3u}));
        EXPECT_TRUE(grid->CollectPortalCells(!upper).empty());
    }

    vur::ziz::GameObject* root = InSuper(kt::DemoNavigationRootKey);
    vur::ziz::GameObject* node = InSuper(kt::DemoNavigationNodeKey);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(node, nullptr);
    const vur::ziz::WorldContainer* super = World::Session().superWorld;
    ASSERT_NE(super->navigation, nullptr);
    ASSERT_EQ(super->navigation->networks.size(), 1u);
    const N::Network* network = super->navigation->networks[0];
    EXPECT_EQ(network->root, root);
    for (const auto& [from, to] : {std::pair{root, node}, std::pair{node, root}}) {
        const N::LinkSet* links = from->resourceSlots.navigation;
        ASSERT_NE(links, nullptr);
        ASSERT_EQ(links->entries.size(), 1u);
        EXPECT_EQ(links->entries[0].network, network);
        ASSERT_EQ(links->entries[0].links.size(), 1u);
        EXPECT_EQ(links->entries[0].links[0].target, to);
        EXPECT_FLOAT_EQ(links->entries[0].links[0].length, 3.0f) << "the nodes stand 3 apart";
    }
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The demo's packed colours are stored as the games' data store them (red in byte 0): its lights read back
// with the tints they were written with, and the water's tint is blue-green.
TEST_F(DemoWorldThreaded, PackedColoursReadBackAsWritten) {
    namespace R = Engine::Render;
    float rgb[3];
    R::ColourFloats(kt::GameColour(0x10, 0x80, 0xF0), rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(rgb[1], 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0xF0 / 255.0f);

    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    const struct {
        std::uint32_t key;
        float rgb[3];
    } lights[] = {
        {kt::DemoLitLightKey, {0xC0 / 255.0f, 0xA0 / 255.0f, 0x80 / 255.0f}},
        {kt::DemoSceneLampKey, {1.0f, 0xC0 / 255.0f, 0x80 / 255.0f}},
    };
    for (const auto& l : lights) {
        SCOPED_TRACE(testing::Message() << std::hex << l.key);
        const vur::ziz::GameObject* light = InSuper(l.key);
        ASSERT_NE(light, nullptr);
        const Engine::Resource::LightNode* data = R::LightDataOf(*light);
        ASSERT_NE(data, nullptr);
        R::ColourFloats(data->colour, rgb);
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(rgb[c], l.rgb[c]) << c;
    }
    const vur::ziz::GameObject* water = InSuper(kt::DemoWaterKey);
    ASSERT_NE(water, nullptr);
    ASSERT_NE(water->visual, nullptr);
    ASSERT_NE(water->visual->materialTree, nullptr);
    ASSERT_EQ(water->visual->materialTree->type, Engine::Resource::GraphicMaterial);
    R::ColourFloats(static_cast<const R::Material*>(water->visual->materialTree)->colour, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0x30 / 255.0f);
    EXPECT_FLOAT_EQ(rgb[1], 0x60 / 255.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0x80 / 255.0f);
}

// The water shows a grid mesh and carries a surface over it, a floater lies in it and a wind source
// stands beside them: the load binds the source and the floater, and the water pass builds the surface
// from the mesh and lets the floater, dropped from above, settle onto it.
TEST_F(DemoWorldThreaded, TheWaterSurfaceIsBuiltFromItsMeshAndTheFloaterAndWindSourceStep) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    namespace Water = Engine::FX::Water;
    namespace Wind = Engine::FX::Wind;
    vur::ziz::GameObject* water = InSuper(kt::DemoWaterKey);
    vur::ziz::GameObject* floater = InSuper(kt::DemoFloaterKey);
    vur::ziz::GameObject* source = InSuper(kt::DemoWindSourceKey);
    ASSERT_NE(water, nullptr);
    ASSERT_NE(floater, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(water->visual, nullptr);
    ASSERT_NE(water->visual->graphicTree, nullptr) << "the grid mesh loads as the water's visual";
    ExpectStoredGeometry(*water->visual->graphicTree, 9, 24);
    ASSERT_EQ(water->modifiers.size(), 1u);
    EXPECT_EQ(water->modifiers[0]->kind, 21u);
    ASSERT_EQ(floater->modifiers.size(), 1u);
    EXPECT_EQ(floater->modifiers[0]->kind, 24u);
    ASSERT_EQ(source->modifiers.size(), 1u);
    const auto* wind = C::PayloadAs<Wind::Controller>(*source->modifiers[0]);
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->maximumStrength, 2.0f);
    const Wind::Registry* registry = Wind::CurrentRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->areaLive, 1u) << "the source is bound to its owner at load";

    const float startZ = floater->worldTransform.matrix.m[3][2];
    vur::ziz::WorldContainer* super = World::Session().superWorld;
    for (int i = 1; i <= 30; ++i) {
        Engine::Core::WaterPass pass;
        pass.stepSeconds = 1.0 / 60.0;
        pass.worlds.Add(World::Containers::TokenOf(super), World::Containers::SharedFromPointer(super));
        Water::UpdatePass(pass);
        Engine::Core::WindPass windPass;
        windPass.stepSeconds = 1.0 / 60.0;
        windPass.gameSeconds = i / 60.0;
        windPass.worlds.Add(World::Containers::TokenOf(super), World::Containers::SharedFromPointer(super));
        Wind::UpdatePass(windPass);
    }
    const std::shared_ptr<Water::Surface> surface = Water::FindSurface(*water);
    ASSERT_NE(surface, nullptr) << "the pass builds the surface from the water's mesh";
    EXPECT_EQ(surface->built, 1);
    EXPECT_EQ(surface->columns, 2u);
    EXPECT_EQ(surface->rows, 2u);
    const float z = floater->worldTransform.matrix.m[3][2];
    EXPECT_TRUE(std::isfinite(z));
    EXPECT_LT(z, startZ - 0.5f) << "the floater settles down onto the water";
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The hanging chain's owner turns on its oscillation; the world update steps the chain, whose free links
// fall from level into a hanging line below the pinned one.
TEST_F(DemoWorldThreaded, TheHangingChainIsBoundAndTheWorldUpdateStepsItsLinks) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* owner = InSuper(kt::DemoChainOwnerKey);
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->modifiers.size(), 2u);
    EXPECT_EQ(owner->modifiers[0]->kind, 42u);
    const C::Modifier& record = *owner->modifiers[1];
    EXPECT_EQ(record.kind, C::HangingChainKind);
    ASSERT_NE(record.payload, nullptr);
    EXPECT_TRUE(World::ListHolds(World::Session().superWorld->modifierListB, owner))
        << "the world update steps the chain";
    const auto& chain = *C::PayloadAs<C::ConstraintController>(record);
    ASSERT_EQ(chain.points.size(), kt::DemoChainLinkKeys.size());
    std::vector<Engine::Math::Vec3> start;
    for (std::size_t i = 0; i < chain.points.size(); ++i) {
        const auto* link = chain.points[i].boundObject.get();
        ASSERT_NE(link, nullptr) << i;
        EXPECT_EQ(link->resourceKey, kt::DemoChainLinkKeys[i]);
        EXPECT_EQ(owner->childObjects.at(i), link);
        start.push_back(link->worldTransform.matrix.Translation());
    }

    const Engine::Core::Clock::State clock = Engine::Core::Clock::Data();
    Engine::Core::Clock::Data().thisStepSeconds = 1.0f / 60.0f;
    for (int i = 1; i <= 30; ++i)
        StepSuperWorld(static_cast<float>(i) / 60.0f);
    Engine::Core::Clock::Data() = clock;
    for (std::size_t i = 0; i < chain.points.size(); ++i) {
        const auto* link = chain.points[i].boundObject.get();
        ASSERT_NE(link, nullptr) << i;
        const Engine::Math::Vec3 at = link->worldTransform.matrix.Translation();
        ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << i;
        if (i > 0)
            EXPECT_LT(at.z, start[i].z - 0.1f) << "link " << i << " has not fallen";
    }
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The animated object is set up on load with the bone its skeleton's template world gives, and the world
// update plays its single animation, which turns the bone.
TEST_F(DemoWorldThreaded, TheAnimatedObjectIsSetUpWithItsBoneAndTheWorldUpdatePlaysIt) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* object = InSuper(kt::DemoAnimatedKey);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->animation.playback.setUpDone, 1);
    ASSERT_NE(object->animation.playback.skeletonSource, nullptr) << "the skeleton source loads";
    ASSERT_EQ(object->animation.partList.parts.size(), 1u);
    vur::ziz::GameObject* bone = object->animation.partList.parts[0];
    ASSERT_NE(bone, nullptr);
    Engine::Animation::TrackState* single = object->animation.trackState;
    ASSERT_NE(single, nullptr);
    ASSERT_NE(single->set, nullptr) << "the single animation loads";
    EXPECT_TRUE(World::ListHolds(World::Session().superWorld->animatedList, object));

    const Engine::Core::Clock::State clock = Engine::Core::Clock::Data();
    Engine::Core::Clock::Data().thisStepSeconds = 1.0f / 60.0f;
    for (int i = 1; i <= 30; ++i)
        StepSuperWorld(static_cast<float>(i) / 60.0f);
    Engine::Core::Clock::Data() = clock;
    EXPECT_NEAR(Engine::Animation::TrackState::Elapsed(single), 0.5f, 1e-3f) << "half a second played";
    EXPECT_NEAR(bone->worldTransform.matrix.m[0][1], 1.0f, 1e-4f) << "the bone is turned";
    EXPECT_NEAR(bone->worldTransform.matrix.m[0][0], 0.0f, 1e-4f);
    // The bone carries its template's halo, which shows the lit quad's material.
    ASSERT_EQ(bone->modifiers.size(), 1u);
    EXPECT_EQ(bone->modifiers[0]->kind, 32u);
    EXPECT_EQ(bone->modifiers[0]->owner, bone);
    EXPECT_NE(bone->modifiers[0]->resourceSlot, nullptr);
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The slotted object's animation-set list loads into its slots; joining the world starts its first set,
// and the world update plays the set's entries in turn, repeats included, and loops back to the first.
TEST_F(DemoWorldThreaded, TheSlottedObjectPlaysTheEntriesOfItsFirstSetInTurn) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* object = InSuper(kt::DemoSlottedKey);
    ASSERT_NE(object, nullptr);
    const Engine::Animation::ObjectAnimationState& play = object->animation.playback;
    ASSERT_NE(play.slots, nullptr) << "the animation-set list loads into the slots";
    ASSERT_EQ(play.slots->sets.size(), 2u);
    ASSERT_NE(play.slots->sets[0], nullptr);
    ASSERT_NE(play.slots->sets[1], nullptr);
    EXPECT_EQ(play.slots->sets[0]->entries.size(), 3u);
    EXPECT_EQ(play.slots->uses, 2) << "the dancer shares the list";
    EXPECT_EQ(play.currentSet, play.slots->sets[0]) << "joining the world requests animation 0";
    EXPECT_EQ(object->animation.trackState, nullptr) << "no single animation in slotted mode";
    ASSERT_EQ(object->animation.partList.parts.size(), 1u);
    const vur::ziz::GameObject* bone = object->animation.partList.parts[0];
    ASSERT_NE(bone, nullptr);

    const Engine::Core::Clock::State clock = Engine::Core::Clock::Data();
    Engine::Core::Clock::Data().thisStepSeconds = 1.0f / 60.0f;
    // Entry 0 plays once (to 0.5 s), entry 1 twice (to 1.5 s), entry 2 three times (to 3 s), then entry 0.
    const struct {
        int step;
        std::uint8_t entry;
    } expected[] = {{15, 0}, {60, 1}, {120, 2}, {195, 0}};
    int step = 0;
    std::vector<float> boneY;
    for (const auto& at : expected) {
        while (step < at.step) {
            ++step;
            StepSuperWorld(static_cast<float>(step) / 60.0f);
        }
        EXPECT_EQ(play.currentEntry, at.entry) << "after " << at.step << " steps";
        boneY.push_back(bone->worldTransform.matrix.m[3][1]);
    }
    Engine::Core::Clock::Data() = clock;
    // Each entry places the bone at its own height along y: 0, 1 and 2.
    EXPECT_NEAR(boneY[0], boneY[3], 1e-4f);
    EXPECT_NEAR(boneY[1] - boneY[0], 1.0f, 1e-3f);
    EXPECT_NEAR(boneY[2] - boneY[0], 2.0f, 1e-3f);
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The value-animated object's channel set loads into its animation values record, whose channel states
// the load's AI reset makes; the world update turns the object by it, half way after half a second and a
// quarter turn, held, after its first second.
TEST_F(DemoWorldThreaded, TheValueAnimatedObjectIsTurnedByItsOwnChannelSet) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* object = InSuper(kt::DemoValueKey);
    ASSERT_NE(object, nullptr);
    Engine::Animation::TrackState* values = object->animationValues;
    ASSERT_NE(values, nullptr);
    ASSERT_NE(values->set, nullptr) << "the channel set loads";
    ASSERT_EQ(values->channelStates.size(), 1u);
    EXPECT_EQ(object->animation.trackState, nullptr) << "no single animation";
    EXPECT_TRUE(World::ListHolds(World::Session().superWorld->modelList, object));

    const Engine::Core::Clock::State clock = Engine::Core::Clock::Data();
    Engine::Core::Clock::Data().thisStepSeconds = Engine::Core::Clock::Data().gameFrameDelta = 1.0f / 60.0f;
    const struct {
        int step;
        float cosine, sine;
    } expected[] = {{30, std::sqrt(0.5f), std::sqrt(0.5f)}, {90, 0.0f, 1.0f}, {150, 0.0f, 1.0f}};
    int step = 0;
    for (const auto& at : expected) {
        while (step < at.step) {
            ++step;
            StepSuperWorld(static_cast<float>(step) / 60.0f);
        }
        const auto& m = object->worldTransform.matrix.m;
        EXPECT_NEAR(m[0][0], at.cosine, 1e-4f) << "after " << at.step << " steps";
        EXPECT_NEAR(m[0][1], at.sine, 1e-4f) << "after " << at.step << " steps";
        EXPECT_NEAR(m[2][2], 1.0f, 1e-4f) << "the turn is about the vertical axis";
        EXPECT_NEAR(m[3][0], kt::DemoValueX, 1e-4f) << "the object stays in its place";
    }
    Engine::Core::Clock::Data() = clock;
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The post-FX volumes register with the super world and name the portal between them; with the camera on
// the portal's plane, looking across it, the render-node pass sets the screen effects' brightness to the
// half-and-half blend of the two volumes, and the boundary fires once the camera crosses it from its
// negative side and moves the colour diffusion.
TEST_F(DemoWorldThreaded, TheCameraZonesBlendAtThePortalAndTheBoundaryFires) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::WorldContainer* world = World::Session().superWorld;
    vur::ziz::GameObject* lower = InSuper(kt::DemoLowerVolumeKey);
    vur::ziz::GameObject* upper = InSuper(kt::DemoUpperVolumeKey);
    vur::ziz::GameObject* portal = InSuper(kt::DemoPortalKey);
    vur::ziz::GameObject* boundary = InSuper(kt::DemoBoundaryKey);
    ASSERT_TRUE(lower && upper && portal && boundary);
    ASSERT_EQ(World::Session().viewWorld, world);
    for (vur::ziz::GameObject* owner : {lower, upper}) {
        EXPECT_TRUE(World::ListHolds(world->postFxVolumes, owner));
        EXPECT_EQ(owner->bytes.cameraZone, 1);
        const C::PostFxVolume* volume = C::FindPostFxVolume(owner);
        ASSERT_NE(volume, nullptr);
        ASSERT_EQ(volume->portalCount, 1u);
        EXPECT_EQ(volume->portals[0], portal);
    }
    const C::PostFxBoundary* record = C::FindPostFxBoundary(boundary);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->first.scaleByViewAngle, 1);
    EXPECT_EQ(record->first.effect.enabled, 1);
    EXPECT_EQ(record->first.effect.colour[2], 6);
    EXPECT_FLOAT_EQ(record->extraTime, 0.5f);

    kt::ZoneEffectsScope effects;
    const Engine::Math::Matrix4 savedMatrix = world->view.viewMatrix;
    vur::ziz::GameObject* savedCamera = world->view.cameraObject;
    world->view.cameraObject = nullptr;
    auto look = [&](float x) {
        world->view.viewMatrix = Engine::Math::Matrix4::Identity();
        world->view.viewMatrix.m[1][1] = 0.0f;
        world->view.viewMatrix.m[1][2] = -1.0f; // the camera looks along +Z
        world->view.viewMatrix.m[3][0] = x;
        world->view.viewMatrix.m[3][1] = kt::DemoCameraZoneY;
        std::pmr::unsynchronized_pool_resource scratch;
        Engine::Core::RenderManagerPass pass(&scratch);
        pass.frameDelta = 1.0f / 60.0f;
        pass.worlds.Add(World::Containers::TokenOf(world), World::Containers::SharedFromPointer(world));
        vur::ziz::RenderManagerNode::UpdateWorlds(pass, false);
    };
    // Inside the lower volume its brightness applies; on the portal's plane both blend half and half.
    look(kt::DemoPortalX - 5.0f);
    EXPECT_FLOAT_EQ(Engine::FX::ScreenEffects::GetParameter(8, 0), 0.25f);
    look(kt::DemoPortalX);
    EXPECT_NEAR(Engine::FX::ScreenEffects::GetParameter(8, 0), 0.5f, 1e-4f);

    // The boundary's first range drives the colour diffusion toward its second step 3 once it fires.
    for (float x : {kt::DemoBoundaryX - 5.0f, kt::DemoBoundaryX - 0.5f, kt::DemoBoundaryX + 0.5f})
        look(x);
    EXPECT_TRUE(record->firstFired);
    EXPECT_EQ(Engine::FX::ScreenEffects::CurrentState().diffusion.secondStep, 128);
    look(kt::DemoBoundaryX + 0.5f);
    EXPECT_LT(Engine::FX::ScreenEffects::CurrentState().diffusion.secondStep, 128);
    world->view.viewMatrix = savedMatrix;
    world->view.cameraObject = savedCamera;

    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The wave sheet's deformer and the bearer's trail load with the world; the per-world effects pass
// advances the wave and samples the swinging bearer's bones, whose ribbons the draw can then build.
TEST_F(DemoWorldThreaded, TheWaveSheetAndTheTrailBearerStepWithTheEffectsPass) {
    namespace W = Engine::FX::WaveDeformation;
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* sheet = InSuper(kt::DemoWaveSheetKey);
    vur::ziz::GameObject* bearer = InSuper(kt::DemoTrailBearerKey);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(bearer, nullptr);
    ASSERT_TRUE(W::HasDeformer(sheet));
    const W::Deformer& wave = *C::PayloadAs<W::Deformer>(*sheet->modifiers.at(0));
    EXPECT_EQ(wave.axisMode, 1u);
    EXPECT_EQ(wave.weightMode, 1u);
    EXPECT_EQ(sheet->VisualKind(), 2u) << "the sheet shows its mesh";
    ASSERT_TRUE(C::HasTrail(bearer));
    ASSERT_EQ(bearer->modifiers.size(), 3u);
    const C::Trail& trail = *C::PayloadAs<C::Trail>(*bearer->modifiers[1]);
    // Its part trail (kind 46): 16 points half a unit above it, stepped with the object's effects.
    const vur::ziz::PartTrail* part = vur::ziz::RenderManagerNode::PartTrailOf(bearer->modifiers[2]);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->capacity, 16u);
    EXPECT_EQ(part->attachPoint.z, 0.5f);
    EXPECT_EQ(bearer->partTrails, 1);
    EXPECT_TRUE(vur::ziz::RenderManagerNode::ObjectHasTrails(bearer));
    EXPECT_EQ(trail.bones.size(), 2u);
    EXPECT_EQ(trail.owner, bearer);
    ASSERT_EQ(bearer->childTransformCount, 2u);

    vur::ziz::WorldContainer* world = World::Session().superWorld;
    {
        const kt::MainLoopGuard loop{true}; // part trails step while the main loop runs
        for (int i = 1; i <= 30; ++i) {
            const float t = static_cast<float>(i) / 60.0f;
            StepSuperWorld(t);
            World::EffectsStepContext effects(1.0 / 60.0, t, 640, 480, false);
            World::RunObjectEffectsPass(effects, *world);
        }
    }
    EXPECT_NEAR(wave.phase, 15 * 0.2f, 1e-4f) << "fifteen ticks of 1/30 s";
    EXPECT_EQ(part->count, 16u) << "the first step emptied the ring and filled it with the tip";
    EXPECT_EQ(part->points.size(), 16u);
    EXPECT_EQ(part->reset, 0);
    ASSERT_TRUE(trail.valid);
    std::vector<C::TrailGeometry> items;
    const C::TrailView view{{0, 0, 1}};
    C::BuildTrailGeometry(trail, &view, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].positions.size(), 192u);
    for (float v : items[0].positions)
        ASSERT_TRUE(std::isfinite(v));
    // The ribbons are drawn at the bearer: each point, through its item's transform, lies within reach of
    // the bearer's place (its bones, the point offset and the widths), not at twice its offset.
    const Engine::Math::Vec3 place = bearer->worldTransform.matrix.Translation();
    for (const C::TrailGeometry& item : items)
        for (std::size_t p = 0; p + 2 < item.positions.size(); p += 3) {
            Engine::Math::Vec3 drawn;
            Engine::Math::Transform::TransformPoint(
                drawn, item.transform.matrix, item.transform.flags,
                {item.positions[p], item.positions[p + 1], item.positions[p + 2]});
            ASSERT_LT(Engine::Math::Length3(drawn - place), 3.0f) << p;
        }

    const auto* mesh = static_cast<const Engine::Resource::MeshRecord*>(sheet->visual->graphicTree);
    ExpectStoredGeometry(*mesh, 16, 54);
    std::vector<float> out(mesh->positions.size());
    ASSERT_TRUE(W::ApplyToMesh(sheet, mesh, mesh->positions.data(), 16, {}, out.data(), nullptr));
    EXPECT_NE(out, mesh->positions);
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The effect set's owner reads its kind-47 section into a controller whose emitter names the particle
// object; playing its timeline starts an emission there and fades the owner's material layer. The strand
// object keeps its kind-23 parameters.
TEST_F(DemoWorldThreaded, TheEffectSetPlaysItsTimelineOnTheLoadedObjects) {
    namespace ES = Engine::FX::EffectSets;
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* owner = InSuper(kt::DemoEffectSetOwnerKey);
    vur::ziz::GameObject* particles = InSuper(kt::DemoParticleObjectKey);
    vur::ziz::GameObject* strands = InSuper(kt::DemoStrandEffectKey);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(strands, nullptr);
    ASSERT_EQ(owner->modifiers.size(), 2u);
    EXPECT_EQ(owner->modifiers[0]->flags, C::ModifierActive);
    EXPECT_EQ(owner->modifiers[1]->kind, 30u);
    EXPECT_EQ(owner->modifiers[1]->resourceSlot, particles) << "the owner binds the particle object";
    auto* set = C::PayloadAs<ES::Controller>(*owner->modifiers[0]);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->timelines.size(), 1u);
    EXPECT_EQ(set->timelines[0].length, 22.0f);
    ASSERT_NE(set->emitters[0].SourceObject(), nullptr) << "the key bound to the loaded particle object";
    EXPECT_EQ(set->emitters[0].SourceObject(), particles);

    const auto* parameters = C::PayloadAs<C::GeneratedSurfaceController>(*strands->modifiers.at(0));
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->parameters[0], 1u) << "wandering";
    EXPECT_EQ(parameters->parameters[3], 5u) << "wander clock";
    EXPECT_EQ(parameters->parameters[4], 3u) << "strand count";
    EXPECT_EQ(parameters->shape[0], 2.0f);
    EXPECT_EQ(parameters->shape[1], 0.25f);
    EXPECT_TRUE(Engine::FX::ObjectHasShapeEffects(strands));
    const auto* strandMaterial =
        static_cast<const Engine::Render::Material*>(C::ModifierGraphicTree(*strands->modifiers.at(0)));
    ASSERT_TRUE(strandMaterial && strandMaterial->type == Engine::Resource::GraphicMaterial);
    EXPECT_EQ(strandMaterial->colour & 0xFFFFFFu, kt::DemoStrandColour);
    ASSERT_TRUE(strands->visual && strands->visual->graphicTree);
    EXPECT_EQ(strands->visual->graphicTree->type, Engine::Resource::GraphicMesh) << "the strands' prism";

    const auto runtime = Engine::FX::Particles::GetRuntime(particles);
    ASSERT_NE(runtime, nullptr);
    const std::size_t before = runtime->instances.size();
    Engine::FX::SetEffectTimelinesActive(owner, kt::DemoEffectTimelineId, true);
    for (int i = 0; i < 4; ++i)
        set->Update(owner, 0.25f, false);
    EXPECT_TRUE(set->IsTimelinePlaying(kt::DemoEffectTimelineId));
    EXPECT_EQ(runtime->instances.size(), before + 1) << "the emitter entry started an emission";
    for (int i = 0; i < 8; ++i)
        set->Update(owner, 0.25f, false);
    EXPECT_EQ(runtime->instances.size(), before) << "and stopped it after two seconds";
    const auto* material = static_cast<const Engine::Render::Material*>(owner->visual->materialTree);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->layers.at(0).alpha, kt::DemoEffectEndAlpha);
    Engine::FX::SetEffectTimelinesActive(owner, kt::DemoEffectTimelineId, false);
    EXPECT_FALSE(set->IsTimelinePlaying(kt::DemoEffectTimelineId));

    // The level fade read into its record; started, the effects pass raises its list children's alpha.
    vur::ziz::GameObject* fading = InSuper(kt::DemoPaletteFadeKey);
    ASSERT_NE(fading, nullptr);
    ASSERT_EQ(fading->modifiers.size(), 1u);
    auto* fx = C::PayloadAs<C::FxController>(*fading->modifiers[0]);
    ASSERT_TRUE(fx && fx->d);
    EXPECT_EQ(fx->d->id, kt::DemoPaletteFadeId);
    EXPECT_EQ(fx->d->mode, 1u);
    fx->d->state = Engine::FX::PaletteFade::StartRequested;
    {
        const kt::MainLoopGuard loop{true};
        for (int i = 0; i < 3; ++i)
            kt::RunEffectsPass({World::Session().superWorld});
    }
    EXPECT_EQ(fx->d->state, Engine::FX::PaletteFade::FadingIn);
    const auto* list = static_cast<const Engine::Resource::ListNode*>(fading->visual->materialTree);
    ASSERT_TRUE(list && list->type == Engine::Resource::GraphicList);
    const auto* child = static_cast<const Engine::Render::Material*>(list->children.at(0));
    EXPECT_GT(child->layers.at(0).alpha, 0) << "the level rose over three steps";
    EXPECT_TRUE(child->layers.at(0).layerFlags & 0x10);

    // The heat source's kind-28 visual reads as a 2-unit patch one unit above its object.
    vur::ziz::GameObject* heat = InSuper(kt::DemoHeatSourceKey);
    ASSERT_NE(heat, nullptr);
    ASSERT_EQ(heat->modifiers.size(), 1u);
    const auto visual = Engine::FX::ScreenEffects::HeatShimmerVisualOf(*heat->modifiers[0]);
    ASSERT_TRUE(visual.has_value());
    EXPECT_EQ(visual->width, kt::DemoHeatPatchWidth);
    EXPECT_EQ(visual->offset.z, 1.0f);

    // The square's kind-30 binding and kind-44 trigger: the pass lists the bound system, binds it to the
    // square and steps the trigger every step.
    vur::ziz::GameObject* bound = InSuper(kt::DemoBoundParticlesKey);
    vur::ziz::GameObject* square = InSuper(kt::DemoParticleSourceKey);
    ASSERT_NE(bound, nullptr);
    ASSERT_NE(square, nullptr);
    ASSERT_EQ(square->modifiers.size(), 2u);
    EXPECT_EQ(square->modifiers[0]->resourceSlot, bound);
    const auto* trigger = C::PayloadAs<C::ParticleSourceController>(*square->modifiers[1]);
    ASSERT_NE(trigger, nullptr);
    const float elapsed = trigger->elapsed;
    EXPECT_NEAR(elapsed, 3.0f / 60.0f, 1e-5f) << "stepped by the fade's three passes above";
    {
        const kt::MainLoopGuard loop{true};
        for (int i = 0; i < 6; ++i)
            kt::RunEffectsPass({World::Session().superWorld});
    }
    EXPECT_NEAR(trigger->elapsed, elapsed + 6.0f / 60.0f, 1e-5f);
    EXPECT_EQ(trigger->running[1], kt::DemoTriggerPeriod) << "re-bound after the load";
    EXPECT_EQ(trigger->fired, 1u) << "past the offset of 0.1 s";
    EXPECT_EQ(Engine::FX::Particles::GetRuntime(bound)->instances.size(), 2u) << "the trigger's instance";
    const auto& systems = World::Session().superWorld->particleSystems;
    ASSERT_EQ(systems.size(), 2u) << "the bound system and the effect set's particle object";
    EXPECT_TRUE(std::any_of(systems.begin(), systems.end(), [&](const auto& entry) {
        return entry.runtime.lock() == Engine::FX::Particles::GetRuntime(bound);
    }));
    const Engine::FX::Particles::Definition* boundDefinition = Engine::FX::Particles::DefinitionOf(bound);
    ASSERT_NE(boundDefinition, nullptr);
    EXPECT_TRUE(boundDefinition->Flag(Engine::FX::Particles::FlagByte::SourceBound));
    ASSERT_TRUE(boundDefinition->sourceHandle);
    EXPECT_EQ(boundDefinition->sourceHandle->object, square);

    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The camera above the scene, looking down (the world's view pass culls by it), in place of the sign the
// world script makes the camera; the super world.
vur::ziz::WorldContainer* LookDownOnTheSuperWorld() {
    vur::ziz::WorldContainer* world = World::Session().superWorld;
    for (vur::ziz::WorldContainer* w : {world, World::Session().currentWorld})
        if (w)
            w->view.cameraObject = nullptr;
    // Rows right, back, up and the eye: looking along -z (the negated second row) with +y up.
    Engine::Math::Matrix4& camera = world->view.viewMatrix;
    camera = Engine::Math::Matrix4::Identity();
    camera.m[0][0] = -1.0f;
    camera.m[1][1] = 0.0f;
    camera.m[1][2] = 1.0f;
    camera.m[2][1] = 1.0f;
    camera.m[2][2] = 0.0f;
    camera.m[3][2] = 60.0f;
    return world;
}

// The Direct3D 9 world frame draws the loaded objects through its per-object draw: the lit quad's two
// textured layers lit by the light beside it, the wave sheet from the wave deformer's positions, the
// lamp's halo measured with its occlusion queries and drawn, and the render-node owner's beam and fade in
// their node phases.
TEST_F(DemoWorldThreaded, TheDirect3D9FrameDrawsTheLitQuadTheWavedSheetTheLampsHaloAndTheNodes) {
    namespace W = Engine::FX::WaveDeformation;
    namespace DX9 = Engine::Render::DX9;
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* quad = InSuper(kt::DemoLitObjectKey);
    vur::ziz::GameObject* light = InSuper(kt::DemoLitLightKey);
    vur::ziz::GameObject* sheet = InSuper(kt::DemoWaveSheetKey);
    ASSERT_NE(quad, nullptr);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(sheet, nullptr);
    vur::ziz::WorldContainer* world = LookDownOnTheSuperWorld();
    // The effects pass steps value animators only while the main loop runs.
    const bool loopWasRunning = Engine::Core::App().mainLoopRunning;
    Engine::Core::App().mainLoopRunning = true;
    for (int i = 1; i <= 10; ++i) {
        const float t = static_cast<float>(i) / 60.0f;
        StepSuperWorld(t);
        World::EffectsStepContext effects(1.0 / 60.0, t, 640, 480, false);
        World::RunObjectEffectsPass(effects, *world);
    }
    Engine::Core::App().mainLoopRunning = loopWasRunning;
    const auto* sheetMesh = static_cast<const Engine::Resource::MeshRecord*>(sheet->visual->graphicTree);
    std::vector<float> waved(sheetMesh->positions.size());
    ASSERT_TRUE(W::ApplyToMesh(sheet, sheetMesh, sheetMesh->positions.data(), 16, {}, waved.data(), nullptr));
    ASSERT_NE(waved, sheetMesh->positions);

    vur::ziz::GameObject* lamp = InSuper(kt::DemoHaloLampKey);
    ASSERT_NE(lamp, nullptr);
    ASSERT_EQ(lamp->modifiers.size(), 1u);

    std::vector<DX9::ObjectDrawRecord> journal;
    std::size_t litDraws = 0;
    std::size_t haloQueries = 0;
    std::size_t haloSprites = 0;
    std::pair<std::string, std::string> nodeDraws;
    std::uint64_t rasterised = 0;
    std::uint64_t draws = 0;
    {
        kt::Dx9RendererOptions options;
        options.trace = true;
        kt::Dx9RendererFixture renderer(options);
        vur::render::PcRenderContext* context = renderer.Activate();
        ASSERT_NE(context, nullptr);
        vur::ziz::WorldContainer* const savedView = World::Session().viewWorld;
        World::Session().viewWorld = world;
        std::vector<DX9::ObjectDrawRecord>* const previous = DX9::SetObjectDrawJournal(&journal);
        renderer.Layer().Recorder().ClearTrace();
        const bool occlusionWas = Engine::Config::CurrentSettings().video.haloOcclusionEnabled;
        Engine::Config::CurrentSettings().video.haloOcclusionEnabled = true;
        DX9::SetLayeredGeometryObserver([&](vur::render::PcRenderContext*, const DX9::LayeredGeometryDraw& d) {
            haloSprites += d.material == lamp->modifiers[0]->resourceSlot ? 1 : 0;
        });
        std::vector<std::string> steps;
        vur::render::SetStepJournal(&steps);
        DX9::RenderWorldFrame(context);
        vur::render::SetStepJournal(nullptr);
        // The owner's beam is drawn in the Auto phase and its fade in the Explicit phase.
        const auto after = [&steps](const char* phase) {
            const auto at = std::find(steps.begin(), steps.end(), std::string(phase));
            return at != steps.end() && at + 1 != steps.end() ? *(at + 1) : std::string();
        };
        nodeDraws = {after("node phase 0"), after("node phase 1")};
        DX9::SetLayeredGeometryObserver({});
        Engine::Config::CurrentSettings().video.haloOcclusionEnabled = occlusionWas;
        DX9::SetObjectDrawJournal(previous);
        World::Session().viewWorld = savedView;
        litDraws = kt::Only(renderer.Layer().Trace(), {DX9::D3D9::Method::DrawPrimitiveUP}).size();
        rasterised = context->device->Counters().rasterised;
        draws = context->device->Counters().draws;
        haloQueries = kt::Only(renderer.Layer().Trace(), {DX9::D3D9::Method::CreateQuery}).size();
    }
    EXPECT_EQ(haloQueries, 12u) << "the lamp's and the player's halos are registered with six occlusion queries each";
    EXPECT_EQ(haloSprites, 3u) << "measured twice, then drawn";
    EXPECT_EQ(nodeDraws.first, "layered geometry") << "the beam node";
    EXPECT_EQ(nodeDraws.second, "node screen fill") << "the fade node";
    std::vector<const DX9::ObjectDrawRecord*> quadDraws, sheetDraws;
    for (const DX9::ObjectDrawRecord& record : journal) {
        if (record.object == quad)
            quadDraws.push_back(&record);
        if (record.object == sheet)
            sheetDraws.push_back(&record);
    }
    ASSERT_EQ(quadDraws.size(), 2u) << "one draw per textured layer";
    // The first layer drifts by the quad's value animator: its texture transform (u shifted by a quarter)
    // moved by the animator's two outputs; the second layer keeps its own.
    ASSERT_EQ(quad->modifiers.size(), 1u);
    const auto* drift = Engine::World::Components::PayloadAs<Engine::World::Components::ValueAnimator>(
        *quad->modifiers[0]);
    ASSERT_NE(drift, nullptr);
    EXPECT_EQ(drift->outputAValid, 1);
    EXPECT_NE(drift->outputA, 0.0f);
    ASSERT_TRUE(quadDraws[0]->uvMatrixHanded);
    EXPECT_FLOAT_EQ(quadDraws[0]->uvMatrix[4], 0.25f + drift->outputA);
    EXPECT_FLOAT_EQ(quadDraws[0]->uvMatrix[5], drift->outputB);
    EXPECT_FALSE(quadDraws[1]->uvMatrixHanded);
    EXPECT_EQ(quadDraws[0]->textureKey, kt::DemoLitLayerTextures[0]);
    EXPECT_EQ(quadDraws[1]->textureKey, kt::DemoLitLayerTextures[1]);
    EXPECT_GE(quadDraws[0]->lights, 1u) << "lit by the light beside it";
    ASSERT_FALSE(sheetDraws.empty());
    EXPECT_EQ(sheetDraws[0]->positions, waved);
    EXPECT_GE(litDraws, quadDraws.size() + sheetDraws.size());
    // The device runs the vertex and pixel programs: every draw but the shadow map's (an R16F target)
    // reaches pixels.
    EXPECT_GE(rasterised + 1, draws);
    EXPECT_GT(rasterised, 20u);

    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

} // namespace

namespace {

// The effect set's particle object, sized, timed and given its rate by the visual director, emits through
// its binding; the strand object draws its strands and the trail bearer its part trail. The Direct3D 9
// world frame draws the particle batch with the sheet's texture, the strands' queue entry and the trail's
// linked-geometry record with their materials.
TEST_F(DemoWorldThreaded, TheDirect3D9FrameDrawsTheParticleSpritesTheStrandsAndThePartTrail) {
    namespace DX9 = Engine::Render::DX9;
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* particles = InSuper(kt::DemoParticleObjectKey);
    vur::ziz::GameObject* strands = InSuper(kt::DemoStrandEffectKey);
    vur::ziz::GameObject* bearer = InSuper(kt::DemoTrailBearerKey);
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(strands, nullptr);
    ASSERT_NE(bearer, nullptr);
    vur::ziz::WorldContainer* world = LookDownOnTheSuperWorld();
    {
        const kt::MainLoopGuard loop{true};
        for (int i = 1; i <= 30; ++i) {
            const float t = static_cast<float>(i) / 60.0f;
            StepSuperWorld(t);
            World::EffectsStepContext effects(1.0 / 60.0, t, 640, 480, false);
            World::RunObjectEffectsPass(effects, *world);
            kt::RunEffectsPass({world});
        }
    }
    const Engine::FX::Particles::Definition* definition = Engine::FX::Particles::DefinitionOf(particles);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->baseRate, 20.0f) << "set by the director through native 8408";
    EXPECT_EQ(definition->shape.sizeMin, 0.4f);
    ASSERT_GT(kt::LiveParticles(*particles), 0u) << "the bound system emits";
    const vur::ziz::PartTrail* part = vur::ziz::RenderManagerNode::PartTrailOf(bearer->modifiers.at(2));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->count, 16u);

    // The world frame culls with its own camera: the two small objects are marked always in view, so they are
    // drawn whatever the test camera's frustum makes of them.
    strands->stateWord |= vur::ziz::StateBits::AlwaysInView;
    bearer->stateWord |= vur::ziz::StateBits::AlwaysInView;
    const void* strandMaterial = C::ModifierGraphicTree(*strands->modifiers.at(0));
    const void* trailMaterial = C::ModifierGraphicTree(*bearer->modifiers.at(2));
    std::vector<DX9::ParticleLayerRecord> layers;
    std::size_t strandDraws = 0, trailDraws = 0;
    std::vector<std::string> steps;
    {
        kt::Dx9RendererOptions options;
        options.trace = true;
        kt::Dx9RendererFixture renderer(options);
        vur::render::PcRenderContext* context = renderer.Activate();
        ASSERT_NE(context, nullptr);
        vur::ziz::WorldContainer* const savedView = World::Session().viewWorld;
        World::Session().viewWorld = world;
        std::vector<DX9::ParticleLayerRecord>* const previous = DX9::SetParticleLayerJournal(&layers);
        DX9::SetLayeredGeometryObserver([&](vur::render::PcRenderContext*, const DX9::LayeredGeometryDraw& d) {
            strandDraws += d.material == strandMaterial ? 1 : 0;
            trailDraws += d.material == trailMaterial ? 1 : 0;
        });
        vur::render::SetStepJournal(&steps);
        DX9::RenderWorldFrame(context);
        vur::render::SetStepJournal(nullptr);
        DX9::SetLayeredGeometryObserver({});
        DX9::SetParticleLayerJournal(previous);
        World::Session().viewWorld = savedView;
    }
    ASSERT_FALSE(layers.empty()) << "the particle batch";
    EXPECT_EQ(layers[0].textureKey, kt::DemoParticleSheetTexture) << "with the sheet's texture";
    EXPECT_TRUE(layers[0].textured) << "read by the world's texture pass";
    EXPECT_EQ(layers[0].indexCount, 6 * layers[0].vertexCount / 4);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "particle sprites"), steps.end());
    EXPECT_EQ(strandDraws, 1u) << "the strands' queue entry (no caps)";
    EXPECT_EQ(trailDraws, 1u) << "the part trail's linked-geometry record";

    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

} // namespace

namespace {

std::uint64_t mediaWallTicks = 0;
std::uint64_t MediaWallTicks() {
    return mediaWallTicks;
}

// The render-node owner's script builds a media screen. Opened as the menus open one, the media tick
// highlights its item once the opening entry ends, and the item's action leaves its message in the
// owner's inbox.
TEST_F(DemoWorldThreaded, TheOwnersMediaScreenSendsItsMessageOnceOpen) {
    namespace M = Engine::AI::Media;
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* owner = InSuper(kt::DemoRenderNodeOwnerKey);
    ASSERT_NE(owner, nullptr);
    for (int step = 1; step <= 3; ++step)
        StepSuperWorld(static_cast<float>(step) / 60.0f);
    M::MediaManager& media = M::Manager();
    ASSERT_EQ(media.channels.size(), 1u);
    EXPECT_EQ(media.channels[0].owner, owner);
    std::int32_t open = -1;
    for (std::size_t a = 0; a < media.actions.size(); ++a)
        if (media.actions[a].inUse && media.actions[a].kind == M::OpenTarget)
            open = static_cast<std::int32_t>(a);
    ASSERT_GE(open, 0);
    ASSERT_NE(owner->resourceSlots.inbox, nullptr);
    const std::uint32_t before = owner->resourceSlots.inbox->count;

    mediaWallTicks = Engine::Core::Clock::StartTicks();
    Engine::Core::Clock::SetTickSourceForTesting(MediaWallTicks);
    M::TickClock();
    M::RunAction(open, -1);
    int ticks = 0;
    for (; ticks < 10 && media.channels[0].state != M::Active; ++ticks) {
        M::Tick();
        mediaWallTicks += 60'000'000; // 60 ms
    }
    // Started, running, over its 0.1 s at 120 ms, then active.
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(owner->resourceSlots.inbox->count, before);
    M::Tick();
    Engine::Core::Clock::SetTickSourceForTesting(nullptr);
    ASSERT_EQ(owner->resourceSlots.inbox->count, before + 1);
    EXPECT_EQ(owner->resourceSlots.inbox->slots[before].kind, kt::DemoScreenMessageKind);
}

TEST_F(DemoWorldThreaded, TheVisualDirectorWritesTheSignAndTheWorldScriptSetsTheView) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    for (int i = 0; i < 8; ++i)
        StepSuperWorld(1.0f / 60.0f);
    vur::ziz::GameObject* sign = InSuper(kt::DemoSignKey);
    ASSERT_NE(sign, nullptr);
    const vur::ziz::WorldContainer* world = World::Session().currentWorld;
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->view.cameraObject, sign);
    EXPECT_EQ(world->view.fov, kt::DemoFieldOfView);
    const Engine::World::TextVisual* text = Engine::World::TextVisual::Of(sign);
    ASSERT_NE(text, nullptr);
    const auto shown = [](const Engine::World::TextVisual::Line& line) {
        std::string s;
        for (const Engine::World::TextVisual::Glyph& g : line.glyphs)
            s += static_cast<char>(g.code & 0xFF);
        return s;
    };
    EXPECT_EQ(shown(text->lines[0]), kt::DemoSignText);
    EXPECT_EQ(shown(text->lines[1]), "2.718");
    ASSERT_GE(text->lines[0].glyphs.size(), 5u);
    EXPECT_EQ(text->lines[0].glyphs[3].colour, kt::DemoSignColour);
    EXPECT_NE(text->lines[0].glyphs[4].colour, kt::DemoSignColour);
    EXPECT_EQ(sign->QueryFlags(), 0x4u);
    // The sign's material shows the demo font: its layer's texture came with the world and carries the
    // glyph table ("K", the font's twelfth cell: column 1, row 1 of 12 x 16 texel cells in 128 x 64, its
    // left edge read half a texel in).
    const Engine::Resource::Textures::Texture* font =
        Engine::Text::FontTextureOf(Engine::Text::FontForPage(sign->visual->materialTree, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->key, kt::DemoSignFontTexture);
    EXPECT_FLOAT_EQ(font->font.glyphs['K'].left, 12.5f / 128.0f);
    EXPECT_FLOAT_EQ(font->font.glyphs['K'].right, 24.0f / 128.0f);
}

// The second pack brings the sign again, which stays when the first pack's sign goes with its world: the
// trigger writes its first line and colours the same range on its first step, and its material shows its
// own copy of the demo font.
TEST_F(DemoWorldThreaded, TheStreamedSignStaysWithItsTextWhenTheFirstPacksSignGoes) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    EXPECT_NE(InSuper(kt::DemoSignKey), nullptr);
    EXPECT_EQ(InSuper(kt::DemoStayingSignKey), nullptr) << "not before the wait";
    for (int i = 0; i <= kt::DemoWaitSteps + 2; ++i)
        Step();
    EXPECT_EQ(InSuper(kt::DemoSignKey), nullptr) << "the first pack's sign went with its world";
    vur::ziz::GameObject* sign = InSuper(kt::DemoStayingSignKey);
    ASSERT_NE(sign, nullptr);
    const Engine::World::TextVisual* text = Engine::World::TextVisual::Of(sign);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->lines[0].glyphs.empty()) << "before the trigger's first step";
    vur::ziz::GameObject* trigger = InSuper(kt::DemoDeckMusicTriggerKey);
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(trigger->aiInstance, nullptr);
    EXPECT_TRUE(Engine::AI::RunInstanceTracks(trigger->aiInstance));
    std::string shown;
    for (const Engine::World::TextVisual::Glyph& g : text->lines[0].glyphs)
        shown += static_cast<char>(g.code & 0xFF);
    EXPECT_EQ(shown, kt::DemoSignText);
    ASSERT_GE(text->lines[0].glyphs.size(), 5u);
    EXPECT_EQ(text->lines[0].glyphs[3].colour, kt::DemoSignColour);
    EXPECT_NE(text->lines[0].glyphs[4].colour, kt::DemoSignColour);
    const Engine::Resource::Textures::Texture* font =
        Engine::Text::FontTextureOf(Engine::Text::FontForPage(sign->visual->materialTree, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->key, kt::DemoStayingSignFontTexture);
    EXPECT_FLOAT_EQ(font->font.glyphs['K'].left, 12.5f / 128.0f);
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

} // namespace

namespace {

// The drawn scene of the first pack, built into a scene frame: the floor, the box, the panel (sorted)
// and the player are drawn; the lamp lights the box; the fog volume around the camera fogs the items.
TEST_F(DemoWorldThreaded, TheDrawnSceneLoadsAndTheSceneBuildDrawsItLitAndFogged) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* box = InSuper(kt::DemoSceneBoxKey);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->visual, nullptr);
    ASSERT_NE(box->visual->graphicTree, nullptr);
    ASSERT_NE(box->visual->materialTree, nullptr);
    ASSERT_NE(InSuper(kt::DemoScenePlayerKey), nullptr);
    EXPECT_NE(InSuper(kt::DemoScenePlayerKey)->shadowModifier, nullptr);
    const kt::ScreenEffectsScope effects(kt::DemoGame);
    const Engine::Render::FogState savedFog = Engine::Render::Fog();
    const bool sortWasEnabled = Engine::Render::SortedDraws().enabled;
    Engine::Render::SortedDraws().enabled = true;
    // Medium shadows, with the scene's player as the designated player.
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    const std::int32_t qualityWas = video.shadowQuality;
    const std::uint32_t playerWas = Engine::AI::Designated.slot[0];
    video.shadowQuality = 1;
    Engine::AI::Designated.slot[0] = World::Objects::TokenOf(InSuper(kt::DemoScenePlayerKey));
    Engine::Render::SceneFrame frame;
    frame.width = 320;
    frame.height = 240;
    Engine::Render::BuildSceneFrame(World::Session().superWorld, frame);
    Engine::AI::Designated.slot[0] = playerWas;
    video.shadowQuality = qualityWas;
    Engine::Render::SortedDraws().enabled = sortWasEnabled;
    EXPECT_EQ(Engine::Render::FindSceneFrameFault(frame), nullptr);
    // Floor, box and player opaque; the glass panel drawn depth-sorted in the main list.
    std::size_t fogged = 0;
    for (const Engine::Render::DrawItem& item : frame.opaqueItems)
        fogged += item.fog.enabled;
    EXPECT_GE(frame.opaqueItems.size(), 3u);
    EXPECT_GE(frame.items.size(), 1u);
    EXPECT_EQ(fogged, frame.opaqueItems.size());
    // The box's light set holds the lamp.
    bool lampLit = false;
    for (const Engine::Render::DrawItem& item : frame.opaqueItems)
        if (item.lightSet != Engine::Render::NoScenePosition && frame.lightSets[item.lightSet].lightCount == 1)
            lampLit = true;
    EXPECT_TRUE(lampLit);
    // The player's halo, with its occlusion test: its record and its two quads.
    ASSERT_EQ(frame.halos.size(), 1u);
    EXPECT_EQ(frame.halos[0].ownerToken, World::Objects::TokenOf(InSuper(kt::DemoScenePlayerKey)));
    EXPECT_EQ(frame.haloItems.size(), Engine::Config::CurrentSettings().video.haloOcclusionEnabled ? 2u : 1u);
    // The player's shadow: the box with the shadow controller casts it (the demo is of the second game,
    // which has neither shadow maps nor projected object shadows).
    EXPECT_EQ(frame.playerShadowSize, 512u);
    EXPECT_FALSE(frame.shadowCasters.empty());
    EXPECT_TRUE(frame.shadowMaps.maps.empty());
    EXPECT_TRUE(frame.objectShadows.projectorIds.empty());
    Engine::Render::Scene::FrameScratch::Recycle();
    Engine::Render::SceneGeometries().Clear();
    Engine::Render::Fog() = savedFog;
}

// Frames of 1/60 s (the step, then 800 mixed frames) until the demo's tone has sounded a quarter of a second
// (600 frames at most: its bank may still be loading on a loaded machine), then a quarter of a second more,
// heard.
std::vector<float> HearTone(kt::PlaybackKit& services, const std::function<void(int)>& step) {
    const auto sounding = [] {
        for (const Engine::Audio::Session::PlayingSound& voice : Engine::Audio::Session::ListVoicePositions())
            if (voice.soundId == kt::DemoToneEventId && voice.position >= 0.25)
                return true;
        return false;
    };
    int frame = 0;
    for (; frame < 600 && !sounding(); ++frame) {
        step(frame);
        services.Render(800);
    }
    std::vector<float> heard;
    for (const int end = frame + 15; frame < end; ++frame) {
        step(frame);
        const std::vector<float> part = services.Render(800);
        heard.insert(heard.end(), part.begin(), part.end());
    }
    return heard;
}

// The demo folder's sound and the program's audio session over it, on the services' loopback output; the
// session and the game sound go at the end.
struct DemoGameSound {
    std::string error;
    bool Start(const std::filesystem::path& folder, kt::PlaybackKit& services) {
        kt::WriteDemoSound(folder);
        if (!services.Started()) {
            error = services.Error();
            return false;
        }
        return Engine::Audio::Session::Initialize(error) && Engine::Audio::Session::CreateCategoryVolumes() &&
               Engine::Audio::Session::CreateGameSoundTables();
    }
    ~DemoGameSound() {
        Engine::Audio::Session::ReleaseGameSound();
        Engine::Audio::Session::Destroy();
    }
};


// The player of the drawn scene casts its shadow in the Direct3D 9 frame: the lit draw of its mesh is
// recorded in pool B for the player's maps and drawn into the map of the light chosen above it; with its
// model marked as a receiver (and its material's receiver bit) the same draw is made by the receive pass.
TEST_F(DemoWorldThreaded, TheDirect3D9FrameDrawsThePlayersShadowMap) {
    namespace DX9 = Engine::Render::DX9;
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* player = InSuper(kt::DemoScenePlayerKey);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->visual, nullptr);
    vur::ziz::WorldContainer* world = LookDownOnTheSuperWorld();
    StepSuperWorld(1.0f / 60.0f);
    const std::uint32_t savedPlayer = Engine::AI::Designated.slot[0];
    Engine::AI::Designated.slot[0] = World::Objects::TokenOf(player);
    std::size_t playerRecords = 0;
    std::size_t whiteClears = 0;
    std::size_t mapDraws = 0;
    std::uint32_t lights = 0;
    bool received = false;
    {
        kt::Dx9RendererFixture renderer(kt::TracedRendererOptions());
        // The fixture starts from the program's defaults; the renderer starts for the demo's game.
        Engine::Core::App().gameIndex = kt::DemoGame;
        vur::render::PcRenderContext* context = renderer.Activate();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(context->shadowMaps.size, 0u);
        vur::ziz::WorldContainer* const savedView = World::Session().viewWorld;
        World::Session().viewWorld = world;
        const auto frame = [&] {
            renderer.Layer().Recorder().ClearTrace();
            DX9::RenderWorldFrame(context);
        };
        frame();
        const DX9::DrawRecordPool& pool = context->poolB;
        for (std::uint64_t i = 0; i < pool.inUse; ++i)
            if (pool.records[i]->currentObject == player && pool.records[i]->object == player)
                ++playerRecords;
        const auto trace = renderer.Layer().Trace();
        const kt::ExpectedCall white =
            kt::Call(DX9::D3D9::Method::Clear, 0, 0, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        for (const auto& clear : kt::Only(trace, {DX9::D3D9::Method::Clear}))
            whiteClears += kt::Matches(clear, white);
        // The draws after the first map's clear are the maps' own.
        bool inMaps = false;
        for (const auto& call : kt::Only(trace, {DX9::D3D9::Method::Clear, DX9::D3D9::Method::DrawPrimitiveUP,
                                                 DX9::D3D9::Method::DrawIndexedPrimitive})) {
            inMaps = inMaps || kt::Matches(call, white);
            mapDraws += inMaps && !kt::Matches(call, white);
        }
        lights = context->shadowMaps.count;
        // The player as a receiver of the maps: its model's flag and its material's receiver bit.
        const std::uint32_t savedVisualFlags = player->visual->visualFlags;
        auto* material = dynamic_cast<Engine::Render::Material*>(player->visual->materialTree);
        const std::uint32_t savedMaterialFlags = material ? material->materialFlags : 0;
        player->visual->visualFlags |= Engine::Render::ReceivesProjectedShadowMaps;
        if (material)
            material->materialFlags |= 0x80;
        frame();
        received = kt::ContainsInOrder(renderer.Layer().Trace(),
                                       {kt::Call(DX9::D3D9::Method::SetTextureStageState, 1u,
                                                 D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED)});
        player->visual->visualFlags = savedVisualFlags;
        if (material)
            material->materialFlags = savedMaterialFlags;
        World::Session().viewWorld = savedView;
        context->poolB.Recycle();
    }
    Engine::AI::Designated.slot[0] = savedPlayer;
    ASSERT_EQ(playerRecords, 1u) << "the player's box is kept for the maps";
    EXPECT_GE(lights, 1u);
    EXPECT_EQ(whiteClears, lights) << "each chosen light's map cleared before its casters are drawn";
    EXPECT_GE(mapDraws, 1u) << "the player's record drawn into the map";
    EXPECT_TRUE(received) << "the player's draw made by the receive pass";

    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The demo's water is translucent and carries a surface: the Direct3D 9 frame leaves it out of the main
// pass and hands it to the water pass late in the frame, which masks and draws its patches.
TEST_F(DemoWorldThreaded, TheDirect3D9FrameDrawsTheWaterThroughTheWaterPass) {
    namespace DX9 = Engine::Render::DX9;
    namespace Water = Engine::FX::Water;
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* water = InSuper(kt::DemoWaterKey);
    ASSERT_NE(water, nullptr);
    // Straight above the water's middle, looking down (the renderer looks along the camera's second row,
    // negated).
    vur::ziz::WorldContainer* world = LookDownOnTheSuperWorld();
    Engine::Math::Matrix4& camera = world->view.viewMatrix;
    camera = Engine::Math::Matrix4::Identity();
    camera.m[1][1] = 0.0f;
    camera.m[1][2] = 1.0f;
    camera.m[2][1] = -1.0f;
    camera.m[2][2] = 0.0f;
    camera.m[3][0] = 8.0f;
    camera.m[3][1] = -16.0f;
    camera.m[3][2] = 60.0f;
    Engine::Core::WaterPass pass;
    pass.stepSeconds = 1.0 / 60.0;
    pass.worlds.Add(World::Containers::TokenOf(world), World::Containers::SharedFromPointer(world));
    Water::UpdatePass(pass);
    ASSERT_NE(Water::FindSurface(*water), nullptr);
    StepSuperWorld(1.0f / 60.0f);
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    const bool effectsWere = video.waterEffectsEnabled;
    std::vector<std::string> steps;
    std::size_t waterEntries = 0;
    std::size_t queuedWater = 0;
    {
        kt::Dx9RendererFixture renderer(kt::TracedRendererOptions());
        Engine::Core::App().gameIndex = kt::DemoGame;
        vur::render::PcRenderContext* context = renderer.Activate();
        ASSERT_NE(context, nullptr);
        video.waterEffectsEnabled = true;
        vur::ziz::WorldContainer* const savedView = World::Session().viewWorld;
        World::Session().viewWorld = world;
        vur::render::SetStepJournal(&steps);
        DX9::RenderWorldFrame(context);
        vur::render::SetStepJournal(nullptr);
        const DX9::FrameQueues& queues = DX9::WorldFrameQueues();
        for (const DX9::ModifierObjectQueueEntry& entry : queues.modifierObjects)
            queuedWater += entry.object == water;
        for (const DX9::WaterDrawEntry& entry : queues.water)
            waterEntries += entry.source && entry.source->object == water;
        DX9::WorldFrameQueues().BeginFrame();
        World::Session().viewWorld = savedView;
        video.waterEffectsEnabled = effectsWere;
    }
    EXPECT_EQ(queuedWater, 1u) << "the water is handed to the late passes once";
    EXPECT_GE(waterEntries, 1u) << "its patches reach the water pass";
    const auto at = [&steps](const char* step) { return std::find(steps.begin(), steps.end(), std::string(step)); };
    ASSERT_NE(at("water"), steps.end());
    EXPECT_LT(at("modifiers"), at("water"));
    EXPECT_LT(at("water"), at("screen effects"));

    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The program's audio session over the demo folder's sound: the directly loaded pack and the streamed one
// load their bank sets as they arrive, without a warning, and the demo's tone then sounds.
TEST_F(DemoWorldThreaded, ThePacksLoadTheirBankSetsAndTheDemoToneSounds) {
    namespace Audio = Engine::Audio;
    kt::PlaybackKit services;
    DemoGameSound guard;
    ASSERT_TRUE(guard.Start(folder.Path(), services)) << guard.error;
    const auto state = [](std::uint32_t pack) {
        char name[16];
        std::snprintf(name, sizeof name, "0x%08x", pack);
        const std::vector<std::string> names = Audio::Session::BankSetNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return Audio::Session::BankSetStateAt(static_cast<std::int32_t>(i + 1));
        return 0u;
    };

    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    EXPECT_EQ(state(kt::DemoFirstPackKey), 3u) << "the direct pack waits for its set";
    for (int i = 0; i <= kt::DemoWaitSteps; ++i)
        Step();
    ASSERT_NE(InSuper(kt::DemoDeckMusicTriggerKey), nullptr) << "the streamed pack arrived";
    // The stream reader loads the second pack's set on its own thread: wait for it (five seconds at most).
    kt::WaitUntil([] {
        Audio::Session::RebindBanks();
        return !Audio::Session::IsBankSetLoading();
    });
    EXPECT_EQ(state(kt::DemoSecondPackKey), 3u);
    EXPECT_EQ(state(kt::DemoFirstPackKey), 1u) << "the previous content set goes";

    const std::int32_t id = Audio::Session::PlayEventAt(nullptr, 2, kt::DemoToneEventId, false);
    ASSERT_GE(id, 1);
    const std::vector<float> left = kt::ChannelOf(
        HearTone(services, [](int) { Audio::Session::UpdateRequests(1.0 / 60.0); }), kt::LeftChannel);
    // Heard: on a loaded machine the playback thread may miss a period or two, so the level is not the
    // tone's full one.
    EXPECT_GT(kt::ToneAmplitude(left, 48000.0, 440.0), 0.1);
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

// The sound-list volume around the listener's start: the per-world update finds the listener inside and
// plays its first list, the tone on its sound slot, and the game step's sound work keeps it sounding.
TEST_F(DemoWorldThreaded, TheSoundVolumeAroundTheListenerPlaysTheDemoTone) {
    namespace Audio = Engine::Audio;
    kt::PlaybackKit services;
    DemoGameSound guard;
    ASSERT_TRUE(guard.Start(folder.Path(), services)) << guard.error;

    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* volume = InSuper(kt::DemoSoundVolumeKey);
    ASSERT_NE(volume, nullptr);
    const C::Modifier* list = nullptr;
    for (const C::Modifier* m : volume->modifiers)
        if (m && m->kind == 15)
            list = m;
    ASSERT_NE(list, nullptr);
    const auto* payload = C::PayloadAs<C::SpatialSoundController>(*list);
    ASSERT_NE(payload, nullptr);
    ASSERT_EQ(payload->firstIds, std::vector<std::uint32_t>{kt::DemoToneEventId}) << "known to the session";
    EXPECT_EQ(payload->mode & World::SoundVolumes::Inside, 0u);

    const std::vector<float> heard = HearTone(services, [this](int frame) {
        StepSuperWorld(static_cast<float>(frame) / 60.0f);
        // The game step's sound work, in its order. The update steps the requests by the steady clock's
        // time since the previous update: that update is put one step back.
        Audio::Session::StepGameSound(1.0f / 60.0f);
        Audio::Session::StepVoiceLines();
        Audio::SessionDetail::Global()->lastUpdate -= 16'666'667;
        Audio::Session::Update();
    });
    EXPECT_NE(payload->mode & World::SoundVolumes::Inside, 0u) << "the listener is inside";
    const Audio::Session::SoundChannel& effects = Audio::Session::GameSoundState::Current()->channels[1];
    ASSERT_EQ(effects.entries.size(), 1u) << "slot 21 plays on the effects channel";
    EXPECT_EQ(effects.entries[0].sound, static_cast<std::int32_t>(kt::DemoToneEventId));
    EXPECT_GT(kt::ToneAmplitude(kt::ChannelOf(heard, kt::LeftChannel), 48000.0, 440.0), 0.1) << "heard (the level allows for a missed period under load)";
    Engine::Log::Close();
    const std::string log = kt::ReadLog();
    EXPECT_EQ(log.find("[error"), std::string::npos) << log;
}

} // namespace
