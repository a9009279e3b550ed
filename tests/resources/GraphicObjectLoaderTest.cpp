/*
 * Builds graphic records from resource bytes composed in memory and checks the fields, flags and
 * lists that come out, along with the data that is refused. The writers turn a field struct into
 * bytes, BuildGraphicObject reads them, and a test then looks at the returned pointer, the shared
 * record lists and the request queue. Those lists, the queue, the game index and the runtime hooks
 * are global, so tests with several cases clear the state between them. What a failed build leaves
 * behind is part of what is checked: some record types are freed, others stay in their list. The
 * last test goes through an archive and the request queue instead.
 */
#include "resources/GraphicObjectLoader.h"

#include "archive/BigFile.h"
#include "core/AppState.h"
#include "render/Material.h"
#include "render/MaterialAnimation.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "resources/RuntimeHooks.h"
#include "resources/textures/Registry.h"
#include "resources/textures/Texture.h"
#include "support/BigWriter.h"
#include "support/GraphicObjectState.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/TempFolder.h"
#include "world/view/TextVisuals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace Resource = Engine::Resource;
namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

// GoogleTest constructs this fixture anew for each test. The members are initialised in
// declaration order, so state is set up before lists is bound. Since lists is a reference to the
// global lists and not a copy, it shows what each build adds, also after a Clear in the middle of
// a test.
class GraphicObjectLoaderTest : public ::testing::Test {
protected:
    Resource::GraphicObject* Build(const Bytes& resource) { return Resource::BuildGraphicObject(resource); }
    // The cast is unchecked, so T must be the record type that the resource's type word produces.
    // A null result stays null through the cast, which lets the callers test for a refused build.
    template <class T> T* BuildAs(const Bytes& resource) { return static_cast<T*>(Build(resource)); }

    GraphicObjectState state{1};
    Resource::GraphicObjectLists& lists = Resource::GraphicObjects();
};

// Copies the bit pattern without converting the number, so 1.0f gives 0x3F800000 and not 1. The
// type 13 test needs this to compare floats stored in integer words.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Five vertices, two coordinate pairs, one element of two triangles.
MeshFields SmallMesh() {
    MeshFields mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 2};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.colours = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    mesh.colourCount = 3;
    mesh.coordinates = {0, 0, 1, 1};
    // A triangle lists three position indexes, then three coordinate indexes. Position 9 and
    // coordinate 5 in the second triangle are out of range on purpose, so tests that build this
    // mesh unchanged also go through the clamping.
    mesh.elements = {{7, {{{0, 1, 2}, {0, 1, 1}}, {{9, 3, 4}, {1, 5, 0}}}}};
    return mesh;
}

TEST_F(GraphicObjectLoaderTest, ShortHeadersFailAndUnbuiltTypesGiveEmptyRecords) {
    // These seven bytes hold one whole 32-bit word and only three bytes of a second one.
    EXPECT_EQ(Build(Bytes{1, 0, 0, 0, 0, 0, 0}), nullptr);
    for (std::uint32_t type : {0u, 3u, 7u, 9u, 14u, 0xFFFFFFFFu}) {
        Resource::GraphicObject* node = Build(GraphicResource(type, 0));
        ASSERT_NE(node, nullptr) << type;
        EXPECT_EQ(node->type, Resource::GraphicEmpty) << type;
    }
    // One record for each of the six types in the loop, so the short header above added nothing to
    // the list.
    EXPECT_EQ(lists.headers.size(), 6u);
}

