// The layered draw of generated geometry on Direct3D 9: the stream and material checks, the layer rules
// (fade passes, companions, two-pass layers, decals) as passes on the draw's journal, and the layers
// whose texture is a renderer request (reported, never drawn).
#include "render/dx9/generated/LayeredGeometry.h"

#include "core/AppState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/generated/RendererRequest.h"
#include "resources/textures/TextureStore.h"
#include "support/Dx9Renderer.h"
#include "support/GameConfigScope.h"
#include "support/GeneratedGeometryBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Engine::Render::Material;
using Karnwick::Testing::GeneratedGeometry;
using Karnwick::Testing::GeneratedLayer;
namespace tx = Engine::Resource::Textures;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". The log tests subtract the count of an earlier snapshot from this one to get the
// lines a single draw added.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The journal holds a bare pointer to passes, so it is installed for the length of a test and put
// back in TearDown, before the vector is destroyed. Tests that draw more than once clear passes
// themselves, because nothing here empties it between draws.
class Dx9LayeredGeometry : public testing::Test {
protected:
    // A null context ends SetUp before the journal is replaced. TearDown still runs then and sets
    // the journal to null, the initial value of previous.
    void SetUp() override {
        ASSERT_NE(context, nullptr);
        previous = SetGeometryPassJournal(&passes);
    }
    void TearDown() override { SetGeometryPassJournal(previous); }
    // The draw is taken by value, so the camera and angle set here never reach the caller's
    // submission. The angle is pi / 2, which makes the half extent of the view equal to the depth
    // along the axis it spans.
    void Draw(LayeredGeometryDraw draw) {
        draw.camera = &camera;
        draw.fov = 1.5707964f;
        DrawLayeredGeometry(context, draw);
    }
    // A request texture (type 4 with its descriptor) or, without one, a plain type-4 record.
    void AddTypeFour(std::uint32_t key, bool descriptor) {
        auto record = tx::NewTexture();
        record->key = key;
        record->type = 4;
        if (descriptor) {
            auto d = std::make_shared<tx::SharedDescriptor>();
            // Each pair is a word index and the float to store there. The index is scaled by four
            // for the copy, so word 9 goes to data() + 36.
            const float words[][2] = {{4, 1.0f}, {9, 1.0f}, {10, 1.2f}};
            for (const auto& w : words)
                std::memcpy(d->data() + 4 * static_cast<int>(w[0]), &w[1], 4);
            record->sharedDescriptor = d;
        }
        // The record is moved into the store and can afterwards be reached only through its key,
        // which is also how the test removes it.
        tx::InsertTexture(std::move(record));
    }

    Karnwick::Testing::Dx9RendererFixture fixture;
    // Initialised by activating the fixture, so it has to stay declared after it.
    vur::render::PcRenderContext* context = fixture.Activate();
    Karnwick::Testing::GameConfigScope game;
    Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
    std::vector<GeometryPassRecord> passes;
    std::vector<GeometryPassRecord>* previous = nullptr;
};

TEST_F(Dx9LayeredGeometry, StreamsAndMaterialsThatFailTheChecksDrawNothing) {
    GeneratedGeometry g = GeneratedGeometry::Fan(2);
    Material& single = g.AddMaterial({GeneratedLayer(0x1)});
    Engine::Resource::ListNode& list = g.AddMaterialList({&single, &single});
    Engine::Resource::ListNode& empty = g.AddMaterialList({});
    // The change runs last, on a finished submission, so each case breaks one rule of a draw that
    // is otherwise valid. The lambdas capture nothing, as the plain function pointer requires.
    struct Case {
        const char* name;
        void (*change)(LayeredGeometryDraw&);
        const void* material;
        std::size_t passes;
    };
    // Counts are in floats for positions, uvs and normals, but in entries for colours. Nine
    // position floats are three vertices while eight uv floats are four, so they disagree. The
    // two-vertex case lowers all three counts together, so that only the minimum of three can
    // reject it. An empty list counts as having no material, which is an error only when one is
    // required.
    const Case cases[] = {
        {"as built", [](LayeredGeometryDraw&) {}, &single, 1},
        {"three vertices with four uvs", [](LayeredGeometryDraw& d) { d.positionFloats = 9, d.uvFloats = 8; }, &single, 0},
        {"fewer than three vertices", [](LayeredGeometryDraw& d) { d.positionFloats = 6, d.uvFloats = 4, d.colourCount = 2; }, &single, 0},
        {"colours of another count", [](LayeredGeometryDraw& d) { d.colourCount -= 1; }, &single, 0},
        {"two indices", [](LayeredGeometryDraw& d) { d.indexCount = 2; }, &single, 0},
        {"normals of another count", [](LayeredGeometryDraw& d) { d.normals = d.positions, d.normalFloats = 3; }, &single, 0},
        {"list index -1", [](LayeredGeometryDraw& d) { d.materialIndex = -1; }, &list, 0},
        {"required material missing", [](LayeredGeometryDraw& d) { d.materialRequired = 1; }, nullptr, 0},
        {"an empty list is no material", [](LayeredGeometryDraw&) {}, &empty, 1},
        {"an empty list with a material required", [](LayeredGeometryDraw& d) { d.materialRequired = 1; }, &empty, 0},
        {"a list entry of another kind", [](LayeredGeometryDraw&) {}, nullptr, 0},
    };
    // A list whose only entry is another list, so the entry picked is not a material. It is
    // created after the table and therefore put in by case name below.
    Engine::Resource::ListNode& odd = g.AddMaterialList({&empty});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        passes.clear();
        LayeredGeometryDraw draw = g.Submission(c.material, 0, 1);
        if (std::string(c.name) == "a list entry of another kind")
            draw.material = &odd;
        c.change(draw);
        Draw(draw);
        EXPECT_EQ(passes.size(), c.passes);
    }
}

