/*
 * Runs meshes, secondary vertex data and the instanced quad through a DX9 device fixture and
 * checks what their shared instances hold afterwards. A test builds a mesh, may change the
 * context's skinning limit, asks the mesh cache for a view and then reads the cache's maps, order
 * lists and build counter as well as the returned view. The limit has to be set before the
 * request, since it decides between using the source geometry and splitting it into bone sets. The
 * cache and the quad are single instances that outlive a test body, so fixtures, Clear and Release
 * mark where their state ends.
 */
#include "render/dx9/resources/MeshCache.h"
#include "render/ObjectVisual.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/resources/InstancedQuad.h"
#include "world/objects/GameObject.h"

#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/OptimizedMeshBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::Only;
using Karnwick::Testing::OptimizedMeshBuilder;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// Has to match the logged warning to the letter, because the tests count this text in the log.
constexpr const char* Refused = "render: invalid optimized DX9 mesh; using CPU geometry";

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Reads the k-th signed 16-bit bone reference, which starts 24 bytes into a vertex; with stride
// 52, vertex 3 and k = 2 that is byte 3 x 52 + 24 + 4 = 184. The copy avoids an unaligned read.
// The caller keeps the vertex below the mesh's count and k within 0 to 2.
std::int16_t ReferenceAt(const OptimizedMesh& mesh, std::uint32_t vertex, int k) {
    std::int16_t value = 0;
    std::memcpy(&value, mesh.vertexBytes.data() + std::size_t{vertex} * mesh.stride + 24 + 2 * k, 2);
    return value;
}

// Each refused mesh warns once, answers null, and is not examined again.
TEST(Dx9MeshCacheTest, InvalidMeshesDrawFromCpuGeometryWithOneWarning) {
    // The limit becomes the context's skinning limit and the bone count goes into the mesh source;
    // a mesh with more bones than the limit has to be partitioned, which brings further checks
    // into play.
    struct Case {
        const char* name;
        std::size_t bones;
        std::uint32_t limit;
        std::function<OptimizedMeshBuilder()> make;
    };
    // Several rows sit just past a bound: 16-bit indices reach 65536 vertices and not 65537, three
    // vertices end at index 2, and 100 bones are accepted by the next test where 101 are refused
    // here. The rows with 20 bones use limit 16 so that partitioning is needed and the references
    // are looked at.
    const Case cases[] = {
        {"65537 vertices", 0, 63,
         [] { return std::move(OptimizedMeshBuilder(9, 36).Vertices(65537).Triangle(0, 1, 2)); }},
        {"range of 4 indices", 0, 63,
         [] {
             return std::move(
                 OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 2).Triangle(0, 1, 2).Range(0, 4));
         }},
        {"range past the end", 0, 63,
         [] { return std::move(OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 2).Range(3, 3)); }},
        {"index equal to the vertex count", 0, 63,
         [] { return std::move(OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 3)); }},
        {"bytes not count x stride", 0, 63,
         [] {
             // Three vertices of 36 bytes make 108 bytes, while a count of 4 would need 144.
             return std::move(OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 2).ClaimVertexCount(4));
         }},
        {"101 bones", 101, 63,
         [] { return std::move(OptimizedMeshBuilder(3, 52).Vertices(3).Triangle(0, 1, 2)); }},
        {"reference 4", 20, 16,
         [] {
             // References advance in steps of three, bone n being 3n, so 4 falls between bones 1
             // and 2.
             return std::move(OptimizedMeshBuilder(3, 52).Vertices(3, {0, 4, 0}).Triangle(0, 1, 2));
         }},
        {"reference 3B", 20, 16,
         [] {
             // With 20 bones the highest reference is 3 x 19 = 57; 60 is the first one past the
             // end.
             return std::move(OptimizedMeshBuilder(3, 52).Vertices(3, {0, 60, 0}).Triangle(0, 1, 2));
         }},
        {"negative reference", 20, 16,
         [] {
             // A multiple of three, so it is the sign alone that makes this reference invalid.
             return std::move(OptimizedMeshBuilder(3, 52).Vertices(3, {-3, 0, 0}).Triangle(0, 1, 2));
         }},
        {"partition of a wrong stride", 20, 16,
         [] { return std::move(OptimizedMeshBuilder(7, 52).Vertices(3).Triangle(0, 1, 2)); }},
    };
    // Each case gets a renderer of its own, because the build counter and the warning count below
    // are expected to be 1 every time.
    for (const Case& c : cases) {
        Dx9RendererFixture fixture;
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        context->skinningMatrixLimit = c.limit;
        const MeshSource mesh{c.make().Build(), c.bones};
        // Taken after activation, which may make static buffers itself; what counts is that a
        // refusal adds none.
        const std::size_t buffersBefore = context->staticBuffers.size();
        EXPECT_EQ(MeshCache::GetOptimizedMesh(mesh), nullptr) << c.name;
        EXPECT_EQ(MeshCache::GetOptimizedMesh(mesh), nullptr) << c.name;
        EXPECT_EQ(Occurrences(fixture.LogText(), Refused), 1u) << c.name;
        EXPECT_EQ(context->staticBuffers.size(), buffersBefore) << c.name;
        // Failed attempts are counted as builds, so 1 after two requests shows that the second was
        // answered from the remembered refusal.
        EXPECT_EQ(MeshCache::Instance().builds, 1u) << c.name;
        // A new skinning limit examines the mesh again (reading the log started it anew).
        context->skinningMatrixLimit = c.limit + 1;
        // The remembered refusal is tied to the limit, even for meshes without bones. The rows
        // with 20 bones still exceed the new limit of 17, so they meet the same refusal again.
        EXPECT_EQ(MeshCache::GetOptimizedMesh(mesh), nullptr) << c.name;
        EXPECT_EQ(Occurrences(fixture.LogText(), Refused), 1u) << c.name;
    }
    EXPECT_TRUE(MeshCache::Instance().optimized.empty());
}

