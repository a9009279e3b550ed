// Shadow geometry of a mesh: which index groups qualify as casters or receivers, the positions and
// triangles or the textured corners they give, the merged and material ranges, and bad mesh data giving
// no shadow at all.
#include "render/scene/ShadowCasters.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

using namespace Engine::Render::Shadows;
using Engine::Render::Material;
using Engine::Render::ShadowCasterList;
using Engine::Resource::MeshElement;
using Engine::Resource::MeshRecord;

// A receivers-only build takes a group whose material has this bit, unless the decal bit is set
// too. Without that restriction a group casts even with no flags.
constexpr std::uint32_t Receiver = 0x80;
constexpr std::uint32_t Decal = 0x40;

// Four corners of a unit square and two triangles per group; positions 0..11.
struct MeshKit {
    MeshKit() {
        // An element is written as material number, first index and index count, so group 0 covers
        // indices 0 to 5 and group 1 covers 6 to 11. Positions take three floats for each vertex,
        // texture coordinates two for each entry.
        mesh.vertexCount = 4;
        mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        mesh.positionIndices = {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0};
        mesh.textureCoordinates = {0.5f, 0.25f, 1, 1};
        mesh.elements = {{0, 0, 6}, {1, 6, 6}};
        materials[0].materialFlags = Receiver;
        materials[1].materialFlags = Receiver;
        list.children = {&materials[0], &materials[1]};
        visual.materialTree = &list;
        object = &world.Object().Get();
        object->visual = &visual;
    }
    // The visual is a member declared after the world and is destroyed before it, so the object
    // must drop its pointer here, while both are alive.
    ~MeshKit() { object->visual = nullptr; }
    // Counting the calls lets a test tell whether the positions were requested at all. The
    // function captures this, so it must not outlive the kit.
    PositionSource Source() {
        return [this]() -> const std::vector<float>& {
            ++sourceCalls;
            return mesh.positions;
        };
    }
    // The vertex count n is passed apart from the mesh's own vertexCount, which lets a test give 0
    // or a huge count without touching the mesh. The null argument means no optimized geometry.
    ShadowCasterList Build(bool receiversOnly, bool textured, std::uint32_t n = 4) {
        return BuildCasterList(object, mesh, nullptr, Source(), n, receiversOnly, textured);
    }

    Karnwick::Testing::WorldBuilder world;
    MeshRecord mesh;
    Material materials[2];
    Engine::Resource::ListNode list;
    Engine::Render::ObjectVisual visual;
    vur::ziz::GameObject* object = nullptr;
    int sourceCalls = 0;
};

TEST(ShadowCasters, UntexturedCastersKeepIndicesAndThePosedPositions) {
    MeshKit kit;
    const ShadowCasterList list = kit.Build(false, false);
    EXPECT_EQ(list.indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0}));
    EXPECT_EQ(list.positions, kit.mesh.positions);
    EXPECT_TRUE(list.batches.empty());

    // Receiver and decal together: only the six indices of group 0 remain.
    kit.materials[1].materialFlags = Receiver | Decal;
    EXPECT_EQ(kit.Build(true, false).indices.size(), 6u) << "a decal group never receives";
    kit.materials[0].materialFlags = 0;
    kit.materials[1].materialFlags = 0;
    const ShadowCasterList none = kit.Build(true, false);
    EXPECT_TRUE(none.Empty());
    // The first two builds asked once each; the third found no group and added nothing.
    EXPECT_EQ(kit.sourceCalls, 2) << "without a qualifying group the positions are not asked for";
}