// A material index past the end is clamped, while bit 0 of the render-flag word decides whether
// the material's layers are used at all.
TEST_F(Dx9LayeredGeometry, TheRenderFlagWordAndTheMaterialIndexPickWhatIsDrawn) {
    GeneratedGeometry g = GeneratedGeometry::Fan(2);
    Material& a = g.AddMaterial({GeneratedLayer(0x1)});
    Material& b = g.AddMaterial({GeneratedLayer(0x2)});
    Material& c = g.AddMaterial({GeneratedLayer(0x4), GeneratedLayer(0x8000)});
    Engine::Resource::ListNode& list = g.AddMaterialList({&a, &b, &c});

    // Index 7 is clamped to 2, the last of three entries, and that material has two layers, hence
    // two passes. The colour source is in bits 13 to 15 of the layer word: 0x8000 >> 13 is 4, a
    // constant colour, and 0x4 gives 0, the vertex colours.
    Draw(g.Submission(&list, 7, 0));
    ASSERT_EQ(passes.size(), 2u) << "index 7 of 3 takes the third material";
    EXPECT_EQ(passes[0].word, 0x4u);
    EXPECT_EQ(passes[1].word, 0x8000u);
    EXPECT_EQ(passes[1].colour, 0xFF808080u);
    EXPECT_EQ(passes[0].drawFlags, DefaultGeneratedRenderFlags) << "a word of 0 stands for the default";
    EXPECT_EQ(passes[0].colourCount, g.colours.size()) << "colour source 0 takes the vertex colours";

    passes.clear();
    // The word 0x2 is not zero, so the default does not replace it, and its bit 0 is clear. Both
    // layers of the material are then passed over for one pass with layer -1.
    Draw(g.Submission(&c, 0, 0x2));
    ASSERT_EQ(passes.size(), 1u) << "without bit 0 one pass without a layer";
    EXPECT_EQ(passes[0].layer, -1);
    EXPECT_EQ(passes[0].word, 7u);
    EXPECT_EQ(passes[0].colour, UntexturedGeneratedColour);
    EXPECT_EQ(passes[0].colourCount, 15000u) << "the renderer's own colour array";
}