// Meshes that fit: one vertex buffer and one index group per range, kept; skinned meshes within the
// limit are not partitioned; 100 bones at limit 63 are.
TEST(Dx9MeshCacheTest, ValidMeshesAreCachedOnce) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // The bone counts below are chosen around this value: 63 just fits and 100 does not.
    ASSERT_EQ(context->skinningMatrixLimit, 63u);
    const MeshSource lit{OptimizedMeshBuilder(9, 36)
                             .Vertices(6)
                             .Triangle(0, 1, 2)
                             .Triangle(3, 4, 5)
                             .Range(0, 3)
                             .Range(3, 3)
                             .Build(),
                         0};
    // Exactly as many bones as the limit allows, so the source references can be used unchanged.
    const MeshSource fits{OptimizedMeshBuilder(7, 64).Vertices(3, {0, 3, 6}).Triangle(0, 1, 2).Build(), 63};
    // 297 is 3 x 99, the reference to the last of the 100 bones.
    const MeshSource partitioned{
        OptimizedMeshBuilder(3, 52).Vertices(3, {0, 3, 297}).Triangle(0, 1, 2).Build(), 100};

    const OptimizedMeshView* view = MeshCache::GetOptimizedMesh(lit);
    ASSERT_NE(view, nullptr);
    // An unpartitioned view points at the source geometry itself and not at a copy.
    EXPECT_EQ(view->geometry, lit.optimized.get());
    ASSERT_EQ(view->ranges.size(), 2u);
    // The second range keeps indices 3, 4, 5 instead of being rebased to 0, 1, 2, since both
    // ranges share one vertex buffer.
    EXPECT_EQ(view->ranges[1]->indexBuffer->indices, (std::vector<std::uint16_t>{3, 4, 5}));
    EXPECT_EQ(view->vertexBuffer->bytes, lit.optimized->vertexBytes);
    EXPECT_EQ(MeshCache::GetOptimizedMesh(lit), view);

    view = MeshCache::GetOptimizedMesh(fits);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->geometry, fits.optimized.get());
    EXPECT_NE(view->ranges[0]->indexBuffer, nullptr);
    EXPECT_TRUE(view->ranges[0]->children.empty());

    view = MeshCache::GetOptimizedMesh(partitioned);
    ASSERT_NE(view, nullptr);
    // Partitioning writes a new mesh, so the view no longer points at the source.
    EXPECT_NE(view->geometry, partitioned.optimized.get());
    EXPECT_EQ(view->ranges[0]->cacheByte, 1);
    // A partitioned range has no index buffer of its own: its indices are in the children, one per
    // bone set, and extraArrays lists the source references of each set in the same order.
    EXPECT_EQ(view->ranges[0]->indexBuffer, nullptr);
    ASSERT_EQ(view->ranges[0]->children.size(), 1u);
    EXPECT_EQ(view->ranges[0]->extraArrays[0], (std::vector<std::uint16_t>{0, 3, 297}));
    // Vertex 3 is the first one emitted after the three sources. Its reference 297 is third in the
    // set {0, 3, 297}, so it becomes 3 x 2 = 6.
    EXPECT_EQ(ReferenceAt(*view->geometry, 3, 2), 6);
    EXPECT_EQ(MeshCache::Instance().builds, 3u);
}