TEST_F(GraphicObjectLoaderTest, MeshKeepsItsStreamsAndClampsItsIndices) {
    MeshFields fields = SmallMesh();
    // The stored value is 0x2020 and the record must hold 0x3024, so the build keeps both bits and
    // adds 0x1000 and 0x4.
    fields.renderFlags = 0x2000 | 0x20;
    const auto* mesh = BuildAs<Resource::MeshRecord>(MeshResource(fields));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertexCount, 5);
    EXPECT_EQ(mesh->renderFlags, 0x3024u) << "rewritten as the renderers read it";
    EXPECT_EQ(mesh->positions, fields.positions);
    EXPECT_EQ(mesh->normals, fields.normals);
    EXPECT_EQ(mesh->colours, fields.colours);
    EXPECT_EQ(mesh->textureCoordinates, fields.coordinates);
    ASSERT_EQ(mesh->elements.size(), 1u);
    EXPECT_EQ(mesh->elements[0].material, 7u);
    EXPECT_EQ(mesh->elements[0].firstIndex, 0u);
    EXPECT_EQ(mesh->elements[0].indexCount, 6u);
    // Position 9 of five vertices becomes 4; coordinate 5 of two pairs becomes 1.
    EXPECT_EQ(mesh->positionIndices, (std::vector<std::uint16_t>{0, 1, 2, 4, 3, 4}));
    // The triangles' coordinate indexes are {0, 1, 1} and {1, 5, 0}; only the 5 lies past the two
    // pairs and is lowered to 1.
    EXPECT_EQ(mesh->textureIndices, (std::vector<std::uint16_t>{0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(mesh->bones, nullptr);
    EXPECT_EQ(mesh->optimizedGeometry, nullptr);
    ASSERT_EQ(lists.meshes.size(), 1u);
    // The returned pointer refers to the record held by the list, so it is valid only as long as
    // the list keeps that record.
    EXPECT_EQ(lists.meshes[0].get(), mesh);
}

TEST_F(GraphicObjectLoaderTest, ElementsStartWhereThePreviousEnded) {
    MeshFields fields = SmallMesh();
    // With no coordinate pairs there is no last pair to clamp to, which is why the 7 stored below
    // has to come through unchanged.
    fields.coordinates.clear();
    fields.elements.push_back({3, {{{1, 1, 1}, {7, 7, 7}}}});
    const auto* mesh = BuildAs<Resource::MeshRecord>(MeshResource(fields));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->elements.size(), 2u);
    // The first element takes two triangles of three indexes, 0 to 5, so the second begins at 6
    // and has three of its own.
    EXPECT_EQ(mesh->elements[1].firstIndex, 6u);
    EXPECT_EQ(mesh->elements[1].indexCount, 3u);
    EXPECT_EQ(mesh->textureIndices.back(), 7u) << "without coordinates the index is kept as stored";
}

TEST_F(GraphicObjectLoaderTest, OldMeshesReadBonesLastFirstAndNoNormals) {
    MeshFields fields = SmallMesh();
    fields.version = 2;
    fields.boneValue = 0x55;
    // A bone is given as its id, its classification, a number that shows up in the transform's
    // first cell, and its words. The classification's bits 0x2, 0x4 and 0x8 become the three
    // transform flags in that order, so 0xE gives {1, 1, 1} and 0x4 gives {0, 1, 0}.
    fields.bones = {{1, 0x2, 1.0f, {10}}, {2, 0x4, 2.0f, {}}, {3, 0xE, 3.0f, {30, 31}}};
    fields.renderFlags = 0xFFFF;
    const auto* mesh = BuildAs<Resource::MeshRecord>(MeshResource(fields));
    ASSERT_NE(mesh, nullptr);
    // The fields ask for 0xFFFF, yet a version 2 mesh ends up with no render flags; the normals
    // set by SmallMesh are likewise absent from the record.
    EXPECT_EQ(mesh->renderFlags, 0u);
    EXPECT_TRUE(mesh->normals.empty());
    ASSERT_NE(mesh->bones, nullptr);
    EXPECT_EQ(mesh->bones->value, 0x55);
    ASSERT_EQ(mesh->bones->bones.size(), 3u);
    const auto& bones = mesh->bones->bones;
    // The bone stored last, id 3, comes first in the record. Code that pairs bones with their
    // stored positions has to count from the end.
    EXPECT_EQ(bones[0].id, 3);
    EXPECT_EQ(bones[0].transform.m[0][0], 3.0f);
    EXPECT_EQ(bones[0].words, (std::vector<std::uint32_t>{30, 31}));
    EXPECT_EQ(bones[0].flags, (Engine::Math::Transform::Flags{1, 1, 1}));
    EXPECT_EQ(bones[1].id, 2);
    EXPECT_EQ(bones[1].flags, (Engine::Math::Transform::Flags{0, 1, 0}));
    EXPECT_EQ(bones[2].id, 1);
    EXPECT_EQ(bones[2].words, (std::vector<std::uint32_t>{10}));
    EXPECT_EQ(bones[2].flags, (Engine::Math::Transform::Flags{1, 0, 0}));
}

TEST_F(GraphicObjectLoaderTest, RefusedMeshesAreFreed) {
    MeshFields noVertices = SmallMesh();
    noVertices.positions.clear();
    noVertices.normals.clear();
    noVertices.colours.clear();
    EXPECT_EQ(Build(MeshResource(noVertices)), nullptr) << "triangles without vertices";

    MeshFields tooMany = SmallMesh();
    // At three 4-byte floats a vertex, this count needs 0x300000000 bytes. In 32-bit arithmetic
    // that product wraps to 0 and would appear to fit, so the size check must not be done in 32
    // bits.
    tooMany.vertexCount = 0x40000000;
    EXPECT_EQ(Build(MeshResource(tooMany)), nullptr);

    MeshFields noFlagWord = SmallMesh();
    Bytes cut = MeshResource(noFlagWord);
    cut.resize(cut.size() - 4);
    EXPECT_EQ(Build(cut), nullptr);
    // None of the three refused meshes is left in the list, unlike lights or level sets, which can
    // stay there after a failed build.
    EXPECT_TRUE(lists.meshes.empty());

    MeshFields empty;
    EXPECT_NE(Build(MeshResource(empty)), nullptr) << "no vertices and no triangles is an empty mesh";
}

TEST_F(GraphicObjectLoaderTest, RefusedBoneClassificationThrows) {
    MeshFields fields = SmallMesh();
    fields.boneValue = 1;
    // Classification 0x10 lies outside the bits 0x2, 0x4 and 0x8 that the bone test uses. It is
    // refused with an exception, not ignored and not reported as a null result.
    fields.bones = {{1, 0x10, 1.0f, {}}};
    const Bytes resource = MeshResource(fields);
    // The exception is caught by hand so that its text can be compared as well as its type.
    try {
        Build(resource);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unsupported transform classification");
    }
    // Leaving by exception must also release the half-built mesh.
    EXPECT_TRUE(lists.meshes.empty());
}

TEST_F(GraphicObjectLoaderTest, StoredGeometryConvertsOrLeavesThePlainMesh) {
    struct Case {
        const char* name;
        int game;
        std::uint32_t options;
        std::uint32_t flagWord;
        std::vector<std::uint32_t> strips;
        std::uint32_t format;
        std::uint32_t stride; // 0: the format's minimum
        bool cutGeometry;
        bool kept;
    };
    // The game index decides which option bit announces stored geometry: 0x4 counts for index 0
    // and 0x8 for index 1. A case that sets the other game's bit therefore builds a plain mesh
    // even though its geometry bytes are sound.
    const Case cases[] = {
        {"strips then geometry, second game", 1, 0x8, 0, {2, 3}, 7, 0, false, true},
        {"geometry bit of the first game", 0, 0x4, 1, {}, 2, 40, false, true},
        {"geometry cut short", 1, 0x8, 1, {}, 7, 0, true, false},
        {"geometry of another game's bit", 1, 0x4, 1, {}, 7, 0, false, false},
        {"unknown vertex format", 1, 0x8, 1, {}, 9, 64, false, false},
        {"stride below the format's minimum", 1, 0x8, 1, {}, 7, 63, false, false},
    };
    for (const Case& c : cases) {
        GraphicObjectState::Clear();
        Engine::Core::App().gameIndex = c.game;
        MeshFields fields = SmallMesh();
        fields.options = c.options;
        fields.flagWord = c.flagWord;
        fields.stripLengths = c.strips;
        fields.geometry = StoredGeometry(c.format, SampleStreamVertices(4), {0, 1, 2, 1, 3, 2}, c.stride);
        Bytes resource = MeshResource(fields);
        if (c.cutGeometry)
            resource.resize(resource.size() - 3);
        const auto* mesh = BuildAs<Resource::MeshRecord>(resource);
        ASSERT_NE(mesh, nullptr) << c.name;
        // The plain triangles must survive in all cases, because geometry that cannot be used only
        // costs the mesh its optimized copy and does not refuse the mesh.
        EXPECT_EQ(mesh->positionIndices.size(), 6u) << c.name;
        // An assertion and not an expectation, since the lines below dereference the geometry
        // whenever the case says it is kept.
        ASSERT_EQ(mesh->optimizedGeometry != nullptr, c.kept) << c.name;
        if (!c.kept)
            continue;
        const vur::ziz::GaoMesh::OptimizedGeometry& g = *mesh->optimizedGeometry;
        EXPECT_EQ(g.vertexFormat, c.format) << c.name;
        EXPECT_EQ(g.vertexCount, 4u) << c.name;
        EXPECT_EQ(g.indices, (std::vector<std::uint16_t>{0, 1, 2, 1, 3, 2})) << c.name;
        ASSERT_EQ(g.subMeshes.size(), 1u) << c.name;
        EXPECT_EQ(g.subMeshes[0].indexCount, 6u) << c.name;
        ASSERT_TRUE(g.streams.valid) << c.name;
        // Four vertices of three floats make 12 values. The last vertex starts at 3 * 3 = 9, so
        // indexes 9 and 11 are its first and third coordinates.
        ASSERT_EQ(g.streams.positions.size(), 12u) << c.name;
        EXPECT_EQ(g.streams.positions[9], 3.0f) << c.name;
        EXPECT_EQ(g.streams.positions[11], 9.5f) << c.name;
    }
}

TEST_F(GraphicObjectLoaderTest, LightsTakeTheirVersionsRules) {
    struct Case {
        const char* name;
        int game;
        LightFields fields;
        std::uint32_t flags;
        std::uint32_t colour;
        std::uint32_t secondColour;
        float nearRange;
        float parameters[3];
    };
    // With flags 0 and the ranges 4.0 and 4.5 close together, the near distance becomes 3.375,
    // three quarters of the far range. The wide variant, with a near range of 1.0, keeps its
    // value.
    LightFields kind0;
    kind0.flags = 0;
    kind0.nearRange = 4.0f;
    kind0.farRange = 4.5f;
    LightFields kind0Wide = kind0;
    kind0Wide.nearRange = 1.0f;
    LightFields old = kind0;
    old.version = 1;
    // The stored flags are 0x29. Version 1 translates them to 0x200101: 0x1 stays, while 0x8 and
    // 0x20 give way to 0x100 and 0x200000. Version 3 keeps 0x29. With 0x1 set, the near range of
    // 4.0 is no longer pulled in.
    old.flags = 0x8 | 0x20 | 0x1;
    // Both old versions darken this colour: each channel goes from 0xFF to 0x7F, about half.
    old.colour = 0x00FFFFFF;
    LightFields v3 = old;
    v3.version = 3;
    LightFields kind3Old;
    kind3Old.version = 6;
    // These fields are used twice with different games: index 2 reads the stored second colour,
    // while index 0 has none and the record holds 0xFFFFFF. The writer needs the game index too,
    // because the stored layout depends on it.
    LightFields later;
    later.version = 10;
    later.flags = 0x1;
    const Case cases[] = {
        {"kind 0 close ranges", 1, kind0, 0, 0x00808080, 0xFFFFFF, 3.375f, {0.5f, 0.25f, 2.0f}},
        {"kind 0 wide ranges", 1, kind0Wide, 0, 0x00808080, 0xFFFFFF, 1.0f, {0.5f, 0.25f, 2.0f}},
        {"version 1 flags", 1, old, 0x200101, 0x007F7F7F, 0xFFFFFF, 4.0f, {0.5f, 0.25f, 2.0f}},
        {"version 3 flags", 1, v3, 0x29, 0x007F7F7F, 0xFFFFFF, 4.0f, {0.5f, 0.25f, 2.0f}},
        {"kind 3 before version 7", 1, kind3Old, 3, 0x00808080, 0xFFFFFF, 1.0f, {1.0f, 0.0f, 0.0f}},
        {"second colour of later games", 2, later, 1, 0x00808080, 0x00102030, 1.0f, {0.5f, 0.25f, 2.0f}},
        {"no second colour in the first game", 0, later, 1, 0x00808080, 0xFFFFFF, 1.0f, {0.5f, 0.25f, 2.0f}},
    };
    for (const Case& c : cases) {
        GraphicObjectState::Clear();
        Engine::Core::App().gameIndex = c.game;
        const auto* light = BuildAs<Resource::LightNode>(LightResource(c.fields, c.game));
        ASSERT_NE(light, nullptr) << c.name;
        EXPECT_EQ(light->lightFlags, c.flags) << c.name;
        EXPECT_EQ(light->colour, c.colour) << c.name;
        EXPECT_EQ(light->secondColour, c.secondColour) << c.name;
        EXPECT_EQ(light->nearDistance, c.nearRange) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(light->parameters[i], c.parameters[i]) << c.name << " parameter " << i;
    }
}

TEST_F(GraphicObjectLoaderTest, ProjectingLightsReadProjectorsAndPlacements) {
    LightFields fields;
    // The first key must come back with a handle. 0xFFFFFFFF means no projector texture, but it
    // still takes its place in the list, with a null handle.
    fields.projectorKeys = {0x1234, 0xFFFFFFFF};
    fields.transformClassifications = {0x6};
    const auto* light = BuildAs<Resource::LightNode>(LightResource(fields, 1));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->parameters[1], 0.0f);
    EXPECT_EQ(light->parameters[2], 0.0f);
    ASSERT_EQ(light->projectors.size(), 2u);
    EXPECT_EQ(light->projectors[0].key, 0x1234u);
    ASSERT_NE(light->projectors[0].handle, nullptr);
    EXPECT_EQ(light->projectors[0].handle->key, 0x1234);
    EXPECT_EQ(light->projectors[1].handle, nullptr);
    EXPECT_EQ(light->projectors[0].values[2], 3u);
    ASSERT_EQ(light->transforms.size(), 1u);
    EXPECT_EQ(light->transforms[0].words[0], 4u);
    EXPECT_EQ(light->transforms[0].values[2], 2.5f);
    EXPECT_EQ(light->transforms[0].transform.m[3][3], 1.0f);
    // Classification 0x6 is 0x2 plus 0x4, so the first two flags are set and the third is clear.
    EXPECT_EQ(light->transforms[0].flags, (Engine::Math::Transform::Flags{1, 1, 0}));
}