// With n fade passes, pass k takes the share (n - 1 - k) / n of 255 and of the layer's scalar. For
// n = 4 and scalar 2, pass 0 gets 255 x 3 / 4 = 191 (cut down from 191.25) and 1.5, and pass 3
// gets 0 for both.
TEST_F(Dx9LayeredGeometry, FadePassesStepTheAlphaReferenceAndTheScalarDown) {
    GeneratedGeometry g = GeneratedGeometry::Fan(2);
    Material& m = g.AddMaterial({GeneratedLayer(0x0, 0, 4, 2.0f), GeneratedLayer(0x1000)});
    Draw(g.Submission(&m, 0, 1));
    ASSERT_EQ(passes.size(), 5u) << "four fade passes, then the next layer in its own turn";
    const std::uint8_t references[] = {191, 127, 63, 0};
    const float scalars[] = {1.5f, 1.0f, 0.5f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(passes[k].alphaReference, references[k]);
        EXPECT_EQ(passes[k].scalar, scalars[k]);
        // Bit 4 of the pass word is the alpha test. The last pass has reference 0 and goes without
        // it.
        EXPECT_EQ((passes[k].word & 0x10) != 0, k < 3) << "alpha test on but for the last";
        EXPECT_FALSE(passes[k].companion) << "fade passes take no companion";
    }
    // This layer carries 0x1000, as the companion in the next test does, yet after fade passes it
    // is drawn by itself.
    EXPECT_EQ(passes[4].layer, 1);

    passes.clear();
    Material& none = g.AddMaterial({GeneratedLayer(0x0, 0, 0, 2.0f)});
    Draw(g.Submission(&none, 0, 1));
    EXPECT_TRUE(passes.empty()) << "fade passes with a count of 0 draw nothing";
}

// Bit 8 gives a layer a second pass, whose word is the first one with 0x50 cleared and 0x200 set:
// 0x110 becomes 0x150 for the first pass and 0x300 for the second. When the next layer is consumed
// as companion, that second pass is recorded under the companion's index.
TEST_F(Dx9LayeredGeometry, CompanionsAreConsumedExceptInTheThirdGame) {
    GeneratedGeometry g = GeneratedGeometry::Fan(2);
    Material& m = g.AddMaterial({GeneratedLayer(0x100 | 0x10), GeneratedLayer(0x1000 | 0x100 | 0x8), GeneratedLayer(0x4)});
    struct Case {
        int game;
        std::vector<std::int32_t> layers;
        std::vector<std::uint32_t> words;
    };
    const Case cases[] = {
        // The layer (bit 8 adds 0x40) with its companion, the companion's pass, then layer 2.
        {0, {0, 1, 2}, {0x150, (0x150 & ~0x50u) | 0x200, 0x4}},
        // Third game: never consumed; the two-pass layer draws its own second pass.
        {2, {0, 0, 1, 1, 2}, {0x150, 0x300, 0x1148 | 0x0, (0x1148 & ~0x50u) | 0x200, 0x4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        Engine::Core::App().gameIndex = c.game;
        passes.clear();
        Draw(g.Submission(&m, 0, 1));
        ASSERT_EQ(passes.size(), c.layers.size());
        for (std::size_t k = 0; k < passes.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(passes[k].layer, c.layers[k]);
            // Bit 3 is masked out on both sides, so the companion layer's own 0x8 has no say: a
            // second pass of 0x1308 compares as 0x1300.
            EXPECT_EQ(passes[k].word & ~0x8u, c.words[k] & ~0x8u) << std::hex << passes[k].word;
        }
        EXPECT_EQ(passes[0].companion, c.game != 2);
    }
    // This reads what the last case left behind, so the third game has to stay at the end of the
    // table.
    EXPECT_FALSE(context->renderMode.alphaWriteAllowed) << "the third game's alpha write is for one draw only";
}

TEST_F(Dx9LayeredGeometry, ADecalLeavesTheDepthBiasAtZero) {
    GeneratedGeometry g = GeneratedGeometry::Fan(2);
    Material& decal = g.AddMaterial({GeneratedLayer(0x0)}, Engine::Render::MaterialDecal);
    // Both values start away from zero, so the zeros checked afterwards must have been written by
    // the draw.
    context->renderMode.depthBias = 0.5f;
    context->renderMode.slopeScaleDepthBias = 0.25f;
    Draw(g.Submission(&decal, 0, 1));
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].word & 0x200u, 0x200u) << "a decal writes no depth";
    EXPECT_EQ(context->renderMode.depthBias, 0.0f);
    EXPECT_EQ(context->renderMode.slopeScaleDepthBias, 0.0f);
}