// Limit 16: a set of 8 bones is closed to a triangle with nine missing references (repeats counted);
// triangles go to the first set holding all their bones; emitted vertices count their bones 0, 3, 6 ...
TEST(Dx9MeshCacheTest, BonePartitionsAtALimitOf16) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    context->skinningMatrixLimit = 16;
    OptimizedMeshBuilder builder(3, 52);
    builder.Vertex(0, 0, 0, {0, 3, 6});
    builder.Vertex(1, 0, 0, {9, 12, 15});
    // The repeated 21 leaves the first triangle with nine references but eight different bones.
    builder.Vertex(2, 0, 0, {18, 21, 21});
    // The triangle of these three vertices names three new bones at each corner, which counts as
    // nine: 8 + 9 = 17 exceeds 16 and opens a second set, although the two sets together have only
    // 11 different bones.
    builder.Vertices(3, {24, 27, 30});
    builder.Vertices(3, {0, 3, 6});
    builder.Triangle(0, 1, 2).Triangle(3, 4, 5).Triangle(6, 7, 8).Triangle(3, 5, 4).Triangle(0, 1, 2);
    // Four triangles fall into the first range and the fifth, a repeat of the first triangle, into
    // the second.
    builder.Range(0, 12).Range(12, 3);
    const MeshSource mesh{builder.Build(), 20};
    const OptimizedMeshView* view = MeshCache::GetOptimizedMesh(mesh);
    ASSERT_NE(view, nullptr);
    const OptimizedMesh& out = *view->geometry;
    const IndexGroup& first = *view->ranges[0];
    ASSERT_EQ(first.children.size(), 2u);
    EXPECT_EQ(first.extraArrays[0], (std::vector<std::uint16_t>{0, 3, 6, 9, 12, 15, 18, 21}));
    EXPECT_EQ(first.extraArrays[1], (std::vector<std::uint16_t>{24, 27, 30}));
    // Set 0 emits triangles 0 and 2, set 1 triangles 1 and 3; the new vertices follow the nine sources.
    EXPECT_EQ(first.children[0]->indexBuffer->indices, (std::vector<std::uint16_t>{9, 10, 11, 12, 13, 14}));
    // Emitted vertices are not shared: both triangles of this set use source vertices 3, 4 and 5,
    // yet each gets three new ones.
    EXPECT_EQ(first.children[1]->indexBuffer->indices, (std::vector<std::uint16_t>{15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(out.subMeshes[0].firstIndex, 0u);
    // One index is written for each source index, so the ranges keep their starts and lengths
    // after the split.
    EXPECT_EQ(out.subMeshes[0].indexCount, 12u);
    EXPECT_EQ(out.subMeshes[1].firstIndex, 12u);
    EXPECT_EQ(out.subMeshes[1].indexCount, 3u);
    // Five triangles emit 5 x 3 = 15 vertices behind the nine sources, which gives 24 x 52 = 1248
    // bytes.
    EXPECT_EQ(out.vertexCount, 9u + 15u);
    EXPECT_EQ(out.vertexBytes.size(), out.vertexCount * 52u);
    EXPECT_TRUE(out.streams.valid);
    // Local references: the set's bones in ascending order.
    const std::int16_t expected[][3] = {{0, 3, 6}, {9, 12, 15}, {18, 21, 21},
                                        {0, 3, 6}, {0, 3, 6},   {0, 3, 6}};
    // Vertices 9 to 14 belong to set 0. Its bones run from 0 to 21 without a gap, so local and
    // source references happen to be equal here.
    for (std::uint32_t v = 0; v < 6; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ReferenceAt(out, 9 + v, k), expected[v][k]) << v;
    // The source references stay beside them, and the source vertices are untouched.
    ASSERT_EQ(view->ranges.size(), 2u);
    EXPECT_EQ(ReferenceAt(out, 0, 0), 0);
    EXPECT_EQ(ReferenceAt(out, 3, 0), 24);
    EXPECT_EQ(MeshCache::Instance().optimized.size(), 1u);
    EXPECT_EQ(view->vertexBuffer->count, out.vertexCount);
}

// The cache holds a share of each source, so an entry counts as unused once that share is the last
// one.
TEST(Dx9MeshCacheTest, PurgeDropsWhatOnlyTheCacheHolds) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    MeshSource kept{OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 2).Build(), 0};
    MeshSource dropped{OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 2).Build(), 0};
    auto keptData = std::make_shared<Engine::Render::SecondaryVertexData>();
    keptData->count = 2, keptData->stride = 4, keptData->bytes.assign(8, 1);
    auto droppedData = std::make_shared<Engine::Render::SecondaryVertexData>();
    // Seven bytes do not make 2 x 4, so this data is refused below with a null buffer.
    droppedData->count = 2, droppedData->stride = 4, droppedData->bytes.assign(7, 1);

    ASSERT_NE(MeshCache::GetOptimizedMesh(kept), nullptr);
    ASSERT_NE(MeshCache::GetOptimizedMesh(dropped), nullptr);
    StaticVertexBuffer* buffer = MeshCache::PrepareObject(keptData);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(MeshCache::PrepareObject(keptData), buffer);
    EXPECT_EQ(MeshCache::PrepareObject(droppedData), nullptr);
    EXPECT_EQ(MeshCache::PrepareObject(nullptr), nullptr);

    // Both meshes are still held by the test, so this first purge has to leave them alone.
    PurgeUnusedMeshes();
    EXPECT_EQ(MeshCache::Instance().optimized.size(), 2u);
    // Any value but 17 would do: it lets the later check see that the purge itself rewrote the
    // binding.
    context->renderMode.binding.format = 3;
    // Giving up the test's shares first is what makes these sources eligible for the next purge.
    dropped.optimized.reset();
    droppedData.reset();
    PurgeUnusedMeshes();
    EXPECT_EQ(MeshCache::Instance().optimized.size(), 1u);
    EXPECT_EQ(MeshCache::Instance().vertexData.size(), 1u);
    // The order lists have to shrink together with the maps, or they would keep addresses of
    // meshes that are gone.
    EXPECT_EQ(MeshCache::Instance().optimizedOrder.size(), 1u);
    EXPECT_EQ(context->renderMode.binding.format, 17u);
    EXPECT_EQ(MeshCache::GetOptimizedMesh(kept)->geometry, kept.optimized.get());

    // The world unload's step: everything goes and the counter restarts.
    MeshCache::Clear();
    EXPECT_TRUE(MeshCache::Instance().optimized.empty());
    EXPECT_TRUE(MeshCache::Instance().vertexDataOrder.empty());
    EXPECT_EQ(MeshCache::Instance().builds, 0u);
    // A count of one means that the cache has given up its share and the test is the sole owner.
    EXPECT_EQ(kept.optimized.use_count(), 1);
}