// The textured form has no index list. Each index becomes a vertex of its own with position and
// coordinates, collected in one batch for each group.
TEST(ShadowCasters, TexturedCastersExpandCornersWithTheirCoordinates) {
    MeshKit kit;
    // Corner 1 uses coordinate entry 0, which is (0.5, 0.25), and corners 0 and 2 use entry 1,
    // which is (1, 1). Corners 3 to 5 have no index here and fall back to entry 0, so v[5] has u =
    // 0.5.
    kit.mesh.textureIndices = {1, 0, 1}; // shorter than the indices: entry 0 for the rest
    kit.materials[0].layers.resize(1);
    kit.materials[0].layers[0].layerFlags = 0x1 | 0x80;
    const ShadowCasterList list = kit.Build(false, true);
    ASSERT_EQ(list.batches.size(), 2u);
    EXPECT_TRUE(list.indices.empty());
    EXPECT_TRUE(list.positions.empty());
    const std::vector<ShadowVertex>& v = list.batches[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ((std::array{v[1].position[0], v[1].position[1], v[1].uv[0], v[1].uv[1]}),
              (std::array{1.0f, 0.0f, 0.5f, 0.25f}));
    EXPECT_EQ((std::array{v[0].uv[0], v[2].uv[0], v[5].uv[0]}), (std::array{1.0f, 1.0f, 0.5f}));
    EXPECT_EQ(list.batches[0].material.switchA, 1);
    EXPECT_EQ(list.batches[0].material.alphaTestKind2, 1);
    EXPECT_EQ(kit.Build(true, true).batches[0].material.alphaTestKind2, 0) << "receivers never test kind 2";

    kit.materials[1].layers.resize(1);
    // This layer bit removes group 1 from the textured casters, while the untextured build below
    // still returns all twelve indices.
    kit.materials[1].layers[0].layerFlags = 0x100;
    EXPECT_EQ(kit.Build(false, true).batches.size(), 1u) << "an additive extra pass casts no textured shadow";
    EXPECT_EQ(kit.Build(false, false).indices.size(), 12u) << "the exclusion is the textured form's";
}

// One bad group empties the whole result, even though group 0 stays valid in most rows. With
// twelve indices, a first index of 13 lies outside, and 6 + 9 = 15 runs over the end. Four
// vertices allow indices 0 to 3 and need twelve floats, so 4 is out of range and eleven floats are
// too few.
TEST(ShadowCasters, BadMeshDataGivesNoShadow) {
    const struct {
        const char* what;
        std::function<void(MeshKit&)> spoil;
        std::uint32_t n;
    } cases[] = {
        {"first index past the indices", [](MeshKit& k) { k.mesh.elements[1].firstIndex = 13; }, 4},
        {"count past the indices", [](MeshKit& k) { k.mesh.elements[1].indexCount = 9; }, 4},
        {"count not a multiple of 3", [](MeshKit& k) { k.mesh.elements[1].indexCount = 5; }, 4},
        {"an index at the vertex count", [](MeshKit& k) { k.mesh.positionIndices[7] = 4; }, 4},
        {"too few positions", [](MeshKit& k) { k.mesh.positions.pop_back(); }, 4},
        {"no vertices", [](MeshKit&) {}, 0},
        {"no groups", [](MeshKit& k) { k.mesh.elements.clear(); }, 4},
    };
    for (const auto& c : cases) {
        MeshKit kit;
        c.spoil(kit);
        EXPECT_TRUE(kit.Build(false, false, c.n).Empty()) << c.what;
        EXPECT_TRUE(kit.Build(false, true, c.n).Empty()) << c.what;
    }
    {
        MeshKit kit;
        // The same damage that empties a caster list costs the range list only group 1; the range
        // of group 0 survives.
        kit.mesh.elements[1].firstIndex = 13;
        EXPECT_EQ(MergedGroupRanges(kit.object, kit.mesh, nullptr, false, false).size(), 1u)
            << "the range lists only skip the bad group";
    }
    MeshKit big; // one world at a time
    // Three floats for each vertex: 3 * 0x55555555 is 0xFFFFFFFF, the largest 32-bit value, while
    // one vertex more would wrap round to 2. The accepted count gets as far as asking for the
    // positions and then ends empty, because the mesh has only twelve floats.
    EXPECT_TRUE(big.Build(false, false, 0x55555555u).Empty());
    EXPECT_EQ(big.sourceCalls, 1) << "the largest vertex count is accepted";
    EXPECT_TRUE(big.Build(false, false, 0x55555556u).Empty());
    EXPECT_EQ(big.sourceCalls, 1);
    // The mesh itself is good here, so the build reaches the call of the empty source, and
    // std::function throws.
    EXPECT_THROW(BuildCasterList(big.object, big.mesh, nullptr, PositionSource{}, 4, false, false),
                 std::bad_function_call);
}

TEST(ShadowCasters, MaterialsOfListsAndRanges) {
    MeshKit kit;
    // Groups that follow on without a gap are merged: 0 to 2 and 3 to 5 become one range of six.
    // Indices 6 to 8 belong to no group, so the range starting at 9 stays separate.
    kit.mesh.elements = {{0, 0, 3}, {7, 3, 0}, {1, 3, 3}, {0, 9, 3}};
    kit.materials[1].materialFlags = Decal;
    // The group numbered 7 takes the last entry; the zero-count group does not break the merge.
    EXPECT_EQ(MergedGroupRanges(kit.object, kit.mesh, nullptr, false, false).size(), 2u);
    const auto merged = MergedGroupRanges(kit.object, kit.mesh, nullptr, false, false);
    EXPECT_EQ((std::array{merged[0].first, merged[0].count, merged[1].first, merged[1].count}),
              (std::array{0u, 6u, 9u, 3u}));
    // Leaving out the decal group at 3 to 5 shortens the first range to three indices; the second
    // still starts at 9.
    const auto unshadowed = MergedGroupRanges(kit.object, kit.mesh, nullptr, false, true);
    ASSERT_EQ(unshadowed.size(), 2u) << "the decal group is left out";
    EXPECT_EQ(unshadowed[0].count, 3u);

    kit.materials[0].layers.resize(1);
    // These bits are expected to give switchB, and the reference value 0x40 comes from the layer's
    // alpha.
    kit.materials[0].layers[0].layerFlags = 0x2 | 0x10;
    kit.materials[0].layers[0].alpha = 0x40;
    const auto ranges = TexturedGroupRanges(kit.object, kit.mesh, nullptr, false, true);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ((std::array<unsigned, 4>{ranges[0].firstIndex, ranges[0].indexCount, ranges[0].switchB,
                                       ranges[0].alphaReference}),
              (std::array<unsigned, 4>{0, 3, 1, 0x40}));
    EXPECT_EQ(ranges[0].texture, nullptr) << "no texture store: nothing resolved";

    Engine::Resource::ListNode empty;
    kit.visual.materialTree = &empty;
    EXPECT_TRUE(TexturedGroupRanges(kit.object, kit.mesh, nullptr, true, true).empty())
        << "an empty list gives no material, and receivers need one";
    // Casters do not need a material: the groups are still built, with the reference, the test and
    // both switches at zero.
    const ShadowCasterList zero = kit.Build(false, true);
    ASSERT_FALSE(zero.batches.empty());
    const BatchMaterial& m = zero.batches[0].material;
    EXPECT_EQ((std::array<unsigned, 4>{m.alphaReference, m.alphaTestKind2, m.switchA, m.switchB}),
              (std::array<unsigned, 4>{0, 0, 0, 0}));
}

TEST(ShadowCasters, OptimizedGeometryGivesItsOwnIndicesGroupsAndCoordinates) {
    MeshKit kit;
    vur::ziz::GaoMesh::OptimizedGeometry optimized;
    // The first corner is vertex 3. Coordinates are looked up by vertex number here, so it takes
    // floats 6 and 7, which are 0.75 and 0.5. The single submesh replaces the mesh's two groups,
    // hence one batch.
    optimized.indices = {3, 2, 1};
    optimized.subMeshes = {{0, 0, 3}};
    optimized.streams.textureCoordinates = {0, 0, 0, 0, 0, 0, 0.75f, 0.5f};
    const ShadowCasterList list = BuildCasterList(kit.object, kit.mesh, &optimized, kit.Source(), 4, false, true);
    ASSERT_EQ(list.batches.size(), 1u);
    EXPECT_EQ((std::array{list.batches[0].vertices[0].uv[0], list.batches[0].vertices[0].uv[1]}),
              (std::array{0.75f, 0.5f}));
}

TEST(ShadowCasters, MoveAssignCopiesTheListsAndTakesTheBatches) {
    ShadowCasterList source;
    source.positions = {1, 2, 3};
    source.indices = {0, 0, 0};
    source.batches.resize(2);
    ShadowCasterList target;
    target.MoveAssign(source);
    // Comparing with the source after the call works because positions and indices are copied and
    // stay there. The batches are taken from it, so their number is checked against the literal 2.
    EXPECT_EQ(target.positions, source.positions);
    EXPECT_EQ(target.indices, source.indices);
    EXPECT_EQ(target.batches.size(), 2u);
}

TEST(ShadowCasters, AListUsedAgainEndsAsAFreshOne) {
    MeshKit kit;
    std::vector<ShadowCasterList> spare;
    ShadowCasterList list = TakeSpareGeometry(spare);
    EXPECT_TRUE(list.Empty()) << "no spare: a new list";
    BuildCasterListInto(list, kit.object, kit.mesh, nullptr, kit.Source(), 4, false, true);
    ASSERT_EQ(list.batches.size(), 2u);
    // Remembered so that the later build can be shown to write into the same allocation.
    const ShadowVertex* storage = list.batches[0].vertices.data();
    KeepSpareGeometry(spare, list);
    ShadowCasterList empty;
    KeepSpareGeometry(spare, empty);
    ASSERT_EQ(spare.size(), 1u) << "only lists with storage are kept";

    ShadowCasterList again = TakeSpareGeometry(spare);
    // Group 0 no longer receives, so group 1 moves into the first batch. It has six corners as
    // well, so the kept storage is large enough and need not be reallocated.
    kit.materials[0].materialFlags = 0; // one receiving group left
    BuildCasterListInto(again, kit.object, kit.mesh, nullptr, kit.Source(), 4, true, true);
    const ShadowCasterList fresh = kit.Build(true, true);
    ASSERT_EQ(again.batches.size(), 1u) << "the earlier second batch is gone";
    EXPECT_EQ(again.batches[0].vertices.data(), storage) << "the storage is reused";
    EXPECT_EQ(again.batches[0].vertices.size(), fresh.batches[0].vertices.size());
    // Compared byte by byte with a list built from nothing, so any remnant of the earlier corners
    // would show.
    EXPECT_EQ(std::memcmp(again.batches[0].vertices.data(), fresh.batches[0].vertices.data(),
                          fresh.batches[0].vertices.size() * sizeof(ShadowVertex)),
              0);

    // The same list now changes form, so the batches of the textured build have to go as well.
    BuildCasterListInto(again, kit.object, kit.mesh, nullptr, kit.Source(), 4, false, false);
    EXPECT_EQ(again.indices.size(), 12u);
    EXPECT_TRUE(again.batches.empty()) << "untextured: positions and indices only";
    // The previous build left twelve indices and the positions in the list; a refused mesh must
    // clear those too, not just return early.
    kit.mesh.positionIndices[1] = 4; // an index at the vertex count: nothing at all
    BuildCasterListInto(again, kit.object, kit.mesh, nullptr, kit.Source(), 4, false, false);
    EXPECT_TRUE(again.Empty() && again.positions.empty());
}

} // namespace