TEST_F(Dx9LayeredGeometry, RequestLayersAreReportedAndNeverDrawn) {
    ASSERT_TRUE(tx::CurrentStore());
    constexpr std::uint32_t RequestKey = 0x7E3D0101, PlainKey = 0x7E3D0102;
    AddTypeFour(RequestKey, true);
    AddTypeFour(PlainKey, false);
    // One triangle in front of the camera, inside the view and the raster.
    GeneratedGeometry g;
    // At depth 2 the view reaches 2 units from its centre, so x up to 1 and y up to 0.9 are
    // inside. The uvs stay between 0 and 0.5.
    g.positions = {0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 2.0f, 0.5f, 0.9f, 2.0f};
    g.uvs = {0.0f, 0.0f, 0.5f, 0.0f, 0.25f, 0.5f};
    g.indices = {0, 1, 2};
    struct Case {
        const char* name;
        std::uint32_t word;
        std::uint32_t colour;
        std::size_t spans; // 0x13 reports
    };
    // Bits 22 and 23 together are 0xC00000. With them set, black corners leave no span to report;
    // without them the same black triangle reports one, as a white one does.
    const Case cases[] = {
        {"white corners", 0x0, 0xFFFFFFFFu, 1},
        {"black corners with generation bits 22-23", 0xC00000, 0xFF000000u, 0},
        {"black corners without them", 0x0, 0xFF000000u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.colours.assign(3, c.colour);
        Material& m = g.AddMaterial({GeneratedLayer(c.word, RequestKey)});
        // The log grows over all the cases, so each one compares its counts with this snapshot.
        const std::string before = fixture.LogText();
        passes.clear();
        Draw(g.Submission(&m, 0, 1));
        const std::string log = fixture.LogText();
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_TRUE(passes[0].request) << "no lit draw for a request layer";
        const std::string line = "[warn] render: unsupported renderer request 0x000000";
        EXPECT_EQ(Occurrences(log, line + "12") - Occurrences(before, line + "12"), 1u) << log;
        EXPECT_EQ(Occurrences(log, line + "14") - Occurrences(before, line + "14"), 1u) << log;
        // The last occurrence of each line belongs to this draw, since the checks above found
        // exactly one new line of both kinds.
        EXPECT_LT(log.rfind(line + "12"), log.rfind(line + "14")) << "0x12 before the triangles, 0x14 after";
        EXPECT_EQ(Occurrences(log, line + "13") - Occurrences(before, line + "13"), c.spans) << log;
    }

    // A request layer with bit 8 draws no second pass; a type-4 record without a descriptor is drawn
    // ordinarily, untextured.
    Material& m = g.AddMaterial({GeneratedLayer(0x100, RequestKey), GeneratedLayer(0x0, PlainKey)});
    passes.clear();
    Draw(g.Submission(&m, 0, 1));
    // Two passes for two layers: bit 8 would have made a third if the request layer took its
    // second pass.
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_TRUE(passes[0].request);
    EXPECT_FALSE(passes[1].request);
    EXPECT_FALSE(passes[1].textured);
    EXPECT_EQ(passes[1].colour, UntexturedGeneratedColour);
    tx::RemoveTexture(RequestKey);
    tx::RemoveTexture(PlainKey);
}

// The material record keeps 0xAARRGGBB; a constant-colour pass takes it with red in the low byte (a gold
// 0x00E0C040 is 0xFF40C0E0 there, and gold again once the device gets it as a D3DCOLOR).
TEST(Dx9LayeredGeometryColour, AConstantColourPassTakesTheMaterialsColourRedLow) {
    Material material;
    material.colour = 0x00E0C040u;
    // The material's alpha byte is 0, yet the pass colour is opaque. The last argument changes
    // nothing for this word, and a missing material gives opaque white.
    EXPECT_EQ(GeneratedConstantColour(0x4000, &material, false), 0xFF40C0E0u);
    EXPECT_EQ(GeneratedConstantColour(0x4000, &material, true), 0xFF40C0E0u);
    EXPECT_EQ(GeneratedConstantColour(0x4000, nullptr, true), 0xFFFFFFFFu);
}

// The result tells whether the texture was handled as a request. Type 4 alone is not enough:
// without a descriptor the answer is false, and the layer is left to the ordinary draw. A null
// context will do here because there are no triangles to walk.
TEST(Dx9RendererRequest, ARequestWithoutTrianglesOrInputsReportsOnlyItsBounds) {
    tx::Texture request;
    request.type = 4;
    request.sharedDescriptor = std::make_shared<tx::SharedDescriptor>();
    tx::Texture plain;
    plain.type = 4;
    Engine::Render::MaterialLayer layer;
    RequestGeometry none;
    EXPECT_FALSE(DrawRendererRequest(nullptr, &plain, &layer, none)) << "no descriptor: not a request";
    EXPECT_FALSE(DrawRendererRequest(nullptr, nullptr, &layer, none));
    EXPECT_TRUE(DrawRendererRequest(nullptr, &request, &layer, none)) << "handled, with nothing to walk";
}

} // namespace
