// Layers of the per-object mesh draw whose texture is a renderer request: they go to the request draw
// with the texture coordinates their mode asks for, and no lit draw follows. Plain textures keep the
// lit draw with their uv matrix.
#include "render/dx9/objects/LayerSubmission.h"

#include "ObjectDrawSetup.h"
#include "render/dx9/objects/DrawJournal.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"
#include "render/dx9/world/VertexLighting.h"
#include "support/MeshObjectKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Engine::Render;
using namespace Engine::Render::DX9;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;

// RequestKey is registered with RequestTexture and takes the request path, PlainKey with
// TextureRecord and takes the lit draw. The tests tell the two paths apart by the key alone.
constexpr std::uint32_t RequestKey = 0x7E3E0001, PlainKey = 0x7E3E0002;

// Resumes one character after each hit, so overlapping matches count too. Callers subtract the
// count taken before the draw from the one after it, because the fixture's log text also holds
// what was written earlier.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Collects object draw records for as long as it lives and then hands the journal back to whoever
// had it before. The renderer keeps the address of `records`, so a scope must stay where it was
// built; a copy would install nothing and still restore on destruction.
struct JournalScope {
    JournalScope() { previous = SetObjectDrawJournal(&records); }
    ~JournalScope() { SetObjectDrawJournal(previous); }
    std::vector<ObjectDrawRecord> records;
    std::vector<ObjectDrawRecord>* previous = nullptr;
};

TEST(Dx9RequestLayerTest, AMeshLayerWithARequestTextureIsReportedAndNotLitDrawn) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    setup.world.RequestTexture(RequestKey);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    kit.Material().layers[0].textureKey = RequestKey;
    // The texture-coordinate mode sits in the layer word from bit 20 upwards, so a mode n is
    // written as n << 20 throughout these tests.
    kit.Material().layers[0].layerFlags = 1u << 20; // the mesh's uvs
    JournalScope journal;
    const std::string before = setup.fixture.LogText();
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    const std::string log = setup.fixture.LogText();
    ASSERT_EQ(journal.records.size(), 1u);
    EXPECT_TRUE(journal.records[0].request);
    EXPECT_EQ(journal.records[0].requestUvs, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_TRUE(setup.Draws().empty()) << "no lit draw for the request layer";
    const std::string line = "[warn] render: unsupported renderer request 0x00000012";
    // The difference of the two counts is the number of warnings this one draw wrote: a single
    // line for the single request layer.
    EXPECT_EQ(Occurrences(log, line) - Occurrences(before, line), 1u) << log;
}

// One group of the kit's quad ((-1, -1, 0) to (1, 1, 0), normals +z) drawn at the origin, the camera at
// (0, 10, 0) looking along -y.
struct RequestGroup {
    // Fills the draw with pointers into the kit and into this object's own `record`. The kit must
    // therefore outlive the group, and the group must not be copied or moved once built.
    explicit RequestGroup(ObjectDrawSetup& setup, MeshObjectKit& kit) {
        draw.renderer = setup.context;
        draw.object = &kit.Object();
        draw.mesh = &kit.Mesh();
        draw.positions = kit.Mesh().positions.data();
        draw.vertexCount = 4;
        draw.normals = kit.Mesh().normals.data();
        draw.drawTransform.flags = {1, 0, 0};
        // Row 3 of the camera matrix holds the translation, so this places the eye ten units along
        // +y.
        draw.camera.m[3][1] = 10.0f;
        draw.uvRecord = &record;
    }
    // Six indices are the two triangles of the quad. The request points at the group's own layer,
    // but the mode is taken from `word`, which is how one group can serve several modes.
    LayerRequest Request(std::uint32_t key, std::uint32_t word) {
        LayerRequest request;
        request.textureKey = key;
        request.word = word;
        request.indexCount = 6;
        request.layer = &layer;
        return request;
    }
    GroupDraw draw;
    GroupDraw::UvRecord record;
    MaterialLayer layer;
};

