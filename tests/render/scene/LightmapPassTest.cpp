// The lightmap pass: the queue, the checks that skip a draw, the late item with its one record, the
// triangles kept and the fog each entry is drawn in.
#include "render/scene/LightmapPass.h"

#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "render/scene/FogVolumes.h"
#include "resources/textures/TextureStore.h"
#include "support/ByteWriter.h"
#include "support/LightmapFixtures.h"
#include "support/OptimizedMeshBuilder.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::LightmapVertexData;
using Karnwick::Testing::OptimizedMeshBuilder;
using Karnwick::Testing::WorldBuilder;
namespace tx = Engine::Resource::Textures;
namespace Objects = Engine::World::Objects;

constexpr std::uint32_t Lightmap = 0x7E1B0001;   // 4 x 4 with pixels
// Keeps two failures apart: this key finds a record that holds no bytes, while Unknown finds no
// record at all.
constexpr std::uint32_t NoPixels = 0x7E1B0002;   // registered, nothing to draw
constexpr std::uint32_t Unknown = 0x7E1B0003;    // never registered

const float Identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Each test runs on a fresh process-wide texture store, a frame that already holds geometry, and
// saved copies of the global fog state. The usual path is Prepare, then either DrawLightmapPass
// directly or QueueLightmapObject followed by SubmitLightmapPasses; the checks then read what was
// appended to the frame.
class LightmapPassTest : public testing::Test {
protected:
    void SetUp() override {
        tx::InstallStore(std::make_unique<tx::Store>());
        AddTexture(Lightmap, true);
        AddTexture(NoPixels, false);
        savedFog_ = Fog();
        fogWas_ = Engine::Config::CurrentSettings().video.fogEnabled;
        // Sizes other than zero make the rebasing visible: mesh index 0 must become frame index 5,
        // and the first new index must land at position 2.
        frame.vertices.resize(5); // earlier geometry of the frame
        frame.indices.resize(2);
    }
    void TearDown() override {
        // The setting and the fog state are process-wide, so leaving them changed would alter the
        // outcome of later tests.
        Engine::Config::CurrentSettings().video.fogEnabled = fogWas_;
        Fog() = savedFog_;
        tx::InstallStore(nullptr);
    }

    static void AddTexture(std::uint32_t key, bool pixels) {
        auto record = tx::NewTexture();
        record->key = key;
        record->width = record->height = 4;
        // 64 bytes are four for each of the 4 x 4 texels. Without them the record can still be
        // found by its key but has nothing to draw.
        if (pixels)
            record->pixels.assign(64, 0x44);
        // Ownership passes to the store here, so the fields have to be filled in before this line.
        tx::InsertTexture(std::move(record));
    }

    // Four vertices: triangles (0 1 2), (1 2 4) with 4 = N, (2 3 0).
    void MakeMesh() {
        // With four vertices the valid indices are 0 to 3, so index 4 is the smallest one out of
        // range. Its triangle has to go as a whole, which leaves two triangles of the three.
        mesh.optimizedGeometry = std::move(
            OptimizedMeshBuilder(2, 36).Vertices(4).Triangle(0, 1, 2).Triangle(1, 2, 4).Triangle(2, 3, 0)).Build();
    }

    // A visual of the mesh with its lightmap and four 16-byte lightmap elements.
    void Prepare(ObjectVisual& visual) {
        // Builds the geometry anew on each call, so a case that shortened or reset the shared mesh
        // does not affect the next one.
        MakeMesh();
        visual.graphicTree = &mesh;
        visual.parameters.textureKey = Lightmap;
        visual.secondaryData = LightmapVertexData(4, 16);
    }

    SceneFrame frame;
    Engine::Resource::MeshRecord mesh;
    FogRecord fog;

private:
    FogState savedFog_;
    bool fogWas_ = true;
};