TEST_F(GraphicObjectLoaderTest, LightCountsTheDataCannotHoldRefuseTheLightButKeepIt) {
    LightFields projectors;
    projectors.projectorCount = 0x10000000;
    LightFields placements;
    placements.transformCount = 2;
    // Two placements are announced and only one is stored, so the build fails after data that was
    // good. The record left in the list must then hold no placements at all, not the one that
    // could be read.
    placements.transformClassifications = {0x2};
    LightFields cut;
    Bytes cutBytes = LightResource(cut, 1);
    cutBytes.resize(20);
    for (const Bytes& resource : {LightResource(projectors, 1), LightResource(placements, 1), cutBytes}) {
        GraphicObjectState::Clear();
        EXPECT_EQ(Build(resource), nullptr);
        ASSERT_EQ(lists.lights.size(), 1u) << "the light stays in its list";
        EXPECT_TRUE(lists.lights[0]->transforms.empty());
    }
    LightFields refused;
    refused.transformClassifications = {0x20};
    EXPECT_THROW(Build(LightResource(refused, 1)), std::runtime_error);
}

TEST_F(GraphicObjectLoaderTest, ListsSizeTheirSlotsAndQueueTheirChildren) {
    // The count says 4 but only three keys follow. The slots are sized by the count, and the queue
    // gets two requests: one key is 0xFFFFFFFF and the fourth is missing.
    const auto* list = BuildAs<Resource::ListNode>(ListResource({0x100, 0xFFFFFFFF, 0x102}, 4));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->children.size(), 4u) << "keys stop quietly where the data ends";
    EXPECT_EQ(Resource::Requests::Count(), 2u);

    GraphicObjectState::Clear();
    // One more than the limit of 512 children. Such a list is still built, but it stays empty and
    // queues nothing. The keys are all equal, and the 512 requests counted below show that the
    // queue does not merge duplicates.
    std::vector<std::uint32_t> keys(513, 0x200);
    const auto* tooMany = BuildAs<Resource::ListNode>(ListResource(keys));
    ASSERT_NE(tooMany, nullptr);
    EXPECT_TRUE(tooMany->children.empty());
    EXPECT_EQ(Resource::Requests::Count(), 0u);
    keys.resize(512);
    const auto* most = BuildAs<Resource::ListNode>(ListResource(keys));
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(most->children.size(), 512u);
    EXPECT_EQ(Resource::Requests::Count(), 512u);

    // Missing keys are tolerated, a missing count is not.
    EXPECT_EQ(Build(GraphicResource(4, 0, {1, 0})), nullptr) << "no count";
}

