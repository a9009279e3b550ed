// Device-resident shadow meshes: which sources they accept, a failed entry not tried again, eviction once
// the source is gone, the bone limit of the device path, and the system-memory lists.
#include "render/InterpolationHistory.h"
#include "render/dx9/shadows/ObjectShadowState.h"
#include "resources/GraphicObjects.h"

#include "ObjectShadowScene.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::ObjectShadowScene;
using Geometry = vur::ziz::GaoMesh::OptimizedGeometry;
using Method = Engine::Render::DX9::D3D9::Method;

// Builds small geometries by hand and follows them from the source check through the cache of
// device meshes to the draw lists. MakeGeometry returns a consistent source, which a test then
// damages in one respect or passes on as it is. GetGpuMesh remembers the outcome for each source,
// failures included, and EvictMeshes later removes entries whose source is gone. The last tests
// cover draw lists: one built for the device with a bone palette, and one in system memory that
// has nothing to draw.
std::shared_ptr<Geometry> MakeGeometry(std::uint32_t layout, std::uint32_t stride, std::uint32_t vertices) {
    auto g = std::make_shared<Geometry>();
    g->vertexFormat = layout;
    g->stride = stride;
    g->vertexCount = vertices;
    // The byte count matches stride times vertices exactly, widened first to avoid 32-bit
    // overflow, so a case fails for its own defect and not for a short buffer.
    g->vertexBytes.assign(std::size_t{stride} * vertices, 0);
    g->indices = {0, 0, 0};
    return g;
}

TEST(Dx9ObjectShadowMeshesTest, OnlyConsistentSourcesBecomeDeviceMeshes) {
    struct Case {
        const char* name;
        std::uint32_t layout;
        std::uint32_t stride;
        std::uint32_t vertices;
        void (*edit)(Geometry&);
        bool accepted;
    };
    const auto none = [](Geometry&) {};
    // Limits are tried from both sides. 65536 vertices end at index 65535, the largest 16-bit
    // value, and one more is refused. Layouts 3 and 7 need a stride of 52. With 3 vertices, index
    // 2 is the last valid one and index 3 is refused.
    const Case cases[] = {
        {"plain", 0, 20, 3, none, true},
        {"65536 vertices", 2, 32, 65536, none, true},
        {"65537 vertices", 2, 32, 65537, none, false},
        {"no vertices", 2, 32, 0, none, false},
        {"skinned stride 51", 3, 51, 3, none, false},
        {"skinned stride 52", 7, 52, 3, none, true},
        {"stride short of the uv", 6, 31, 3, none, false},
        {"unknown layout", 5, 64, 3, none, false},
        {"bytes short", 0, 20, 3, [](Geometry& g) { g.vertexBytes.pop_back(); }, false},
        {"no indices", 0, 20, 3, [](Geometry& g) { g.indices.clear(); }, false},
        {"an index at the vertex count", 0, 20, 3, [](Geometry& g) { g.indices[1] = 3; }, false},
        {"the last vertex", 0, 20, 3, [](Geometry& g) { g.indices[1] = 2; }, true},
    };
    for (const Case& c : cases) {
        std::shared_ptr<Geometry> g = MakeGeometry(c.layout, c.stride, c.vertices);
        c.edit(*g);
        EXPECT_EQ(ObjectShadows::AcceptsSource(*g), c.accepted) << c.name;
    }
}