TEST_F(LightmapPassTest, DrawsTheWholeTrianglesInsideTheMeshAsOneLateItem) {
    ObjectVisual visual;
    Prepare(visual);
    // Row 3 holds the translation. World and clip differ there (2 against 0 at [3][1], 3 against 9
    // at [3][2]), so passing them on in the wrong order would fail the checks below.
    const float world[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}};
    const float clip[4][4] = {{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, {0, 0, 9, 1}};
    fog = {1, {}, 0x00112233u, 4.0f, 40.0f, 0.5f};
    LightmapDrawOptions options;
    // This option ends up in the record's depthTest: 0 here, 1 in the dump test.
    options.visualFlag24 = 0;
    options.cullMode = 2;
    DrawLightmapPass(visual, &mesh, world, clip, options, fog, frame);

    ASSERT_EQ(frame.lateItems.size(), 1u);
    EXPECT_TRUE(frame.items.empty());
    const DrawItem& item = frame.lateItems[0];
    EXPECT_EQ(item.firstIndex, 2u);
    EXPECT_EQ(item.indexCount, 6u) << "the triangle with index N is left out";
    // The two kept triangles, (0 1 2) and (2 3 0), are moved up by the five earlier vertices: 0 +
    // 5 = 5, 3 + 5 = 8.
    EXPECT_EQ(std::vector<std::uint32_t>(frame.indices.begin() + 2, frame.indices.end()),
              (std::vector<std::uint32_t>{5, 6, 7, 7, 8, 5}));
    EXPECT_EQ(item.objectToWorld[3][1], 2.0f);
    EXPECT_EQ(item.objectToClip[3][2], 9.0f);
    EXPECT_EQ(item.cullMode, 2u);
    EXPECT_EQ(item.fog.end, 40.0f);
    EXPECT_EQ(item.fog.colour, 0x00112233u);

    ASSERT_EQ(frame.vertices.size(), 9u);
    // Frame vertex 8 is mesh vertex 3, after the five earlier ones. The expected x of 3, the
    // colour's low byte 3 and the uv of 3 and 30 all belong to that vertex.
    const SceneVertex& v = frame.vertices[8];
    EXPECT_EQ(v.position[0], 3.0f);
    EXPECT_EQ(v.colour, 0xFF000003u);
    EXPECT_EQ(v.uv[0], 3.0f);
    EXPECT_EQ(v.uv[1], 30.0f);
    EXPECT_EQ(v.normal[2], 0.0f) << "the mesh's normal is not used";
    EXPECT_EQ(v.secondColour, 0xFF808080u);
    EXPECT_EQ(v.thirdColour, 0xFF808080u);
    EXPECT_EQ(v.skin.weights[0], 0.0f);

    ASSERT_EQ(item.materialCount, 1u);
    const MaterialRecord& r = frame.materials[item.firstMaterial];
    EXPECT_EQ(r.passKind, LightmapPass);
    EXPECT_EQ(r.blendIndex, 13u);
    EXPECT_EQ(r.depthTest, 0);
    EXPECT_EQ(r.depthWrite, 0);
    EXPECT_EQ(r.litFlag, 0);
    // Set because fog applies to this draw; with fog off in the options or in the video settings
    // the same field is 0.
    EXPECT_EQ(r.nativeBlend, 1);
    EXPECT_EQ(r.texture.key, Lightmap);
    EXPECT_NE(r.texture.data, nullptr);
}

TEST_F(LightmapPassTest, TheRecordAfterItsTextureBindingsMatchesItsDump) {
    ObjectVisual visual;
    Prepare(visual);
    LightmapDrawOptions options;
    options.visualFlag24 = 1;
    // Turns fog off for this draw, which is why the native blend byte in the dump is 0.
    options.fog = 0;
    DrawLightmapPass(visual, &mesh, Identity, Identity, options, fog, frame);
    ASSERT_EQ(frame.materials.size(), 1u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&frame.materials[0]);
    // Starts at passKind because the texture bindings before it hold data pointers, whose values
    // change from run to run.
    const std::vector<std::uint8_t> tail(bytes + offsetof(MaterialRecord, passKind), bytes + sizeof(MaterialRecord));
    // The expected tail is 112 bytes: 32 of leading words, 8 flag bytes, 16 of words, 20 and 24 of
    // floats, then 12 bytes that include the filler. Adding, moving or resizing a member after
    // passKind breaks the comparison, and so does padding that is not cleared.
    Karnwick::Testing::ByteWriter w;
    // Pass kind 7, no alpha test, blend 13, class 1, colour mode 0, the two neutral colours, no combine.
    w.U32(7).U32(0).U32(13).U32(1).U32(0).U32(0xFF808080u).U32(0xFF808080u).U32(0);
    // Depth write off, depth test from the options, unlit, no native blend (fog off), the rest clear.
    w.U8(0).U8(1).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
    w.U32(0).U32(0).U32(5).U32(0xFFFFFFFFu);
    w.F32(0).F32(0).F32(1.0f).F32(-1.0f).F32(0);
    w.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0);
    w.U8(0).U8(0).U8(0).U8(1).U8(1).U8(0).Fill(6);
    EXPECT_EQ(tail, w.Take());
}