TEST_F(GraphicObjectLoaderTest, LevelSetsKeepAtMostSixLevels) {
    // Nine levels are announced and cut to six, so 0x307 is never requested. Of the first six keys
    // one is 0, which leaves five requests.
    const std::vector<std::uint32_t> keys = {0x301, 0x302, 0x303, 0, 0x305, 0x306, 0x307};
    const auto* levels = BuildAs<Resource::LevelNode>(LevelResource(9, {1, 2, 3, 4, 5, 6}, keys));
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->childCount, 6);
    EXPECT_EQ(levels->thresholds[5], 6);
    EXPECT_EQ(Resource::Requests::Count(), 5u) << "key 0 leaves its level empty";

    GraphicObjectState::Clear();
    EXPECT_EQ(Build(LevelResource(3, {1, 2, 3}, {0x301})), nullptr);
    EXPECT_EQ(lists.levels.size(), 1u) << "a set whose keys fall short stays in its list";
    Bytes cut = LevelResource(3, {}, {});
    cut.resize(cut.size() - 1);
    EXPECT_EQ(Build(cut), nullptr);
    // The one record is the set from the failed build before this one; the shortened set added
    // none.
    EXPECT_EQ(lists.levels.size(), 1u) << "a set cut before its keys is freed";
}

TEST_F(GraphicObjectLoaderTest, TextVisualsGetTheirGlyphBuffer) {
    const auto* visual = BuildAs<Engine::World::TextVisual>(TextVisualResource(40));
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->glyphCapacity, 40u);
    EXPECT_EQ(visual->glyphs.size(), 40u);
    EXPECT_EQ(visual->baseGlyphWidth, 640);
    EXPECT_EQ(visual->baseGlyphHeight, 480);
    // Checking a line as far in as index 63 shows that the starting value 0xFFFF is not limited to
    // the first few lines.
    EXPECT_EQ(visual->lines[63].currentIndex, 0xFFFF);
    EXPECT_EQ(lists.textVisuals.size(), 1u);
    EXPECT_EQ(Build(TextVisualResource(0x10000)), nullptr) << "more glyphs than 16-bit indexes reach";
    EXPECT_EQ(Build(GraphicResource(10, 0)), nullptr);
    EXPECT_EQ(lists.textVisuals.size(), 1u);
}

