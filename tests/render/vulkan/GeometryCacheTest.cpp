// The scene's geometry cache on the fake kit: one staged upload per mesh and list, hits without
// uploads, one barrier per batch of uploads, refused meshes and failed creations that leave nothing,
// and eviction only after the frame that last used a mesh has completed and the front end let it go.
#include "FakeBackendFixture.h"

#include "render/vulkan/GeometryCache.h"
#include "render/vulkan/Scene.h"
#include "support/SceneFrameBuilder.h"

#include <functional>
#include <sstream>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace R = Engine::Render;

namespace {

// Exercises the geometry cache with small four-vertex meshes and judges it by what the fake kit
// recorded: live buffers, buffer copies and memory barriers. A test brings the backend up, notes
// the live buffers as its baseline, then acquires meshes under hand-picked frame serials, so no
// frame has to be rendered. AcquireGeometry records the copies and FinishGeometryUploads closes
// the batch with its barrier. ResolveGeometry takes a whole scene frame, with its own serial and
// the last completed one, and also releases what is no longer needed.
std::shared_ptr<R::SceneGeometry> Mesh(bool perPixel) {
    auto mesh = std::make_shared<R::SceneGeometry>();
    mesh->vertices.resize(4);
    mesh->indices = {0, 1, 2, 2, 1, 3};
    if (perPixel) {
        mesh->tangentVertices.resize(4);
        mesh->tangentSkin.resize(4);
    }
    return mesh;
}

class GeometryCacheTest : public FakeBackendTest {
protected:
    // The base class shuts the backend down first: cached meshes may hold their buffers until
    // then, so a count taken earlier would report them as leaks.
    void TearDown() override {
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    // Compares whole words of the kit's description, so a kind that merely contains the word is
    // not counted. Bring-up leaves buffers of its own, which is why the tests compare against a
    // baseline and not against zero.
    std::size_t LiveBuffers() const {
        std::istringstream kinds(kit.DescribeLiveObjects());
        std::size_t count = 0;
        for (std::string kind; kinds >> kind;)
            count += kind == "buffer";
        return count;
    }
};

TEST_F(GeometryCacheTest, AMeshIsStagedOnceAndHitsAfterwards) {
    ASSERT_TRUE(BringUp());
    vk::DeviceContext& context = vk::Context();
    const std::size_t buffers = LiveBuffers();
    auto mesh = Mesh(true);
    vk::Scene::GpuGeometry* entry = vk::Scene::AcquireGeometry(context, VK_NULL_HANDLE, mesh, 5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(LiveBuffers(), buffers + 5) << "four lists and their staging buffer";
    ASSERT_EQ(kit.bufferCopies.size(), 4u);
    // The lists lie in the one staging buffer without gaps: 256, 24, 176 and 80 bytes start at
    // offsets 0, 256, 280 and 456. A change to a vertex layout has to be followed here.
    const std::uint64_t sizes[] = {4 * 64, 6 * 4, 4 * 44, 4 * 20};
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(kit.bufferCopies[i].region.srcOffset, offset);
        EXPECT_EQ(kit.bufferCopies[i].region.size, sizes[i]);
        EXPECT_EQ(kit.bufferCopies[i].source, kit.bufferCopies[0].source);
        offset += sizes[i];
    }
    const int barriers = kit.memoryBarriers;
    vk::Scene::FinishGeometryUploads(context, VK_NULL_HANDLE);
    vk::Scene::FinishGeometryUploads(context, VK_NULL_HANDLE);
    EXPECT_EQ(kit.memoryBarriers, barriers + 1) << "one barrier for the uploads, none without";

    // The serials come out of order on purpose: 7 raises the last use from 5, and the later 6 must
    // not lower it, or the mesh could be evicted while frame 7 still reads it.
    EXPECT_EQ(vk::Scene::AcquireGeometry(context, VK_NULL_HANDLE, mesh, 7), entry);
    EXPECT_EQ(vk::Scene::AcquireGeometry(context, VK_NULL_HANDLE, mesh, 6), entry);
    EXPECT_EQ(entry->lastUse, 7u) << "the last use only rises";
    EXPECT_EQ(kit.bufferCopies.size(), 4u) << "a hit uploads nothing";
    vk::Scene::FinishGeometryUploads(context, VK_NULL_HANDLE);
    EXPECT_EQ(kit.memoryBarriers, barriers + 1);

    // Without per-pixel data: two lists.
    ASSERT_NE(vk::Scene::AcquireGeometry(context, VK_NULL_HANDLE, Mesh(false), 5), nullptr);
    EXPECT_EQ(kit.bufferCopies.size(), 6u);
}

TEST_F(GeometryCacheTest, BrokenMeshesAndFailedCreationsLeaveNothing) {
    ASSERT_TRUE(BringUp());
    vk::DeviceContext& context = vk::Context();
    const std::size_t buffers = LiveBuffers();
    // With a null failing the mesh itself is at fault; otherwise the mesh is good and the named
    // call fails after skip successful ones. Skip 3 on vkCreateBuffer lets the staging buffer and
    // two lists through, so the third list's buffer fails and three finished buffers have to be
    // undone.
    struct Case {
        const char* name;
        std::function<void(R::SceneGeometry&)> spoil;
        const char* failing = nullptr;
        int skip = 0;
    } const cases[] = {
        {"no vertices", [](R::SceneGeometry& m) { m.vertices.clear(); }},
        {"index past the vertices", [](R::SceneGeometry& m) { m.indices[5] = 4; }},
        {"short per-pixel vertices", [](R::SceneGeometry& m) { m.tangentVertices.pop_back(); }},
        {"short skin stream", [](R::SceneGeometry& m) { m.tangentSkin.pop_back(); }},
        {"staging buffer", [](R::SceneGeometry&) {}, "vkCreateBuffer"},
        {"third list's buffer", [](R::SceneGeometry&) {}, "vkCreateBuffer", 3},
        {"memory of a list", [](R::SceneGeometry&) {}, "vkBindBufferMemory", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = Mesh(true);
        c.spoil(*mesh);
        if (c.failing)
            kit.Fail(c.failing, VK_ERROR_OUT_OF_DEVICE_MEMORY, c.skip, 1);
        EXPECT_EQ(vk::Scene::AcquireGeometry(context, VK_NULL_HANDLE, mesh, 1), nullptr);
        // Checked per case, so that a leftover is reported under the case that caused it and
        // cannot shift the baseline of the next one.
        EXPECT_EQ(LiveBuffers(), buffers);
        EXPECT_TRUE(vk::Scene::Geometries().entries.empty());
        EXPECT_TRUE(vk::Scene::Geometries().pending.empty());
        EXPECT_FALSE(vk::Scene::Geometries().uploadsPending);
        TakeLog();
    }
    EXPECT_EQ(vk::Scene::AcquireGeometry(context, VK_NULL_HANDLE, nullptr, 1), nullptr);
}

TEST_F(GeometryCacheTest, AReleasedMeshStaysUntilItsLastFrameCompletes) {
    ASSERT_TRUE(BringUp());
    vk::DeviceContext& context = vk::Context();
    const std::size_t buffers = LiveBuffers();
    auto kept = Mesh(false);
    SceneFrameBuilder builder;
    builder.Geometry(kept).Geometry(Mesh(true));
    R::SceneFrame frame = builder.Take();
    std::vector<vk::Scene::GpuGeometry*> resolved;
    // Frame serial 3 uses both meshes while 2 is the last completed serial.
    ASSERT_TRUE(vk::Scene::ResolveGeometry(context, VK_NULL_HANDLE, frame, 3, 2, resolved));
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0]->mesh, kept);
    // Two lists and a staging buffer for the plain mesh, four lists and a staging buffer for the
    // per-pixel one: 8 buffers above the baseline.
    EXPECT_EQ(LiveBuffers(), buffers + 2 + 1 + 4 + 1);

