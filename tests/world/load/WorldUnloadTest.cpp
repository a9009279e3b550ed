// The world teardown: its steps in their fixed order, the streamer stopped first, every object, world
// and slot gone, and what objects share released once.
#include "ai/LoaderFixture.h"
#include "collision/shapes/ShapeSet.h"
#include "render/SceneGeometryCache.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/resources/MeshCache.h"
#include "render/dx9/shadows/ObjectShadowState.h"
#include "support/WorldBuilder.h"
#include "support/WorldSessionScope.h"
#include "world/containers/Containers.h"
#include "world/containers/CurrentWorld.h"
#include "world/containers/WorldSession.h"
#include "world/load/LoadJournalRecorder.h"
#include "world/objects/ObjectRegistry.h"
#include "world/packs/PackState.h"
#include "world/streaming/Streaming.h"
#include "world/view/WorldView.h"

#include <optional>
#include <string>
#include <vector>

namespace {

namespace World = Engine::World;
namespace AI = Engine::AI;
using Karnwick::Testing::LoadJournalRecorder;
using Karnwick::Testing::ObjectBuilder;
using Karnwick::Testing::ScriptResources;
using Karnwick::Testing::VariableSetWriter;

// Journal entries expected for taking down one world container, compared as exact text. They are
// kept apart from the other steps because they are expected only when there is a super world to
// dismantle.
const std::vector<std::string> ContainerSteps{"container: debug tools forget",
                                              "container: render-manager nodes",
                                              "container: objects",
                                              "container: lists",
                                              "container: navigation",
                                              "container: broad phase",
                                              "container: streaming zones",
                                              "container: dismantle"};

// Builds the expected journal: 4 opening steps, the 8 container steps if superWorld is true, then
// 18 closing ones, so 30 entries with a super world and 22 without. "deferred visuals" stands in
// it twice, before the object animation and again after the object registry. The test compares the
// whole sequence, so leaving out either run would fail it.
std::vector<std::string> TeardownSteps(bool superWorld) {
    std::vector<std::string> steps{"directly loaded worlds", "stop streamer", "renderer front end",
                                   "super world"};
    if (superWorld)
        steps.insert(steps.end(), ContainerSteps.begin(), ContainerSteps.end());
    for (const char* step :
         {"effects", "rooms and portals", "object effects", "deferred visuals", "object animation",
          "object sounds and zones", "object scripts", "object resources", "loader records",
          "object registry", "deferred visuals", "materials", "textures", "forget containers",
          "container registry", "navigation", "screen effects", "session slots"})
        steps.emplace_back(step);
    return steps;
}

// Opens a loader over two script resources, 0x100 and 0x110, that both refer to 0x200, so a test
// can get two AI instances with one model.
class WorldUnloadTest : public Karnwick::Testing::LoaderTest {
protected:
    // The base fixture comes first and the session scope last, because the scope is given the
    // loader's raw pointer and needs the loader in place.
    void SetUp() override {
        LoaderTest::SetUp();
        ScriptResources r;
        r.Resource(0x100, 0x200)
            .Resource(0x110, 0x200)
            .Items(0x200, {{0x300, ".ofc"}, {0x400, ".ova"}})
            .Code(0x300, "var int 0\n op inc", 0xA1)
            .Variables(0x400, VariableSetWriter().Int(0x51, 5).Track(2, 0x300));
        Open(r);
        session.emplace(loader.get());
    }
    // Undoes SetUp in reverse: the scope has to end before the base class takes its own things
    // down.
    void TearDown() override {
        session.reset();
        LoaderTest::TearDown();
    }

