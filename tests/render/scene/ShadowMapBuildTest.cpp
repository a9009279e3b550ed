// The third game's shadow maps: meshes collected as casters into their owner's map and as receivers,
// one map per shadow controller with the projection of its last caster, receivers within the map's
// bounds built once and laid onto only where the camera and the light see the same face.
#include "render/scene/ShadowMapBuild.h"

#include "support/ShadowKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>

namespace {

using namespace Engine::Render::Shadows;
using Engine::Math::Matrix4;
using Engine::Resource::MeshRecord;
using vur::ziz::GameObject;

using Karnwick::Testing::ShadowSquare;

// Points are multiplied as row vectors here, so the offset belongs in row 3 and not in the last
// column; the checks on objectToClip[3][0] and [3][1] rely on the same layout.
Matrix4 Translation(float x, float y, float z) {
    Matrix4 m = Matrix4::Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Shared setup for the tests. Collect may run several times and adds to `lists`; Build then turns
// the gathered lists into `part`. Collect's callback captures the mesh and this object by
// reference, so both must stay in place as long as that callback can run.
struct ShadowMapScene {
    // Tests that call ComputeProjection themselves pass 512 too; a different size would change the
    // expected matrices.
    ShadowMapScene() { part.size = 512; }

    // The box is 2 wide and 2 high with its base at z = 0, so its top lies at z = 2. The
    // controller is what lets meshes collected under this owner cast.
    GameObject& Owner(float x) {
        GameObject& owner = world.Object().At(x, 0, 0).Box({-1, -1, 0}, {1, 1, 2}).Get();
        Karnwick::Testing::AddShadowController(owner);
        return owner;
    }
    // The camera at `camera` in world space; objects sit unturned, so their view is a translation.
    void Collect(GameObject& drawn, GameObject& owner, const MeshRecord& mesh, std::uint32_t drawFlags,
                 const GeometryRef* ref = nullptr, const Engine::World::TransformValue* shadowTransform = nullptr) {
        const Engine::World::TransformValue& t = drawn.worldTransform;
        // Subtracting the camera gives the object's offset in view space. The floor at the origin
        // with the camera at z = 20 gets -20, and the camera then reads as z = +20 in floor space.
        const Matrix4 toView = Translation(t.matrix.m[3][0] - camera[0], t.matrix.m[3][1] - camera[1],
                                           t.matrix.m[3][2] - camera[2]);
        // Counts how often positions are fetched per mesh, which lets a test prove that a receiver
        // shared by two maps is built once.
        PositionSource source = [&mesh, this]() -> const std::vector<float>& {
            ++sourceCalls[&mesh];
            return mesh.positions;
        };
        // The drawn object's transform places the mesh, while the owner's, or an explicit
        // override, drives the shadow projection. With a geometry reference the position source is
        // passed empty, because the corners already live in shared geometry.
        CollectShadowMapMesh(lists, drawn, owner, t, shadowTransform ? *shadowTransform : owner.worldTransform,
                             toView, Matrix4::Identity(), mesh, nullptr, ref ? PositionSource{} : source, ref,
                             4, drawFlags, true);
    }
    // The default light at z = 12 is near enough to reach owners standing on the floor; a test
    // that wants a refused projection passes a higher one.
    void Build(std::array<float, 3> light = {0, 0, 12}) { BuildShadowMaps(lists, part, light.data(), ShadowLight{}); }

    // Must be declared before `floor` and `floorVisual`: members initialise in declaration order,
    // and those two are made from it.
    Karnwick::Testing::WorldBuilder world{2};
    GameObject* floor = &world.Object().At(0, 0, 0).Box({-5, -5, -1}, {5, 5, 0}).Get();
    Karnwick::Testing::ReceiverVisual floorVisual{*floor};
    MeshRecord casterMesh = ShadowSquare(1);
    MeshRecord floorMesh = ShadowSquare(0);
    std::array<float, 3> camera = {0, 0, 20};
    ShadowMapLists lists;
    ShadowMapPart part;
    // Keyed by mesh address, so two equal squares still count separately.
    std::map<const MeshRecord*, int> sourceCalls;
};

TEST(ShadowMapBuild, OneOwnerCastsOntoTheFloorBelow) {
    ShadowMapScene s;
    GameObject& owner = s.Owner(0);
    GameObject& plain = s.world.Object().Get();
    // Bit 11 of the draw flags is expected to come back as flags[1] of the caster's draw.
    s.Collect(owner, owner, s.casterMesh, 1u << 11);
    s.Collect(plain, plain, s.casterMesh, 0); // no controller: never a caster
    s.Collect(*s.floor, *s.floor, s.floorMesh, ReceivesObjectShadows);
    // Three meshes went in, but the one whose owner has no controller and no receive flag lands in
    // neither list.
    ASSERT_EQ(s.lists.casters.size(), 1u);
    ASSERT_EQ(s.lists.receivers.size(), 1u);
    EXPECT_EQ((std::array{s.lists.receivers[0].mesh.cameraLocal[2]}), (std::array{20.0f}));
    s.Build();

    ASSERT_EQ(s.part.maps.size(), 1u);
    const ShadowMap& map = s.part.maps[0];
    // The projection's eye is at z = 12 and the box top at z = 2, so the near plane lies 12 - 2 =
    // 10 away.
    EXPECT_EQ(map.nearPlane, 10.0f);
    ASSERT_EQ(map.casters.size(), 1u);
    ASSERT_EQ(map.receivers.size(), 1u);
    EXPECT_EQ((std::array<std::uint32_t, 3>{map.casters[0].firstIndex, map.casters[0].indexCount, map.casters[0].flags[1]}),
              (std::array<std::uint32_t, 3>{0, 6, 1}));
    // -1 marks a draw whose corners were copied into the part's own buffers instead of referring
    // to shared geometry.
    EXPECT_EQ(map.casters[0].geometry, -1);
    // Both draws share one index buffer: the caster takes indices 0 to 5, so the receiver starts
    // at 6.
    EXPECT_EQ((std::array{map.receivers[0].firstIndex, map.receivers[0].indexCount}),
              (std::array<std::uint32_t, 2>{6, 6}));
    EXPECT_EQ(s.part.vertices.size(), 12u) << "caster then receiver corners";
    EXPECT_EQ(s.part.materials.size(), 2u);
    EXPECT_EQ(s.part.materials[0].texture.mipCount, 1u) << "no texture: the empty binding";
    // The receiver's indices are rebased past the caster's six vertices; without that they would
    // draw the caster's corners again.
    EXPECT_EQ(s.part.indices[6], 6u);
    // The two negations cancel, so this asks for equal entries in the clip and shadow matrices.
    EXPECT_FLOAT_EQ(map.casters[0].objectToClip[1][1],
                    -map.casters[0].objectToShadow[1][1] * -1.0f) << "one matrix for both";
}

TEST(ShadowMapBuild, TheSideTestKeepsOnlyFacesLitWhereTheCameraSeesThem) {
    // A triangle in the plane z = 0, so the sign of a point's z tells which side it is on. A point
    // in the plane itself, such as (3, 3, 0), counts as being on the same side as any other.
    const float p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0};
    const struct {
        std::array<float, 3> a, b;
        bool same;
    } cases[] = {
        {{0, 0, 5}, {0, 0, 1}, true}, {{0, 0, -5}, {0, 0, -1}, true}, {{0, 0, -5}, {0, 0, 1}, false},
        {{3, 3, 0}, {0, 0, 1}, true}, {{3, 3, 0}, {0, 0, -1}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentOnOneSide(p0, p1, p2, c.a.data(), c.b.data()), c.same) << (&c - cases);

    ShadowMapScene s;
    s.camera = {0, 0, -20}; // below the floor: its shadowed face is not the one seen
    GameObject& owner = s.Owner(0);
    s.Collect(owner, owner, s.casterMesh, 0);
    s.Collect(*s.floor, *s.floor, s.floorMesh, ReceivesObjectShadows);
    s.Build();
    // The caster was collected and the light reaches it, yet each floor triangle fails the side
    // test, with the camera at z = -20 and the light at z = 12. A map left without receivers is
    // dropped.
    EXPECT_TRUE(s.part.maps.empty()) << "no receiver draw, so no map";
}

TEST(ShadowMapBuild, MapsGroupByControllerAndShareReceivers) {
    ShadowMapScene s;
    // The owners' boxes span x from -3 to -1 and from 1 to 3, so both shadows fall on the floor,
    // which spans -5 to 5.
    GameObject& left = s.Owner(-2);
    GameObject& right = s.Owner(2);
    GameObject& part = s.world.Object().At(-2, 0, 1).Get(); // an attached part of the left owner
    Engine::World::TransformValue moved = left.worldTransform;
    // Shifting y by 1 makes the two left casters disagree about the projection, so the matrix
    // checks below can tell which of them decided it.
    moved.matrix.m[3][1] = 1;
    s.Collect(left, left, s.casterMesh, 0);
    s.Collect(part, left, s.casterMesh, 0, nullptr, &moved);
    s.Collect(right, right, s.casterMesh, 0);
    s.Collect(*s.floor, *s.floor, s.floorMesh, ReceivesObjectShadows);
    s.Build();
    ASSERT_EQ(s.part.maps.size(), 2u);
    EXPECT_EQ(s.part.maps[0].casters.size(), 2u);
    EXPECT_EQ(s.part.maps[1].casters.size(), 1u);
    EXPECT_EQ(s.part.maps[0].receivers.size(), 1u);
    EXPECT_EQ(s.part.maps[1].receivers.size(), 1u);
    EXPECT_EQ(s.sourceCalls[&s.floorMesh], 1) << "the receiver is built once";
    EXPECT_EQ(s.part.maps[1].receivers[0].indexCount, 6u) << "each map tests the shared corners itself";
    // Each square adds six vertices, so four meshes give 24; a receiver built once per map would
    // give 30.
    EXPECT_EQ(s.part.vertices.size(), 4u * 6) << "three casters and one receiver";

    // The left map's projection is its last caster's (the moved owner transform).
    const float light[3] = {0, 0, 12};
    // Size, light and ShadowLight must match what Build used, otherwise the matrices differ for
    // reasons unrelated to the caster order.
    const Projection p = ComputeProjection(left, moved.matrix, moved.flags, Technique::Depth, 512, light, ShadowLight{});
    Matrix4 expected;
    Matrix4 caster;
    std::memcpy(caster.m, p.casterMatrix, sizeof caster.m);
    // Row vectors go through objectToWorld first and the projection second. The first caster is
    // used on purpose: it must carry the projection set by the second.
    Engine::Math::Multiply4x4(expected, s.lists.casters[0].mesh.objectToWorld, caster);
    // The clip matrix has its y flipped against the computed projection while x keeps its sign.
    // The projection centred on the unmoved owner would give a different y entry here.
    EXPECT_FLOAT_EQ(s.part.maps[0].casters[0].objectToClip[3][1], -expected.m[3][1]);
    EXPECT_FLOAT_EQ(s.part.maps[0].casters[0].objectToClip[3][0], expected.m[3][0]);
}

TEST(ShadowMapBuild, RefusedProjectionsAndSharedGeometry) {
    {
        ShadowMapScene s;
        GameObject& owner = s.Owner(0);
        s.Collect(owner, owner, s.casterMesh, 0);
        s.Collect(*s.floor, *s.floor, s.floorMesh, ReceivesObjectShadows);
        // The projection's eye is at z = 12, so a light at z = 40 is 28 away, past the radius of
        // 20 plus the falloff of 2.
        s.Build({0, 0, 40});
        EXPECT_TRUE(s.part.maps.empty()) << "the light does not reach: no map although casters were collected";
    }
    ShadowMapScene g; // one world at a time
    GameObject& o = g.Owner(0);
    // The pair holds a geometry index and a first skin bone, and both must reach the draw
    // unchanged.
    const GeometryRef casterRef{3, 7};
    const GeometryRef floorRef{4, 0xFFFFFFFFu};
    g.Collect(o, o, g.casterMesh, 0, &casterRef);
    g.Collect(*g.floor, *g.floor, g.floorMesh, ReceivesObjectShadows, &floorRef);
    g.Build();
    ASSERT_EQ(g.part.maps.size(), 1u);
    const ShadowMapDraw& c = g.part.maps[0].casters[0];
    // The fields mix signed and unsigned types, since geometry can be -1; widening them to 64 bits
    // compares them without wrapping.
    EXPECT_EQ((std::array<std::int64_t, 4>{c.geometry, c.firstSkinBone, c.firstIndex, c.indexCount}),
              (std::array<std::int64_t, 4>{3, 7, 0, 6}));
    const ShadowMapDraw& r = g.part.maps[0].receivers[0];
    EXPECT_EQ(r.geometry, 4);
    // The floor sits unturned at the origin, so its local space equals world space: the camera
    // stays at z = 20 and the projection's eye at z = 12, both with w = 1.
    EXPECT_EQ((std::array{r.camera[2], r.camera[3], r.projector[2], r.projector[3]}),
              (std::array{20.0f, 1.0f, 12.0f, 1.0f}));
    // Draws that refer to shared geometry must copy nothing into the part; their index ranges
    // count within that geometry, which is why both start at 0.
    EXPECT_TRUE(g.part.vertices.empty());
    EXPECT_TRUE(g.part.indices.empty());
}

TEST(ShadowMapBuild, TheMapRecordsDumpAsTheBackendReadsThem) {
    ShadowMapScene s;
    GameObject& o = s.Owner(0);
    const GeometryRef casterRef{3, 7};
    const GeometryRef floorRef{4, 0xFFFFFFFFu};
    // Bits 11 and 13 should appear as the second and third flag bytes of the caster record below.
    s.Collect(o, o, s.casterMesh, (1u << 11) | (1u << 13), &casterRef);
    s.Collect(*s.floor, *s.floor, s.floorMesh, ReceivesObjectShadows | (1u << 24), &floorRef);
    s.Build();
    ASSERT_EQ(s.part.maps.size(), 1u);
    ASSERT_EQ(s.part.materials.size(), 2u);
    const float light[3] = {0, 0, 12};
    // The expected bytes come from the same inputs as Build, because the dump comparison leaves no
    // rounding tolerance.
    const Projection p = ComputeProjection(o, o.worldTransform.matrix, o.worldTransform.flags, Technique::Depth, 512,
                                           light, ShadowLight{});
    using Karnwick::Testing::RecordBytes;
    using Karnwick::Testing::WriteMatrixRows;

    Karnwick::Testing::ByteWriter caster;
    // The owner stands at the origin, so its object matrix is the identity and both caster
    // matrices reduce to the projection's caster matrix.
    WriteMatrixRows(caster, p.casterMatrix, true);
    WriteMatrixRows(caster, p.casterMatrix, true);
    // Index range, material, four flag bytes, geometry and skin bone come in this order. The 32
    // filled bytes take the place where a receiver keeps its camera and projector, eight floats.
    caster.U32(0).U32(6).U32(0).U8(0).U8(1).U8(1).U8(0).I32(3).U32(7).Fill(32);
    EXPECT_EQ(RecordBytes(s.part.maps[0].casters.at(0)), caster.Take());

    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Karnwick::Testing::ByteWriter receiver;
    WriteMatrixRows(receiver, identity);
    WriteMatrixRows(receiver, p.textureMatrix);
    // The material index is 1 because the caster's material was added first. The first index is
    // still 0, as the range lies within the floor's own shared geometry.
    receiver.U32(0).U32(6).U32(1).U8(1).U8(0).U8(0).U8(0).I32(4).U32(0xFFFFFFFFu);
    receiver.F32(0).F32(0).F32(20).F32(1).F32(0).F32(0).F32(12).F32(1);
    EXPECT_EQ(RecordBytes(s.part.maps[0].receivers.at(0)), receiver.Take());

    Karnwick::Testing::ByteWriter material; // no texture: the empty binding, one level
    material.U64(0).U64(0).U64(0).U32(1).U32(0).U64(0).U8(0).U8(0).U16(0).U32(0).F32(0).U8(0).U8(0).U8(0).U8(0);
    std::vector<std::uint8_t> bytes = RecordBytes(s.part.materials[0]);
    // Two bytes after the flags at offsets 40 and 41 belong to no field and may hold anything, so
    // they are zeroed before the byte comparison.
    bytes[42] = bytes[43] = 0; // the binding's padding
    EXPECT_EQ(bytes, material.Take());
}

} // namespace