    // The front end lets go of both meshes; serial 3 has not completed yet.
    frame.ResetForBuild();
    // Naming no meshes empties the result list but frees nothing, since the completed serial is
    // still 2 and both meshes were last used by 3.
    ASSERT_TRUE(vk::Scene::ResolveGeometry(context, VK_NULL_HANDLE, frame, 4, 2, resolved));
    EXPECT_TRUE(resolved.empty());
    EXPECT_EQ(vk::Scene::Geometries().entries.size(), 2u);
    EXPECT_EQ(vk::Scene::Geometries().pending.size(), 2u);

    // Serial 3 completed: the staging buffers go, and the mesh only the cache holds.
    ASSERT_TRUE(vk::Scene::ResolveGeometry(context, VK_NULL_HANDLE, frame, 5, 3, resolved));
    ASSERT_EQ(vk::Scene::Geometries().entries.size(), 1u);
    // Both meshes have the same last use, so the serial alone does not decide: the test's own
    // reference saves this one. Of the 8 buffers its two lists remain.
    EXPECT_EQ(vk::Scene::Geometries().entries.begin()->first, kept.get());
    EXPECT_TRUE(vk::Scene::Geometries().pending.empty());
    EXPECT_EQ(LiveBuffers(), buffers + 2);

    // A frame naming a mesh the cache refuses fails.
    builder = SceneFrameBuilder();
    auto broken = Mesh(false);
    broken->indices[0] = 9;
    builder.Geometry(broken);
    EXPECT_FALSE(vk::Scene::ResolveGeometry(context, VK_NULL_HANDLE, builder.Frame(), 6, 5, resolved));
}

} // namespace