TEST_F(GraphicObjectLoaderTest, FourValueRecords) {
    const auto* record = BuildAs<Resource::FourValueNode>(FourValueResource(1, 2, 3, 4.5f));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->values[3], 4.5f);
    Bytes cut = FourValueResource(1, 2, 3, 4);
    cut.pop_back();
    EXPECT_EQ(Build(cut), nullptr);
    // Only the complete record is listed; the one missing the last byte of its final float is not
    // kept.
    EXPECT_EQ(lists.fourValues.size(), 1u);
}

TEST_F(GraphicObjectLoaderTest, ItemRecordsReadTheirEntries) {
    const auto* items =
        BuildAs<Resource::ItemNode>(ItemResource(1, 2.5f, 0x400, {{0.5f, 2, {}}, {1.5f, 0, {}}}));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->value, 2.5f);
    EXPECT_EQ(items->itemCount, 2u);
    ASSERT_EQ(items->items.size(), 2u);
    EXPECT_EQ(items->items[0].scale, 0.5f);
    EXPECT_EQ(items->items[0].value, 2u);
    ASSERT_EQ(items->items[0].elements.size(), 2u);
    EXPECT_EQ(items->items[0].elements[1].values[0], -3);
    EXPECT_EQ(items->items[0].elements[1].weight, 1.0f);
    EXPECT_EQ(Resource::Requests::Count(), 1u) << "the graphic object is queued";

    GraphicObjectState::Clear();
    // The entry is given the value 9.0, but version 0 has no place for it, so the record must show
    // 0 and not whatever data comes next.
    const auto* old = BuildAs<Resource::ItemNode>(ItemResource(0, 1.0f, 0xFFFFFFFF, {{9.0f, 1, {}}}));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->items[0].scale, 0.0f) << "version 0 stores no entry value";
    EXPECT_EQ(Resource::Requests::Count(), 0u);
}