TEST(Dx9ObjectShadowMeshesTest, AFailedEntryIsNotTriedAgainAndEntriesGoWithTheirSource) {
    ObjectShadowScene scene(2);
    ASSERT_TRUE(scene.started);
    std::shared_ptr<Geometry> bad = MakeGeometry(0, 20, 3);
    // With three vertices the highest valid index is 2, so this source is refused.
    bad->indices[2] = 3;
    std::shared_ptr<Geometry> good = MakeGeometry(7, 52, 3);
    EXPECT_EQ(ObjectShadows::GetGpuMesh({bad, nullptr}), nullptr);
    EXPECT_EQ(ObjectShadows::GetGpuMesh({bad, nullptr}), nullptr);
    std::shared_ptr<ObjectShadows::GpuMesh> mesh = ObjectShadows::GetGpuMesh({good, nullptr});
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->skinned);
    EXPECT_EQ(mesh->stride, 52u);
    // The same source gives back the same shared mesh, not an equal copy.
    EXPECT_EQ(ObjectShadows::GetGpuMesh({good, nullptr}), mesh);
    const auto made = scene.Calls({Method::CreateVertexBuffer, Method::CreateIndexBuffer});
    EXPECT_EQ(made.size(), 2u) << "one mesh uploaded once, the bad one never";
    // The failed source has an entry too; that entry is what spares it another try.
    EXPECT_EQ(ObjectShadows::CachedMeshCount(), 2u);

    // Entries stay while their source or a list holds them; they go with the next eviction after that.
    mesh.reset();
    ObjectShadows::EvictMeshes();
    EXPECT_EQ(ObjectShadows::CachedMeshCount(), 2u);
    // The cache does not own its sources: if it did, these resets would free nothing and the count
    // would stay at 2.
    bad.reset();
    good.reset();
    ObjectShadows::EvictMeshes();
    EXPECT_EQ(ObjectShadows::CachedMeshCount(), 0u);
}

TEST(Dx9ObjectShadowMeshesTest, MoreThan82BonesLeaveTheDevicePath) {
    ObjectShadowScene scene(0);
    ASSERT_TRUE(scene.started);
    vur::ziz::GameObject& object = scene.Owner(0);
    std::shared_ptr<Geometry> g = MakeGeometry(3, 52, 4);
    g->indices = {0, 1, 2, 0, 2, 3};
    scene.casterMesh.optimizedGeometry = g;
    scene.casterMesh.elements = {{0, 0, 6}};
    g->subMeshes = {{0, 0, 6}};
    // Each bone takes three rows of constants, so 82 bones fill 246 and 83 would fill 249, while
    // device skinning asks for 256 vertex constants in all.
    for (const std::size_t bones : {82u, 83u}) {
        std::vector<Engine::Render::Interpolation::PaletteEntry> palette(bones);
        for (auto& bone : palette)
            bone.transform = Engine::World::TransformValue::Identity();
        // An empty optional means that the device path cannot take the object, which differs from
        // a list that has no mesh.
        const std::optional<ObjectShadows::DrawList> list =
            ObjectShadows::BuildGpuDrawList(object, scene.casterMesh, {g, &palette}, false);
        EXPECT_EQ(list.has_value(), bones == 82) << bones;
        if (list && list->mesh) {
            ASSERT_EQ(list->boneRows.size(), 3 * bones);
            // Rows 0 and 2 are the first and third row of bone 0. For an identity transform they
            // hold the unit axes, with a translation of 0 in the last component.
            EXPECT_EQ(list->boneRows[0], (std::array<float, 4>{1, 0, 0, 0}));
            EXPECT_EQ(list->boneRows[2], (std::array<float, 4>{0, 0, 1, 0}));
        }
    }
}

TEST(Dx9ObjectShadowMeshesTest, AMaskListWithoutIndicesDrawsNothingAndSucceeds) {
    ObjectShadowScene scene(0);
    ASSERT_TRUE(scene.started);
    ObjectShadows::DrawList list;
    // Three positions are given but no indices, so there are vertices and still no triangle.
    list.cpu.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    scene.fixture.Layer().Recorder().ClearTrace();
    // An empty list must return true, because false would count as a failed draw.
    EXPECT_TRUE(list.Draw(false, nullptr));
    EXPECT_TRUE(scene.Calls({Method::DrawIndexedPrimitiveUP, Method::DrawPrimitiveUP}).empty());
}

} // namespace