// The warm-up of an object makes its meshes' buffers (every level of a level set) and its vertex data's.
TEST(Dx9MeshCacheTest, WarmUpPreparesAnObjectsMeshes) {
    Dx9RendererFixture fixture;
    ASSERT_NE(fixture.Activate(), nullptr);
    Engine::Resource::MeshRecord near, far;
    near.optimizedGeometry = OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 2).Build();
    far.optimizedGeometry = OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(2, 1, 0).Build();
    Engine::Resource::LevelNode levels;
    levels.childCount = 2;
    // The children are plain pointers, so both records have to outlive the level node.
    levels.children[0] = &near;
    levels.children[1] = &far;
    Engine::Render::ObjectVisual visual;
    visual.graphicTree = &levels;
    visual.secondaryData = std::make_shared<Engine::Render::SecondaryVertexData>();
    visual.secondaryData->count = 1, visual.secondaryData->stride = 4,
    visual.secondaryData->bytes.assign(4, 0);
    vur::ziz::GameObject object;
    object.visual = &visual;
    WarmUpObject(&object);
    // An object without a visual has to be accepted and add nothing; the counts are checked after
    // both calls.
    object.visual = nullptr;
    WarmUpObject(&object);
    MeshCache& cache = MeshCache::Instance();
    EXPECT_EQ(cache.optimizedOrder,
              (std::vector<const void*>{near.optimizedGeometry.get(), far.optimizedGeometry.get()}));
    EXPECT_EQ(cache.vertexData.size(), 1u);
    MeshCache::Clear();
}