TEST_F(GraphicObjectLoaderTest, ItemCountsTheDataCannotHoldRefuseTheRecordButKeepIt) {
    // The three resources fail at different depths: an entry count far too large, an element count
    // far too large inside an entry, and a second entry that claims three elements and has two
    // after a first entry that was read in full.
    const Bytes resources[] = {
        ItemResource(1, 1.0f, 0, {{1.0f, 1, {}}}, 0x20000000),
        ItemResource(1, 1.0f, 0, {{1.0f, 1, 0x10000000}}),
        ItemResource(1, 1.0f, 0, {{1.0f, 1, {}}, {1.0f, 2, 3}}),
    };
    for (const Bytes& resource : resources) {
        GraphicObjectState::Clear();
        EXPECT_EQ(Build(resource), nullptr);
        EXPECT_EQ(lists.items.size(), 1u);
    }
    GraphicObjectState::Clear();
    Bytes cut = ItemResource(1, 1.0f, 0, {});
    cut.pop_back();
    EXPECT_EQ(Build(cut), nullptr);
    EXPECT_TRUE(lists.items.empty()) << "a record cut before its entries is freed";
}

TEST_F(GraphicObjectLoaderTest, Type13RecordsEndWithTheirFixedWords) {
    const auto* later = BuildAs<Resource::Type13Node>(Type13Resource(1, 0xAA01, 0xFFFFFFFF));
    ASSERT_NE(later, nullptr);
    // The writer numbers the stored words, so word 9 holds 109 and word 17 holds 117. Where
    // another value is expected, such as in words 0 to 8 and 19 to 22, the build has overwritten
    // what was stored.
    const std::uint32_t* w = later->words;
    // Word 23 packs two 16-bit texture slots, the first key's in the low half and the second key's
    // in the high half. A key of 0xFFFFFFFF leaves 0xFFFF there.
    const std::uint16_t slotA = static_cast<std::uint16_t>(w[23] & 0xFFFF);
    EXPECT_EQ(tx::KeyOfSlot(slotA), 0xAA01u);
    EXPECT_EQ(w[23] >> 16, 0xFFFFu);
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(w[2], 1u);
    for (int i = 3; i <= 7; ++i)
        EXPECT_EQ(w[i], 0u) << i;
    EXPECT_EQ(w[8], 1u);
    EXPECT_EQ(w[9], 109u);
    EXPECT_EQ(w[13], 113u);
    EXPECT_EQ(w[17], 117u);
    EXPECT_EQ(w[18], 118u);
    EXPECT_EQ(w[19], Bits(1.0f));
    EXPECT_EQ(w[20], Bits(1.0f));
    EXPECT_EQ(w[21], Bits(0.5f));
    EXPECT_EQ(w[22], 0u);

    const auto* first = BuildAs<Resource::Type13Node>(Type13Resource(0, 0, 0));
    ASSERT_NE(first, nullptr);
    // Key 0 also means no texture, so both halves are 0xFFFF. Version 0 further differs by
    // clearing word 13 and setting word 18 to 0.5.
    EXPECT_EQ(first->words[23], 0xFFFFFFFFu);
    EXPECT_EQ(first->words[13], 0u);
    EXPECT_EQ(first->words[18], Bits(0.5f));
    EXPECT_EQ(first->words[17], 117u);

    Bytes cut = Type13Resource(1, 1, 2);
    cut.resize(cut.size() - 4);
    EXPECT_EQ(Build(cut), nullptr);
    EXPECT_EQ(lists.type13.size(), 2u);
}

