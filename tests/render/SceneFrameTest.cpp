// The Vulkan scene frame record: byte layouts the GPU reads (golden dumps), reset values, the clear
// operations and the test builder the backend tests draw from.
#include "render/SceneFrame.h"

#include "support/ByteWriter.h"
#include "support/SceneFrameBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

namespace R = Engine::Render;
using Karnwick::Testing::ByteWriter;
using Karnwick::Testing::SceneFrameBuilder;

// Copies the object's memory as it lies, padding included, so a comparison with a written dump
// fixes the size, the order and the offset of the fields at once. It suits only types that may be
// copied byte by byte.
template <typename T> std::vector<std::uint8_t> BytesOf(const T& value) {
    std::vector<std::uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// A record in zeroed storage, so that padding inside a texture binding dumps as zero.
template <typename T> class ZeroedRecord {
public:
    // The storage has to be cleared before the record is constructed in it. Clearing afterwards
    // would wipe the reset values, such as the ones in the texture matrix, that the dump is meant
    // to show.
    ZeroedRecord() {
        std::memset(storage_, 0, sizeof storage_);
        record_ = new (storage_) T();
    }
    // A record constructed in place is not destroyed with its storage, so its destructor is called
    // here by hand.
    ~ZeroedRecord() { record_->~T(); }
    // The pointer refers to this object's own storage. A copied holder would point into the other
    // one and destroy the same record twice.
    ZeroedRecord(const ZeroedRecord&) = delete;
    ZeroedRecord& operator=(const ZeroedRecord&) = delete;
    T& operator*() { return *record_; }
    T* operator->() { return record_; }

private:
    // A plain byte array has no alignment of its own beyond one byte, so it takes that of the
    // record constructed in it.
    alignas(T) unsigned char storage_[sizeof(T)];
    T* record_;
};

// Writes one texture binding as 48 bytes: two 64-bit words, the four sizes and classes, another
// 64-bit word, four bytes of small fields and the key. The fields that the tests leave unset are
// written as zero. An untouched binding still has one mip level, which is why callers pass 1 for
// it.
void WriteBinding(ByteWriter& w, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                  std::uint32_t blockClass, std::uint32_t key) {
    w.U64(0).U64(0).U32(width).U32(height).U32(levels).U32(blockClass).U64(0).U8(0).U8(0).U16(0).U32(key);
}

// The expected dump adds up to 64 bytes: 36 for position, coordinates, colour and normal, 8 for
// the two further colours and 20 for the skin. Inserting or reordering a field shifts everything
// after it and fails the comparison.
TEST(SceneFrameLayout, ASceneVertexDumpsItsFieldsAtTheirOffsets) {
    R::SceneVertex v = SceneFrameBuilder::Vertex(1, 2, 3, 0x11223344u);
    v.uv[0] = 0.5f;
    v.uv[1] = 0.25f;
    v.normal[2] = -1.0f;
    v.skin.bones[0] = 2;
    v.skin.bones[1] = 5;
    v.skin.weights[0] = 0.75f;
    v.skin.weights[1] = 0.25f;
    ByteWriter w;
    w.F32(1).F32(2).F32(3).F32(0.5f).F32(0.25f).U32(0x11223344u).F32(0).F32(0).F32(-1);
    // The builder's third colour is the first with the top bit of its three low bytes flipped, so
    // 0x11223344 becomes 0x11A2B3C4. The highest byte stays as it was.
    w.U32(0xFF808080u).U32(0x11223344u ^ 0x808080u);
    // Unused bone slots hold -1, which reads as 0xFFFF in 16 bits. There are four bone slots but
    // only three stored weights.
    w.U16(2).U16(5).U16(0xFFFF).U16(0xFFFF).F32(0.75f).F32(0.25f).F32(0);
    EXPECT_EQ(BytesOf(v), w.Take());
}

// Fields set here are mixed with fields left alone, so one dump fixes both the offsets and the
// reset values. The expected record is 256 bytes long, of which the three texture bindings take
// the first 144.
TEST(SceneFrameLayout, AMaterialRecordDumpsItsResetValuesAndFields) {
    ZeroedRecord<R::MaterialRecord> m;
    m->texture.width = 64;
    m->texture.height = 32;
    m->texture.mipCount = 7;
    m->texture.blockClass = 1;
    m->texture.key = 0x0A000010u;
    m->passKind = 8;
    m->blendIndex = 16;
    m->shadowToAlpha = 1;
    m->firstLight = 2;
    m->lightCount = 3;
    m->specularColour = 0xFF0000FFu;
    m->depthBias = -0.000002f;
    m->uvMatrix[4] = 0.5f;
    m->uvAnimated = 1;
    ByteWriter w;
    WriteBinding(w, 64, 32, 7, 1, 0x0A000010u);
    WriteBinding(w, 0, 0, 1, 0, 0);
    WriteBinding(w, 0, 0, 1, 0, 0);
    // Kinds, classes, colours.
    w.U32(8).U32(0).U32(16).U32(1).U32(0).U32(0xFF808080u).U32(0xFF808080u).U32(0);
    // Depth write and test, lit, native blend, cutout, player shadow receiver, shadow to alpha, reserved.
    w.U8(1).U8(1).U8(1).U8(1).U8(0).U8(0).U8(1).U8(0);
    w.U32(2).U32(3).U32(5).U32(0xFF0000FFu);
    // The bias is written from the same literal as the one assigned above, so both sides round to
    // the same bits and a byte comparison of floats is valid.
    w.F32(-0.000002f).F32(0).F32(1.0f).F32(-1.0f).F32(0);
    // The matrix resets to an identity followed by a zero offset. Element 4 is the first offset
    // value, which is why the 0.5 stands after the four matrix numbers.
    w.F32(1).F32(0).F32(0).F32(1).F32(0.5f).F32(0);
    // Six one-byte flags end at byte 250, and six filler bytes bring the record to 256.
    w.U8(0).U8(0).U8(0).U8(1).U8(1).U8(1).Fill(6);
    EXPECT_EQ(BytesOf(*m), w.Take());
}

// Only the first of four lights is filled in, so the dump also shows that unused lights stay zero
// and that the count comes after the whole array and not after the lights in use.
TEST(SceneFrameLayout, ALightSetDumpsItsAmbientLightsAndCount) {
    R::LightSetRecord set;
    set.ambient[0] = 0.25f;
    set.ambient[1] = 0.5f;
    set.ambient[2] = 1.0f;
    R::SceneLight& spot = set.lights[0];
    spot.position[0] = 1;
    spot.position[1] = 2;
    spot.position[2] = 3;
    spot.direction[2] = -1;
    spot.colour[0] = spot.colour[1] = spot.colour[2] = 1;
    spot.specularColour[0] = spot.specularColour[1] = spot.specularColour[2] = 0.5f;
    spot.type = R::SpotLight;
    spot.innerRange = 2;
    spot.outerRange = 10;
    spot.innerConeCosine = 0.9f;
    spot.outerConeCosine = 0.8f;
    set.lightCount = 1;
    set.lightingEnabled = 1;
    ByteWriter w;
    w.F32(0.25f).F32(0.5f).F32(1.0f);
    w.F32(1).F32(2).F32(3).F32(0).F32(0).F32(-1).F32(1).F32(1).F32(1).F32(0.5f).F32(0.5f).F32(0.5f);
    w.U32(4).F32(2).F32(10).F32(0.9f).F32(0.8f);
    // One light takes 68 bytes, twelve floats and then the type with four more floats, so three
    // unused lights take 204. The enabled flag is one byte, and three more bring the set to 292.
    w.Fill(3 * 68).U32(1).U8(1).Fill(3);
    EXPECT_EQ(BytesOf(set), w.Take());
}

// The positions that mark a start use a special value for none, because 0 is a real item. The
// effect range ends at 0 while its start is none, so a loop from start to end runs over nothing.
void ExpectResetMarkers(const R::SceneFrame& f) {
    EXPECT_EQ(f.effectPassFlag, 0);
    EXPECT_EQ(f.firstEffectItem, R::NoScenePosition);
    EXPECT_EQ(f.endEffectItem, 0u);
    EXPECT_EQ(f.endPostSourceItem, R::NoScenePosition);
    EXPECT_EQ(f.firstScreenItem, R::NoScenePosition);
    EXPECT_EQ(f.leadingItemCount, 0u);
    EXPECT_EQ(f.thirdGameFactor, 1.0f);
}

TEST(SceneFrame, ResetEmptiesEveryListKeepsItsRoomAndLeavesTheViewport) {
    SceneFrameBuilder builder(320, 200);
    // This is a reference to the frame the builder goes on filling, so the builder calls and the
    // direct writes below all reach the same object.
    R::SceneFrame& f = builder.Frame();
    // Eight batches make the lists grow to 24 vertices and 8 triangle items, so there is real
    // capacity for the reset to keep or lose.
    for (int i = 0; i < 8; ++i)
        builder
            .Triangles({SceneFrameBuilder::Vertex(0, 0, 0), SceneFrameBuilder::Vertex(1, 0, 0),
                        SceneFrameBuilder::Vertex(0, 1, 0)},
                       {0, 1, 2})
            .Lights({});
    builder.Quads({{}});
    f.halos.emplace_back();
    f.playerShadowKey = 0x11;
    f.playerShadowSize = 1024;
    f.playerShadow.projectionCount = 2;
    f.playerShadow.casters[1] = {0, 1};
    f.shadowCasters.emplace_back();
    f.shadowMaps.size = 512;
    f.shadowMaps.maps.emplace_back().casters.emplace_back();
    f.objectShadows.size = 256;
    f.objectShadows.receiverSets.emplace_back().pieces.emplace_back();
    f.rift.active = 1;
    f.rift.clock = 12.0f;
    f.postParameters.pinchVertices.emplace_back();
    // The value must differ from its reset value, which is 1 here and not 0. Writing 1 would let a
    // reset that forgets this field pass.
    f.postParameters.smoothRestart = 0;
    f.screenEffects.ranges.emplace_back();
    f.screenEffects.noise.mipCount = 4;
    f.effectPassFlag = 1;
    f.firstEffectItem = 2;
    f.endEffectItem = 5;
    f.endPostSourceItem = 6;
    f.firstScreenItem = 7;
    f.leadingItemCount = 1;
    f.thirdGameFactor = 0.0f;
    f.debugLines.emplace_back();
    // Capacities are read before the reset, since they are compared with those left after it. A
    // reset that assigned a new frame would empty the lists too, but would give their memory back.
    const std::size_t vertexRoom = f.vertices.capacity();
    const std::size_t itemRoom = f.items.capacity();

    f.ResetForBuild();
    EXPECT_EQ(f.width, 320u);
    EXPECT_EQ(f.height, 200u);
    EXPECT_TRUE(f.vertices.empty() && f.indices.empty() && f.items.empty() && f.materials.empty() &&
                f.lightSets.empty() && f.quads.empty() && f.halos.empty() && f.debugLines.empty());
    EXPECT_EQ(f.vertices.capacity(), vertexRoom) << "lists keep their room";
    EXPECT_EQ(f.items.capacity(), itemRoom);
    EXPECT_EQ(f.playerShadowKey, 0u);
    EXPECT_EQ(f.playerShadowSize, 0u);
    EXPECT_EQ(f.playerShadow.projectionCount, 0u);
    EXPECT_TRUE(f.playerShadow.casters[1].empty());
    EXPECT_TRUE(f.shadowCasters.empty());
    EXPECT_EQ(f.shadowMaps.size, 0u);
    EXPECT_TRUE(f.shadowMaps.maps.empty());
    EXPECT_EQ(f.objectShadows.size, 0u);
    EXPECT_TRUE(f.objectShadows.receiverSets.empty());
    // The whole block is compared as bytes, so a field that the reset misses shows up without
    // being named here.
    const std::vector<std::uint8_t> zeroRift(sizeof(R::RiftBlock), 0);
    EXPECT_EQ(BytesOf(f.rift), zeroRift);
    EXPECT_TRUE(f.postParameters.pinchVertices.empty());
    EXPECT_EQ(f.postParameters.smoothRestart, 1);
    EXPECT_TRUE(f.screenEffects.ranges.empty());
    EXPECT_EQ(f.screenEffects.noise.mipCount, 1u);
    ExpectResetMarkers(f);
}

TEST(SceneFrame, AnEmptyViewportCarriesOnlyResetValues) {
    R::SceneFrame f;
    f.ResetForBuild();
    EXPECT_EQ(f.width, 0u);
    EXPECT_TRUE(f.items.empty() && f.opaqueItems.empty() && f.haloItems.empty() && f.lateItems.empty());
    EXPECT_TRUE(f.geometries.empty());
    ExpectResetMarkers(f);

    // A new item is already usable in part: its world matrix ends in 1 like an identity, while its
    // clip matrix is zero until someone fills it. The sequence starts at -1, below the first real
    // number, 0.
    const R::DrawItem item;
    EXPECT_EQ(item.lightSet, R::NoScenePosition);
    EXPECT_EQ(item.objectToWorld[3][3], 1.0f);
    EXPECT_EQ(item.objectToClip[3][3], 0.0f);
    // A scale of one half and an offset of one half bring a normal component from the range -1 to
    // 1 into 0 to 1. The first scale is negative, which mirrors that axis.
    EXPECT_EQ(item.normalToUv[0][0], -0.5f);
    EXPECT_EQ(item.normalToUv[1][3], 0.5f);
    EXPECT_EQ(item.geometry, R::FrameTriangles);
    EXPECT_EQ(item.cullMode, 1u);
    EXPECT_EQ(item.sortLayer, 4u);
    EXPECT_EQ(item.sequence, -1);
    EXPECT_EQ(item.firstSkinBone, R::NoScenePosition);
}

// The calls mix all three sources of indices and use the same geometry twice, in two different
// lists, so the builder has to keep its running offsets correct across batches of different kinds.
TEST(SceneFrame, TheBuilderKeepsEveryRangeInsideItsLists) {
    auto geometry = std::make_shared<R::SceneGeometry>();
    geometry->vertices.resize(4);
    geometry->indices = {0, 1, 2, 2, 1, 3};
    SceneFrameBuilder builder;
    builder
        .Triangles({SceneFrameBuilder::Vertex(0, 0, 0), SceneFrameBuilder::Vertex(1, 0, 0),
                    SceneFrameBuilder::Vertex(0, 1, 0)},
                   {0, 1, 2}, {R::MaterialRecord{}, R::MaterialRecord{}})
        .Geometry(geometry)
        .Geometry(geometry, {{}}, SceneFrameBuilder::List::Opaque)
        .Quads({{}, {}})
        .Triangles({SceneFrameBuilder::Vertex(0, 0, 1), SceneFrameBuilder::Vertex(1, 0, 1),
                    SceneFrameBuilder::Vertex(0, 1, 1)},
                   {2, 1, 0});
    const R::SceneFrame f = builder.Take();
    EXPECT_EQ(f.geometries.size(), 1u) << "each geometry once";
    ASSERT_EQ(f.items.size(), 4u);
    EXPECT_EQ(f.items[1].geometry, 0);
    EXPECT_EQ(f.opaqueItems[0].geometry, 0);
    EXPECT_EQ(f.items[2].geometry, R::FrameQuads);
    EXPECT_EQ(f.items[2].indexCount % 6, 0u);
    // A quad counts as six indices, so two quads give 12.
    EXPECT_EQ(f.items[2].indexCount, 12u);
    EXPECT_EQ(f.items[3].firstIndex, 3u);
    // The second batch starts with its own index 2, and the first batch put three vertices before
    // it, giving 2 + 3 = 5.
    EXPECT_EQ(f.indices[3], 5u) << "indices of a later batch point past the earlier vertices";
    std::uint32_t materials = 0;
    for (const auto* list : {&f.items, &f.opaqueItems})
        for (const R::DrawItem& item : *list) {
            // The limit depends on where the item's indices come from: the frame's own index list,
            // six for each quad, or the geometry's list. The two special values must be tested
            // first, because they are not positions in the list of geometries.
            EXPECT_LE(item.firstIndex + item.indexCount, item.geometry == R::FrameTriangles ? f.indices.size()
                                                         : item.geometry == R::FrameQuads
                                                             ? 6 * f.quads.size()
                                                             : f.geometries[item.geometry]->indices.size());
            materials += item.materialCount;
        }
    // The counts of the items add up to the length of the material list, so no record is left
    // without an item.
    EXPECT_EQ(materials, f.materials.size());
}

} // namespace