TEST(Dx9InstancedQuadTest, ObjectsOnlyOnShaderModel3) {
    struct Case {
        DWORD vertexShaderVersion;
        DWORD declTypes;
        bool made, packed;
    };
    // Vertex shader 3.0 decides whether anything is made, and UBYTE4N adds just the packed colour
    // declaration; the last row shows that UBYTE4N without 3.0 gives nothing.
    const Case cases[] = {
        {D3DVS_VERSION(3, 0), D3DDTCAPS_UBYTE4N, true, true},
        {D3DVS_VERSION(3, 0), 0, true, false},
        {D3DVS_VERSION(2, 0), D3DDTCAPS_UBYTE4N, false, false},
    };
    for (const Case& c : cases) {
        Dx9DeviceOptions options;
        options.profile.caps.VertexShaderVersion = c.vertexShaderVersion;
        options.profile.caps.DeclTypes = c.declTypes;
        Dx9DeviceFixture layer(options);
        ASSERT_NE(layer.Device(), nullptr);
        // Create succeeds on shader model 2 as well, so its result does not tell whether the quad
        // exists; the device pointer does.
        EXPECT_TRUE(InstancedQuad::Create(layer.Device()));
        const InstancedQuad& quad = InstancedQuad::Instance();
        EXPECT_EQ(quad.device != nullptr, c.made);
        EXPECT_EQ(quad.declaration != nullptr, c.made);
        EXPECT_EQ(quad.packedColourDeclaration != nullptr, c.packed);
        EXPECT_EQ(quad.corners != nullptr, c.made);
        if (c.made) {
            void* data = nullptr;
            ASSERT_EQ(quad.indices->Lock(0, 0, &data, 0), D3D_OK);
            std::uint16_t indices[6];
            std::memcpy(indices, data, sizeof indices);
            quad.indices->Unlock();
            // Two triangles over four corners, sharing the edge from 0 to 2.
            EXPECT_EQ(std::vector<std::uint16_t>(indices, indices + 6),
                      (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));
        }
        // The instance is shared between cases, so its objects are released while this case's
        // device still exists.
        InstancedQuad::Release();
    }
}

TEST(Dx9InstancedQuadTest, AppendsGrowAndWrap) {
    Dx9DeviceOptions options;
    options.trace = true;
    Dx9DeviceFixture layer(options);
    ASSERT_NE(layer.Device(), nullptr);
    InstancedQuad::Create(layer.Device());
    StreamingVertexBuffer& stream = InstancedQuad::Instance().instances;
    std::vector<std::uint8_t> bytes(70000, 7);
    struct Step {
        std::uint32_t length, offset, capacity;
        DWORD lockFlag;
    };
    // The appends end at 10, 30 and 65526. Twenty more bytes would reach 65546, past 65536, so the
    // fourth wraps to 0 and discards; 70000 bytes fit in no buffer of that size, so the capacity
    // doubles. NOOVERWRITE promises not to touch bytes already handed out, which holds only while
    // the offset moves forward.
    const Step steps[] = {{10, 0, 65536, D3DLOCK_DISCARD},
                          {20, 10, 65536, D3DLOCK_NOOVERWRITE},
                          {65536 - 40, 30, 65536, D3DLOCK_NOOVERWRITE},
                          {20, 0, 65536, D3DLOCK_DISCARD},
                          {70000, 0, 131072, D3DLOCK_DISCARD}};
    // Create has filled the quad's own buffers, and those locks must not be counted with the
    // appends.
    layer.Recorder().ClearTrace();
    for (const Step& step : steps) {
        const auto result = StreamingVertexBuffer::Append(stream, bytes.data(), step.length);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.offset, step.offset);
        EXPECT_EQ(stream.capacity, step.capacity);
        EXPECT_EQ(stream.used, step.offset + step.length);
    }
    const auto locks = Only(layer.Trace(), {Method::Lock});
    // One lock per append, also where the buffer is first made or grows.
    ASSERT_EQ(locks.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(locks[i].args.values[4], steps[i].lockFlag) << i;
    InstancedQuad::Release();
    // The stream refers into the shared instance, so it can still be read after the release.
    EXPECT_EQ(stream.capacity, 0u);
}

} // namespace