TEST_F(GraphicObjectLoaderTest, MaterialsRegisterTheirTexturesAndSummarizeTheirLayers) {
    MaterialFields fields;
    MaterialLayerFields layer;
    layer.textureKey = 0x5001;
    layer.layerFlags = 0x2400;
    MaterialLayerFields bare;
    fields.layers = {layer, bare};
    auto* material = BuildAs<Engine::Render::Material>(MaterialResource(fields));
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->layers.size(), 2u);
    const std::uint16_t slot = material->layers[0].textureSlot;
    // The slot is checked by looking its key up again, so the test does not depend on which slot
    // number the registry hands out.
    EXPECT_EQ(tx::KeyOfSlot(slot), 0x5001u);
    EXPECT_EQ(tx::ReferenceCount(tx::SlotByIndex(slot)->state), 1u);
    EXPECT_EQ(material->layers[1].textureSlot, tx::NoSlot) << "a layer without a texture takes no slot";
    // Blend kind 1 (0x22), then blend kind 0 with mode 0 (0x1 + 0x10).
    EXPECT_EQ(material->renderFlags, 0x33u);
    ASSERT_EQ(Engine::Render::MaterialAnimation::Entries().size(), 1u);
    EXPECT_EQ(Engine::Render::MaterialAnimation::Entries()[0].material.get(), material);

    Bytes damaged = MaterialResource(fields);
    // One byte too many is enough to refuse a material: its data has to end exactly where the
    // reader stops. The entry count below shows that a refused material is not registered for
    // animation.
    damaged.push_back(0);
    EXPECT_EQ(Build(damaged), nullptr);
    EXPECT_EQ(Engine::Render::MaterialAnimation::Entries().size(), 1u);
}