TEST(Dx9RequestLayerTest, TheRequestGetsTheCoordinatesOfTheLayersMode) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    setup.world.RequestTexture(RequestKey);
    MeshObjectKit kit(setup.world, {0, 0, 0});
    RequestGroup group(setup, kit);
    // The square root of 2, and 2 divided by the square root of 3. With z at 0 the diagonal pair
    // below equals ((x - y) / sqrt 2, -(x + y) / sqrt 3): corner (-1, -1) gives (0, 1.1547) and
    // corner (1, -1) gives (1.4142, 0).
    const float root2 = 1.4142135f, diagonal = 1.1547005f;
    struct Case {
        const char* name;
        std::uint32_t word;
        std::vector<float> uvs;
    };
    // The corners run (-1, -1), (1, -1), (1, 1), (-1, 1), which is what mode 6 on (x, y) returns
    // unchanged. In mode 8 the eye at y = 10 looks along -y, so a corner at y = -1 is 10 + 1 = 11
    // away and one at y = 1 is 9 away, while the second value is the corner's z, 0.
    const Case cases[] = {
        {"mode 1: the mesh's uvs", 1u << 20, {0, 0, 1, 0, 1, 1, 0, 1}},
        {"mode 6 on (x, y)", 6u << 20 | 0x20, {-1, -1, 1, -1, 1, 1, -1, 1}},
        {"mode 6 on the diagonal pair", 6u << 20 | 0x30, {0, diagonal, root2, 0, 0, -diagonal, -root2, 0}},
        {"mode 7: the four corners", 7u << 20, {0, 0, 0, 1, 1, 0, 1, 1}},
        {"mode 8: distance along the view, world height", 8u << 20, {11, 0, 11, 0, 9, 0, 9, 0}},
        {"mode 4: zeros", 4u << 20, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh journal for each case keeps the record count at one and index 0 on the current
        // case.
        JournalScope journal;
        const std::string before = setup.fixture.LogText();
        SubmitLayer(group.draw, group.Request(RequestKey, c.word));
        ASSERT_EQ(journal.records.size(), 1u) << c.name;
        EXPECT_TRUE(journal.records[0].request) << c.name;
        const std::vector<float>& uvs = journal.records[0].requestUvs;
        // Sizes are asserted first because the loop below indexes the expected list by the size of
        // the actual one.
        ASSERT_EQ(uvs.size(), c.uvs.size()) << c.name;
        for (std::size_t i = 0; i < uvs.size(); ++i)
            EXPECT_NEAR(uvs[i], c.uvs[i], 1e-5f) << c.name << " " << i;
        const std::string warning = "render: texture-coordinate mode 4 is not supported";
        // Mode 4 is the one case that must warn. The others expect a difference of 0, so a warning
        // left in the log by an earlier case does not disturb them.
        EXPECT_EQ(Occurrences(setup.fixture.LogText(), warning) - Occurrences(before, warning),
                  c.word == 4u << 20 ? 1u : 0u)
            << c.name;
    }
    EXPECT_TRUE(setup.Draws().empty());
}

TEST(Dx9RequestLayerTest, ModeThreeTakesTheLitColoursAndHowMuchTheVertexFacesTheEye) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    setup.world.RequestTexture(RequestKey);
    MeshObjectKit kit(setup.world, {0, 0, 0});
    RequestGroup group(setup, kit);
    LightSet lights;
    lights.lightCount = 1;
    lights.addAmbient = 1;
    lights.packedAmbient = 0x00203040u;
    lights.lights[0].packedColour = 0x00FF8040u;
    // Puts the light two units along +z, on the side the quad's normals point to, so that it can
    // add to the ambient colour.
    lights.lights[0].matrix.m[3][2] = 2.0f;
    group.draw.lights = &lights;
    // The oracle: the object's lit colours as the CPU lighting computes them.
    std::uint32_t lit[4] = {};
    // Uses the same transform, positions and normals as the group, so the expected colours differ
    // from the drawn ones only if the request path lights the quad differently.
    VertexLighting::ComputeForObject(&group.draw.drawTransform.value, group.draw.drawTransform.flags,
                                     kit.Mesh().positions.data(), kit.Mesh().normals.data(), 4, lights, lit);
    JournalScope journal;
    SubmitLayer(group.draw, group.Request(RequestKey, 3u << 20));
    ASSERT_EQ(journal.records.size(), 1u);
    const std::vector<float>& uvs = journal.records[0].requestUvs;
    ASSERT_EQ(uvs.size(), 8u);
    float brightest = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t c = lit[i];
        // The u coordinate is the sum of the three colour channels over 768. The ambient 0x203040
        // alone would give (64 + 48 + 32) / 768 = 0.1875, and full white gives 765 / 768, so u
        // stays below 1.
        const float u = static_cast<float>((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 768.0f;
        brightest = std::max(brightest, u);
        EXPECT_FLOAT_EQ(uvs[2 * i], u) << i;
        // The normal +z is perpendicular to the way to the eye: 1 - 0, clamped to 0.9.
        EXPECT_FLOAT_EQ(uvs[2 * i + 1], 0.9f) << i;
    }
    // Guards the comparison above: if both sides were black, equal zeros would prove nothing.
    EXPECT_GT(brightest, 0.0f) << "the light reaches the quad";

    // Without normals mode 3 generates nothing: the mesh's uvs go to the request.
    group.draw.normals = nullptr;
    // The record of the lit call is dropped so that the next assertion again looks at one record
    // at index 0.
    journal.records.clear();
    SubmitLayer(group.draw, group.Request(RequestKey, 3u << 20));
    ASSERT_EQ(journal.records.size(), 1u);
    EXPECT_EQ(journal.records[0].requestUvs, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
}

TEST(Dx9RequestLayerTest, AUvMatrixIsAppliedHereAndTheSecondCallReusesTheRecord) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    setup.world.RequestTexture(RequestKey);
    setup.world.TextureRecord(PlainKey);
    MeshObjectKit kit(setup.world, {0, 0, 0});
    RequestGroup group(setup, kit);
    const float matrix[6] = {2, 0, 0, 1, 0.5f, 0}; // u' = 2u + 0.5, v' = v
    JournalScope journal;
    LayerRequest first = group.Request(RequestKey, 1u << 20);
    first.uvMatrix = matrix;
    SubmitLayer(group.draw, first);
    ASSERT_EQ(journal.records.size(), 1u);
    // The matrix turns u = 0 into 0.5 and u = 1 into 2 + 0.5 = 2.5, while v passes through.
    EXPECT_EQ(journal.records[0].requestUvs, (std::vector<float>{0.5f, 0, 2.5f, 0, 2.5f, 1, 0.5f, 1}));
    ASSERT_TRUE(group.record.ready);
    EXPECT_EQ(group.record.count, 4u);
    EXPECT_EQ(group.record.matrix, nullptr) << "applied, not passed on";

    // The layer's second call draws with the recorded coordinates.
    LayerRequest second = first;
    // The copy still carries the uv matrix. It must not be applied or handed over again, because
    // the recorded coordinates already contain it; the record's null matrix is what the lit draw
    // sees.
    second.secondPass = true;
    SubmitLayer(group.draw, second);
    ASSERT_EQ(journal.records.size(), 2u);
    EXPECT_FALSE(journal.records[1].request);
    EXPECT_FALSE(journal.records[1].uvMatrixHanded);
    EXPECT_EQ(setup.Draws().size(), 1u);

    // A plain texture generates nothing for mode 6 and hands its matrix to the lit draw.
    LayerRequest plain = group.Request(PlainKey, 6u << 20 | 0x20);
    plain.uvMatrix = matrix;
    SubmitLayer(group.draw, plain);
    ASSERT_EQ(journal.records.size(), 3u);
    EXPECT_FALSE(journal.records[2].request);
    EXPECT_TRUE(journal.records[2].uvMatrixHanded);
    // Compares addresses, not values: the record refers to the caller's array, which has to stay
    // alive until the draw has used it.
    EXPECT_EQ(group.record.matrix, matrix);
    // The trace is not cleared in between, so the count covers the second pass and the plain
    // layer; the request itself added no draw.
    EXPECT_EQ(setup.Draws().size(), 2u);
}