TEST_F(LightmapPassTest, MissingOrMismatchedDataDrawsNothingAndAddsNoRecord) {
    struct Case {
        std::string name;
        std::function<void(ObjectVisual&)> spoil;
    };
    // Each entry breaks one thing in a visual that Prepare has just made drawable, so a failure
    // points to the one check that let it through.
    const std::vector<Case> cases = {
        {"stride 8", [](ObjectVisual& v) { v.secondaryData = LightmapVertexData(4, 8); }},
        {"count 3 for 4 vertices", [](ObjectVisual& v) { v.secondaryData = LightmapVertexData(3, 12); }},
        {"bytes short of the count",
         [](ObjectVisual& v) {
             // Four elements of 12 bytes need 48, so 47 is one byte short although count and
             // stride still agree with the mesh.
             v.secondaryData = LightmapVertexData(4, 12);
             v.secondaryData->bytes.resize(47);
         }},
        {"no secondary data", [](ObjectVisual& v) { v.secondaryData.reset(); }},
        {"no lightmap key", [](ObjectVisual& v) { v.parameters.textureKey = 0; }},
        {"unknown lightmap", [](ObjectVisual& v) { v.parameters.textureKey = Unknown; }},
        {"lightmap without pixels", [](ObjectVisual& v) { v.parameters.textureKey = NoPixels; }},
        {"positions short of the count",
         [this](ObjectVisual&) { mesh.optimizedGeometry->streams.positions.resize(9); }},
        {"no optimized mesh", [this](ObjectVisual&) { mesh.optimizedGeometry.reset(); }},
        {"index groups all outside",
         [this](ObjectVisual&) {
             // The mesh has nine indices. 6 + 6 and 0 + 12 both end at 12, past the end, and
             // 0xFFFFFFFF + 3 wraps to 2 in 32 bits, so a range check on the wrapped sum would
             // wrongly accept it.
             mesh.optimizedGeometry->subMeshes = {{0, 6, 6}, {0, 0, 12}, {0, 0xFFFFFFFFu, 3}};
         }},
    };
    for (const Case& c : cases) {
        ObjectVisual visual;
        Prepare(visual);
        // Has to follow Prepare, since some cases change the geometry that Prepare creates.
        c.spoil(visual);
        DrawLightmapPass(visual, &mesh, Identity, Identity, {}, fog, frame);
        EXPECT_TRUE(frame.lateItems.empty()) << c.name;
        EXPECT_TRUE(frame.materials.empty()) << c.name;
        // The frame is shared by the whole loop, so the sizes must still be those from SetUp after
        // every case: a skipped draw may not leave vertices behind.
        EXPECT_EQ(frame.vertices.size(), 5u) << c.name;
        EXPECT_EQ(frame.indices.size(), 2u) << c.name;
    }
}