TEST_F(GraphicObjectLoaderTest, RuntimeTypesWithoutTheirReadersAreUnusableData) {
    // A copy, not a reference, because the global hooks are about to be changed and have to be put
    // back. Until then only expectations are used, so a failed check still reaches the line that
    // restores them.
    const Resource::RuntimeHooks installed = Resource::Hooks();
    ASSERT_NE(installed.readMaterial, nullptr) << "the tests run with the program's hooks";
    Resource::Hooks().readMaterial = nullptr;
    Resource::Hooks().readTextVisual = nullptr;
    Resource::Hooks().readParticleSystem = nullptr;
    const Bytes resources[] = {MaterialResource(MaterialFields{}), TextVisualResource(40),
                               ParticleResource(ParticleFields{}, 1)};
    for (const Bytes& resource : resources)
        EXPECT_EQ(Build(resource), nullptr);
    Resource::Hooks() = installed;
    EXPECT_TRUE(lists.textVisuals.empty());
    EXPECT_TRUE(lists.loadedParticles.empty());
    EXPECT_TRUE(Engine::Render::MaterialAnimation::Entries().empty());
    // The same kind of resource builds again at once, so the hooks are consulted on each build and
    // not remembered from an earlier one.
    EXPECT_NE(Build(TextVisualResource(40)), nullptr) << "read again once the reader is back";
}

// Records that name themselves, or each other, and then fail: a failed record is not cached, so each
// request for it would build it again and queue itself again, without end. The resolution ends, each
// failing record is built once, and a record that names its own key fails.
TEST_F(GraphicObjectLoaderTest, RecordsThatNameThemselvesEndTheirResolution) {
    constexpr std::uint32_t Self = 0x700, Ring = 0x710, Other = 0x711, Item = 0x720, Whole = 0x730;
    const auto cut = [](Bytes bytes) {
        bytes.resize(bytes.size() - 2); // the last child key is cut short
        return bytes;
    };
    BigWriter big;
    // The first key names the record itself and is whole; the second loses two of its four bytes,
    // which makes the set fail after its own key could be read.
    big.Entry(Self, cut(LevelResource(2, {1, 2, 3, 4, 5, 6}, {Self, 0x701})));
    // Type-12 records queue their child before their items fail.
    big.Entry(Ring, ItemResource(1, 1.0f, Other, {}, 5));
    // Ring and Other name each other, and both announce five items while storing none, so both of
    // them fail.
    big.Entry(Other, ItemResource(1, 1.0f, Ring, {}, 5));
    big.Entry(Item, ItemResource(1, 1.0f, Item, {}));
    // Nothing is wrong with this data except that its only child is the record itself.
    big.Entry(Whole, LevelResource(1, {1, 2, 3, 4, 5, 6}, {Whole}));
    TempFolder folder;
    big.Build().Write(folder / "graphics.bf");
    vur::Archive::BigFile archive;
    std::string error;
    ASSERT_TRUE(archive.Open(folder / "graphics.bf", error)) << error;
    Resource::GameResourceLoader loader(&archive);
    for (const std::uint32_t key : {Self, Ring, Item, Whole}) {
        SCOPED_TRACE(key);
        // The pointer starts as a non-null marker that is never dereferenced, so a null afterwards
        // proves that the resolution wrote the result. The request holds the address of node, so
        // it has to be resolved before node goes out of scope.
        Resource::GraphicObject* node = reinterpret_cast<Resource::GraphicObject*>(1);
        Resource::Requests::Enqueue(key, &node, Resource::LoadGraphicObject);
        Resource::Requests::Resolve(loader);
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(Resource::Requests::Count(), 0u);
        // The ring needs two records, the other cases one. Clearing at the end of each round keeps
        // the counts of one key out of the next.
        EXPECT_LE(lists.levels.size() + lists.items.size(), 2u) << "each failing record is built once";
        GraphicObjectState::Clear();
    }
}

} // namespace