TEST(Dx9RequestLayerTest, ModeTwoSetsTheTextureGenerationFromTheStackTop) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    setup.world.RequestTexture(RequestKey);
    MeshObjectKit kit(setup.world, {0, 0, 0});
    RequestGroup group(setup, kit);
    // Edits the top matrix in place, since mode 2 reads the transform that is current when the
    // layer is submitted.
    auto& stack = setup.context->transformStack;
    stack.values[stack.top].m[0][0] = 0.5f;
    stack.values[stack.top].m[0][1] = -2.0f;
    JournalScope journal;
    SubmitLayer(group.draw, group.Request(RequestKey, 2u << 20));
    ASSERT_EQ(journal.records.size(), 1u);
    EXPECT_TRUE(journal.records[0].requestUvs.empty()) << "no uv array";
    const VertexShaderGenerator& generator = setup.context->vertexShaders;
    EXPECT_EQ(generator.pendingKey.chromeTexgen0, 1);
    // The matrix entries are scaled by -0.5 and offset by 0.5: 0.5 becomes -0.25 in constant 21,
    // and -2 becomes 1 in constant 22. The offset is stored in the fourth component.
    EXPECT_FLOAT_EQ(generator.constants[21][0], -0.25f);
    EXPECT_FLOAT_EQ(generator.constants[22][0], 1.0f);
    EXPECT_FLOAT_EQ(generator.constants[21][3], 0.5f);
}

TEST(Dx9RequestLayerTest, AMeshWithFewerUvsThanVerticesPadsWithZeros) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    setup.world.RequestTexture(RequestKey);
    MeshObjectKit kit(setup.world, {0, 0, 0});
    kit.Mesh().textureCoordinates = {0.25f, 0.75f};
    // Keeps the six corner indices within the single uv pair that is left.
    kit.Mesh().textureIndices = {0, 0, 0, 0, 0, 0};
    RequestGroup group(setup, kit);
    JournalScope journal;
    SubmitLayer(group.draw, group.Request(RequestKey, 1u << 20));
    ASSERT_EQ(journal.records.size(), 1u);
    // Vertex 0 gets the stored pair. The other three get zeros and not that pair repeated, even
    // though their texture indices all name it.
    EXPECT_EQ(journal.records[0].requestUvs, (std::vector<float>{0.25f, 0.75f, 0, 0, 0, 0, 0, 0}));
}

} // namespace