TEST_F(LightmapPassTest, FindsTheMeshOrTheFirstMeshOfAList) {
    ObjectVisual visual;
    EXPECT_EQ(FindMeshGeometry(visual), nullptr);
    visual.graphicTree = &mesh;
    EXPECT_EQ(FindMeshGeometry(visual), &mesh);
    Engine::Resource::ListNode list;
    Engine::Resource::LightNode light;
    Engine::Resource::MeshRecord second;
    // The null child and the light are passed over, and the search stops at the first mesh, so
    // second is not returned.
    list.children = {nullptr, &light, &mesh, &second};
    visual.graphicTree = &list;
    EXPECT_EQ(FindMeshGeometry(visual), &mesh);
    list.children = {&light};
    EXPECT_EQ(FindMeshGeometry(visual), nullptr);
    visual.graphicTree = &light;
    EXPECT_EQ(FindMeshGeometry(visual), nullptr);
}

TEST_F(LightmapPassTest, SubmissionDrawsLiveEntriesInTheirFogAndEmptiesTheQueue) {
    WorldBuilder world;
    vur::ziz::GameObject& fogged = world.Object(0x1000 | 0x4000);
    vur::ziz::GameObject& strayFog = world.Object(0x1000 | 0x4000);
    vur::ziz::GameObject& plain = world.Object(0x1000 | 0x4000);
    vur::ziz::GameObject& dies = world.Object(0x1000 | 0x4000);
    vur::ziz::GameObject& volume = world.Object(0);
    vur::ziz::GameObject& notAVolume = world.Object(0);
    // Never entered in the registry, so the queue has to store an empty reference for it rather
    // than its address.
    vur::ziz::GameObject unregistered;
    for (vur::ziz::GameObject* o : {&fogged, &strayFog, &plain, &dies})
        Prepare(*o->visual);
    fogged.visual->fogObject = &volume;
    strayFog.visual->fogObject = &notAVolume; // has no entry in the fog list
    Fog().entries.assign(2, {});
    Fog().entries[0].object = &volume;
    Fog().entries[0].record = {1, {}, 0x00AA0000u, 1.0f, 11.0f, 1.0f};
    Fog().entries[1].record = {1, {}, 0x000000BBu, 2.0f, 22.0f, 1.0f};
    // Entry 1 is the selected fog, used for an object that names no fog object; its end of 22
    // tells it apart from the 11 of entry 0.
    Fog().selected = 1;

    LightmapQueue queue;
    for (vur::ziz::GameObject* o : {&fogged, &strayFog, &plain, &unregistered, &dies})
        QueueLightmapObject(queue, o, Identity, Identity);
    ASSERT_EQ(queue.size(), 5u);
    EXPECT_EQ(queue[3].object, nullptr) << "an unregistered object is not referenced";
    EXPECT_EQ(queue[4].object.get(), &dies);
    // Happens between queueing and submission, so the entry was valid when stored and must be
    // found dead when drawn. Five entries less this one and the unregistered one leave three
    // items, in queue order.
    Objects::Unregister(&dies);

    SubmitLightmapPasses(queue, {}, fog, frame);
    EXPECT_TRUE(queue.empty());
    ASSERT_EQ(frame.lateItems.size(), 3u);
    EXPECT_EQ(frame.lateItems[0].fog.end, 11.0f) << "the fog object's own record";
    EXPECT_EQ(frame.lateItems[1].fog.enabled, 0) << "a fog object without an entry: no fog, not the last one";
    EXPECT_EQ(frame.lateItems[1].fog.end, 0.0f);
    EXPECT_EQ(frame.lateItems[2].fog.end, 22.0f) << "no fog object: the fog around the camera";

    Engine::Config::CurrentSettings().video.fogEnabled = false;
    // Items from the first submission stay in the frame, so this draw is number 3 in the late
    // list.
    QueueLightmapObject(queue, &fogged, Identity, Identity);
    SubmitLightmapPasses(queue, {}, fog, frame);
    ASSERT_EQ(frame.lateItems.size(), 4u);
    EXPECT_EQ(frame.lateItems[3].fog.enabled, 0);
    EXPECT_EQ(frame.materials[frame.lateItems[3].firstMaterial].nativeBlend, 0);

    QueueLightmapObject(queue, &unregistered, Identity, Identity);
    SubmitLightmapPasses(queue, {}, fog, frame);
    EXPECT_TRUE(queue.empty()) << "emptied also when every entry was skipped";
    EXPECT_EQ(frame.lateItems.size(), 4u);
}

} // namespace