    std::optional<Karnwick::Testing::WorldSessionScope> session;
};

// Entries are put by hand into registries and pointers that a bare load may leave empty, since
// finding an empty list after the unload would otherwise prove nothing.
TEST_F(WorldUnloadTest, TheTeardownRunsItsStepsInOrderAndLeavesNothing) {
    // This load has to leave a super world: s.superWorld is dereferenced below without a check,
    // and the container steps expected later depend on it.
    World::LoadWorld(0xFFFFFFFFu);
    World::SessionState& s = World::Session();
    vur::ziz::WorldContainer& world = *s.superWorld;
    // Tokens are kept instead of pointers because the unload destroys the objects. A token can
    // still be looked up afterwards, while a stale pointer could not be used.
    std::vector<std::uint32_t> tokens;
    for (std::uint32_t flags : {0x2000u | 0x20u, 0x4u, 0x0u})
        tokens.push_back(World::Objects::TokenOf(
            &ObjectBuilder(world, *World::Objects::AllocateWithFlags(flags)).Enter().Get()));
    tokens.push_back(World::Objects::TokenOf(World::Objects::AllocateWithFlags(0))); // in no world
    s.currentWorld = s.viewWorld = &world;
    World::DirectlyLoadedWorlds() = {0x11, 0x12};
    World::RegisterSessionSlot(nullptr);
    // Shape-set records no object gives back (a use count that never reached zero).
    Engine::Collision::ShapeSetResources::All().push_back(
        std::make_unique<Engine::Collision::ShapeSetResource>());
    Engine::Collision::ShapeSets::All().push_back(std::make_unique<Engine::Collision::ShapeSet>());
    World::TextureBinding().boundWorld = &world;
    World::TextureBinding().boundName = "SuperWorld 0";
    // Scene geometry converted for the world's meshes.
    auto mesh = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    Engine::Render::SceneGeometryKey key;
    key.mesh = mesh.get();
    // The cache is handed the shared pointer, while the key just carries the mesh's address. The
    // size check that follows makes sure that a size of 0 after the unload comes from clearing.
    Engine::Render::SceneGeometries().Acquire(mesh, key);
    ASSERT_EQ(Engine::Render::SceneGeometries().Size(), 1u);

    World::SetCurrentWorldKey(0x01000D51);
    {
        // The recorder has its own block so that it is gone before the second one is made below,
        // and the two runs are recorded apart.
        LoadJournalRecorder journal;
        World::UnloadCurrentWorld();
        EXPECT_EQ(journal.Steps(), TeardownSteps(true));
    }
    EXPECT_EQ(World::CurrentWorldKey(), 0u) << "no world is current";
    EXPECT_EQ(World::Streaming::CurrentStreamer(), nullptr) << "the streamer is stopped";
    for (std::uint32_t token : tokens)
        EXPECT_EQ(World::Objects::FromToken(token), nullptr);
    // A token that finds nothing would also fit an emptied slot that is still there; a count of 0
    // shows that the slots went too.
    EXPECT_EQ(World::Objects::SlotCount(), 0u);
    EXPECT_EQ(World::Containers::SlotCount(), 0u);
    EXPECT_TRUE(s.slots.empty());
    EXPECT_TRUE(World::DirectlyLoadedWorlds().empty());
    EXPECT_EQ(s.superWorld, nullptr);
    EXPECT_EQ(s.currentWorld, nullptr);
    EXPECT_EQ(s.viewWorld, nullptr);
    EXPECT_EQ(World::TextureBinding().boundWorld, nullptr) << "a later world at the same address binds anew";
    EXPECT_TRUE(World::TextureBinding().boundName.empty());
    EXPECT_TRUE(Engine::Collision::ShapeSetResources::All().empty())
        << "the loader records go with the world";
    EXPECT_TRUE(Engine::Collision::ShapeSets::All().empty());
    EXPECT_EQ(Engine::Render::SceneGeometries().Size(), 0u) << "the renderer step clears the geometry cache";
    // The 1 is this test's own pointer; a cache entry still holding the mesh would make it 2.
    EXPECT_EQ(mesh.use_count(), 1) << "and releases the meshes it held";

    // The main loop unloads before it loads, and the load unloads again: the second run finds nothing.
    LoadJournalRecorder again;
    World::UnloadCurrentWorld();
    // With superWorld null the 8 container steps drop out, and the other 22 are still journalled
    // although there is nothing left to release.
    EXPECT_EQ(again.Steps(), TeardownSteps(false));
}

// The renderer step empties the Direct3D 9 mesh cache, its counter and its order while the renderer
// object exists, and leaves it alone before.
TEST_F(WorldUnloadTest, TheRendererStepEmptiesTheDx9MeshCacheWhileTheRendererExists) {
    using Engine::Render::DX9::MeshCache;
    MeshCache& cache = MeshCache::Instance();
    auto mesh = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    // Fills the map, the order list and the build counter together, as the renderer step has to
    // reset all three. The entry shares ownership of the mesh, so the use count is 2 until the
    // entry goes.
    const auto cacheMesh = [&] {
        auto entry = std::make_unique<Engine::Render::DX9::OptimizedMeshEntry>();
        entry->source = mesh;
        cache.optimized.emplace(mesh.get(), std::move(entry));
        cache.optimizedOrder.push_back(mesh.get());
        cache.builds = 1;
    };
    cacheMesh();
    World::UnloadCurrentWorld();
    // The entry that survives here is the one the second unload has to remove; the cache is not
    // filled again in between.
    EXPECT_EQ(cache.optimized.size(), 1u) << "no renderer object yet";

    vur::render::PcRenderContext* renderer = vur::render::PcRenderContext::Create();
    World::LoadWorld(0xFFFFFFFFu);
    // The object shadows' lists and the player shadow maps' records belong to the world's objects too.
    Engine::Render::DX9::ObjectShadows::ModuleState& shadows = Engine::Render::DX9::ObjectShadows::State();
    shadows.receivers.emplace_back();
    shadows.casters.emplace_back();
    ASSERT_NE(renderer->poolB.Acquire(), nullptr);
    renderer->poolB.Append();
    World::UnloadCurrentWorld();
    EXPECT_TRUE(cache.optimized.empty());
    EXPECT_TRUE(cache.optimizedOrder.empty());
    EXPECT_EQ(cache.builds, 0u);
    EXPECT_EQ(mesh.use_count(), 1);
    EXPECT_TRUE(shadows.receivers.empty());
    EXPECT_TRUE(shadows.casters.empty());
    EXPECT_EQ(renderer->poolB.inUse, 0u);
    // Whether the cache is emptied depends on the renderer object, so one left behind would change
    // the outcome of a later unload in the same process.
    vur::render::PcRenderContext::Shutdown(renderer);
}

// The objects' instance and the world script share their model.
TEST_F(WorldUnloadTest, AnInstanceSharedByThreeObjectsAndTheWorldScriptAreReleasedOnce) {
    World::LoadWorld(0x100);
    ASSERT_NE(World::Session().worldScriptInstance, nullptr);
    AI::Instance* shared = AI::LoadWorldInstance(*loader, 0x110);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(shared->model, nullptr);
    for (int i = 0; i < 3; ++i)
        World::Objects::AllocateWithFlags(0)->aiInstance = shared;
    // Two instances, not four: the three objects hold the same pointer, and the world script has
    // its own.
    ASSERT_EQ(Count<AI::Instance>(), 2u);

    World::UnloadCurrentWorld();
    EXPECT_EQ(Count<AI::Instance>(), 0u);
    EXPECT_EQ(World::Session().worldScriptInstance, nullptr);
}

} // namespace

namespace {

// An object that runs the world's own instance does not make the teardown release it twice.
TEST_F(WorldUnloadTest, AnObjectRunningTheWorldScriptsInstanceReleasesItOnce) {
    World::LoadWorld(0x100);
    AI::Instance* world = World::Session().worldScriptInstance;
    ASSERT_NE(world, nullptr);
    // Now the session and an object hold the same pointer. Whichever step releases the instance
    // first, the other must not release it again.
    World::Objects::AllocateWithFlags(0)->aiInstance = world;
    World::UnloadCurrentWorld();
    EXPECT_EQ(Count<AI::Instance>(), 0u);
    EXPECT_EQ(World::Session().worldScriptInstance, nullptr);
}

} // namespace
