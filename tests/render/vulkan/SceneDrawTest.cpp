// The scene draw list: the push constants of a record, the colour modulation a draw leaves for the
// next one, and on the fake kit the opaque pass setting pipelines, dynamic state, sets and buffers only
// when they change.
#include "FakeBackendFixture.h"

#include "render/vulkan/OpaquePass.h"
#include "render/vulkan/Scene.h"
#include "render/vulkan/SceneDraw.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ShadowMaps.h"
#include "support/SceneFrameBuilder.h"

#include <cstring>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace S = Engine::Render::Vulkan::Scene;
namespace R = Engine::Render;

namespace {

// Checks the scene draw list from the single record up to recorded passes. Material records become
// push constants, with the modulation factors handed in by the caller, since they carry over from
// one draw to the next. The fixture cases then run Prepare on a built frame before recording the
// opaque pass or the shadow maps, and compare the fake kit's command counts, draws and renderings
// with what a pass should emit. The kit's lists accumulate, so they are cleared just before the
// step under test.
TEST(SceneDraw, PushConstantsCarryTheRecordsFieldsAndFeatureBits) {
    R::DrawItem batch;
    batch.objectToClip[3][1] = 7.0f;
    R::MaterialRecord m;
    m.alpha = 0.25f;
    m.alphaTestKind = 2;
    m.colourMode = 3;
    m.constantColour = 0x80112233u;
    m.uvMatrix[0] = 2.0f;
    m.uvMatrix[3] = 3.0f;
    m.uvMatrix[4] = 0.5f;
    m.uvMatrix[5] = 0.75f;
    m.colourScale = 0.5f;
    m.alphaOverride = 0.6f;
    m.shellOffset = 0.1f;
    const float modulation[3] = {0.2f, 0.4f, 0.6f};
    const S::Draw plain = S::BuildDrawConstants(batch, 9, m, modulation);
    EXPECT_EQ(plain.objectToClip[3][1], 7.0f);
    EXPECT_EQ(plain.drawIndex, 9u);
    EXPECT_EQ(plain.alphaReference, 0.25f);
    EXPECT_EQ(plain.alphaTest, 2u);
    EXPECT_EQ(plain.colorSource, 3u);
    EXPECT_EQ(plain.color, 0x80112233u);
    // The first four elements go to the basis and the last two to the offset; elements 1 and 2
    // were not set above and keep their default of 0.
    const float uv[6] = {2, 0, 0, 3, 0.5f, 0.75f};
    EXPECT_EQ(std::memcmp(plain.uvBasis, uv, 16), 0);
    EXPECT_EQ(std::memcmp(plain.uvOffset, uv + 4, 8), 0);
    // For an ordinary technique the three parameters are the record's colour scale, alpha override
    // and shell offset, and the modulation passed in is ignored.
    const float own[3] = {0.5f, 0.6f, 0.1f};
    EXPECT_EQ(std::memcmp(plain.materialParameters, own, 12), 0);
    EXPECT_EQ(plain.features, S::FeatureLighting | S::FeatureFog | 5u << 8) << "lit, fogged, specular row 5";

    // Lighting and fog make up the 3u. The first light starts at bit 4, the light count at bit 6
    // and the specular row at bit 8, so first light 2, count 2 and row 7 give 0x7A3.
    struct Case {
        const char* name;
        std::function<void(R::MaterialRecord&)> set;
        std::uint32_t features;
    } const cases[] = {
        {"unlit, unfogged", [](R::MaterialRecord& r) { r.litFlag = r.nativeBlend = 0; }, 5u << 8},
        {"receiver writing RGBA", [](R::MaterialRecord& r) { r.playerShadowReceiver = 1; },
         3u | S::FeatureReceivesShadows | 5u << 8},
        {"receiver writing alpha only", [](R::MaterialRecord& r) {
             // A receiver that writes alpha only loses the shadow bit, unless the shadow itself
             // goes to alpha as in the next case.
             r.playerShadowReceiver = 1;
             r.passClass = 2;
         },
         3u | 5u << 8},
        {"receiver writing shadow to alpha", [](R::MaterialRecord& r) {
             r.playerShadowReceiver = r.shadowToAlpha = 1;
             r.passClass = 2;
         },
         3u | S::FeatureReceivesShadows | S::FeatureShadowToAlpha | 5u << 8},
        {"per-pixel lights", [](R::MaterialRecord& r) {
             r.firstLight = 2;
             r.lightCount = 2;
             r.specularLevel = 7;
         },
         3u | 2u << 4 | 2u << 6 | 7u << 8},
    };
    for (const Case& c : cases) {
        R::MaterialRecord record;
        c.set(record);
        EXPECT_EQ(S::BuildDrawConstants(batch, 0, record, modulation).features, c.features) << c.name;
    }

    // Combined reflection takes the modulation factors; technique 9 the specular colour's bits.
    m.passKind = 3;
    EXPECT_EQ(std::memcmp(S::BuildDrawConstants(batch, 0, m, modulation).materialParameters, modulation, 12), 0);
    m.passKind = S::PerPixelSpecularTechnique;
    m.specularColour = 0x11223344u;
    std::uint32_t bits = 0;
    const S::Draw specular = S::BuildDrawConstants(batch, 0, m, modulation);
    // The colour travels as raw bits in a float field, so it is copied out bytewise; a numeric
    // conversion would change it.
    std::memcpy(&bits, &specular.materialParameters[2], 4);
    EXPECT_EQ(bits, 0x11223344u);
}

// Mode and factors are both input and output, so the steps form one sequence and cannot be
// reordered. The tint's lowest byte feeds factor 0: 0x00FF8000 gives 0, 128/255, 1. The tint
// replaces the old factors instead of multiplying them, as the next tinted step shows by raising
// factor 0 from 0 to 1.
TEST(SceneDraw, ColourModulationCarriesFromDrawToDraw) {
    struct Step {
        std::uint32_t technique;
        bool receiver;
        bool shadowsActive;
        std::uint32_t tint;     // secondColour
        std::uint32_t modeAfter;
        float factorsAfter[3];
    } const steps[] = {
        {0, false, false, 0, 1, {0, 0, 0}},            // 0 becomes 1
        {10, false, false, 0, 3, {0, 0, 0}},           // lit techniques set 2, which becomes 3
        {0, false, false, 0, 3, {0, 0, 0}},            // 3 stays 3
        {2, true, true, 0x00FF8000u, 5, {0, 128 / 255.0f, 1}}, // receiver: 5 and ones, then the tint
        {4, false, false, 0x000000FFu, 4, {1, 0, 0}},  // 5 becomes 4
        {0, true, false, 0, 4, {1, 0, 0}},             // a receiver without shadows keeps its class
    };
    std::uint32_t mode = 0;
    float factors[3] = {};
    for (const Step& step : steps) {
        R::MaterialRecord m;
        m.passKind = step.technique;
        m.playerShadowReceiver = step.receiver;
        m.secondColour = step.tint;
        S::ApplyColorModulation(m, step.shadowsActive, mode, factors);
        EXPECT_EQ(mode, step.modeAfter) << step.technique;
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(factors[c], step.factorsAfter[c]) << step.technique << " " << c;
    }
    // A disabled tint keeps the factors.
    R::MaterialRecord keep;
    // The factors enter as 1, 0, 0 from the last step. A white tint would make them all 1, so
    // factor 1 staying 0 is what proves the tint was skipped.
    keep.passKind = 2;
    keep.combineFlag = 1;
    keep.secondColour = 0x00FFFFFFu;
    S::ApplyColorModulation(keep, false, mode, factors);
    EXPECT_FLOAT_EQ(factors[0], 1.0f);
    EXPECT_FLOAT_EQ(factors[1], 0.0f);
}

class SceneDrawListTest : public FakeBackendTest {
protected:
    void TearDown() override {
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    // Four opaque batches of the frame's triangles: RGBA, RGBA, RGB with a depth bias, RGBA without culling.
    void ExpectStateSetOnChange(bool extension);
};

TEST_F(SceneDrawListTest, StateIsSetOnlyWhenItChanges) {
    ASSERT_TRUE(BringUp());
    ExpectStateSetOnChange(false);
}

// With the depth-bias extension the bias goes as it is, in the float representation.
TEST_F(SceneDrawListTest, TheDepthBiasExtensionTakesTheBiasAsItIs) {
    // The adapter is set up before BringUp, because the device's extensions and features are
    // settled there.
    FakeAdapter& adapter = kit.adapters[0];
    adapter.extensions.push_back("VK_EXT_depth_bias_control");
    adapter.depthBias.depthBiasControl = VK_TRUE;
    adapter.depthBias.floatRepresentation = VK_TRUE;
    ASSERT_TRUE(BringUp());
    ASSERT_TRUE(vk::Context().depthBiasControl.depthBiasControl);
    ExpectStateSetOnChange(true);
}

// Shared by both depth-bias cases, which differ only in the command used and in the scale of the
// bias. The device must already be up.
void SceneDrawListTest::ExpectStateSetOnChange(bool extension) {
    vk::DeviceContext& context = vk::Context();
    SceneFrameBuilder builder(32, 16);
    const std::vector<R::SceneVertex> triangle = {SceneFrameBuilder::Vertex(0, 0, 0), SceneFrameBuilder::Vertex(1, 0, 0),
                                                  SceneFrameBuilder::Vertex(0, 1, 0)};
    R::MaterialRecord rgb;
    rgb.passClass = 0;
    rgb.depthBias = 0.25f;
    for (const R::MaterialRecord& m : {R::MaterialRecord{}, R::MaterialRecord{}, rgb, R::MaterialRecord{}})
        builder.Triangles(triangle, {0, 1, 2}, {m}, SceneFrameBuilder::List::Opaque);
    // Only the fourth batch is changed, so the cull mode has to be set a second time just before
    // it.
    builder.LastItem().cullMode = 0;
    R::SceneFrame frame = builder.Take();
    // The player shadow's map size is 0, 512 or 1024.
    frame.playerShadowSize = 300;
    // Prepare returns null on success and something else on refusal, so a size of 300 must not
    // give null.
    EXPECT_NE(S::Prepare(context, VK_NULL_HANDLE, 0, frame, 1, 0), nullptr);
    frame.playerShadowSize = 1024;
    kit.commands.clear();
    ASSERT_EQ(S::Prepare(context, VK_NULL_HANDLE, 0, frame, 1, 0), nullptr);
    EXPECT_EQ(kit.commands["ClearDepthStencilImage"], 2) << "both maps cleared before their first sampling";
    // A second Prepare at the same size leaves the count at 2: the maps already have defined
    // contents and are not cleared again.
    ASSERT_EQ(S::Prepare(context, VK_NULL_HANDLE, 0, frame, 1, 0), nullptr);
    EXPECT_EQ(kit.commands["ClearDepthStencilImage"], 2);
    frame.playerShadowSize = 0;
    ASSERT_EQ(S::Prepare(context, VK_NULL_HANDLE, 0, frame, 1, 0), nullptr);
    ASSERT_EQ(S::Gpu().frames[0].depthExtent.width, 32u);
    kit.commands.clear();
    kit.draws.clear();
    kit.pushConstants.clear();
    vk::OpaquePass::Record(context, VK_NULL_HANDLE, 0, VK_NULL_HANDLE, {32, 16}, frame);

    ASSERT_EQ(kit.draws.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(kit.draws[i].vertexCount, 3u);
        // The batches' vertices lie one after another in the frame's shared buffer, so the third
        // batch starts at vertex 6.
        EXPECT_EQ(kit.draws[i].firstVertex, 3 * i);
        ASSERT_EQ(kit.pushConstants[i].size(), sizeof(S::Draw));
        S::Draw draw;
        std::memcpy(&draw, kit.pushConstants[i].data(), sizeof draw);
        EXPECT_EQ(draw.drawIndex, i);
    }
    // The opaque pipelines are indexed by the record's pass class: 1, the default, writes RGBA and
    // 0 writes RGB.
    EXPECT_EQ(kit.draws[0].pipeline, S::Gpu().opaque[1]);
    EXPECT_EQ(kit.draws[2].pipeline, S::Gpu().opaque[0]);
    // The first two batches share all their state. The third changes pipeline and bias and the
    // fourth changes both back, giving 3 of each; the cull mode is set at the start and for the
    // fourth, giving 2. The whole map is compared, so an extra kind of counted command fails as
    // well.
    const std::map<std::string, int> expected = {
        {"BindPipeline", 3},       {"SetCullMode", 2},         {"SetDepthWriteEnable", 1},
        {"SetDepthCompareOp", 1},  {extension ? "SetDepthBias2EXT" : "SetDepthBias", 3},
        {"BindDescriptorSets", 2}, {"BindVertexBuffers", 1},   {"BindIndexBuffer", 1},
    };
    EXPECT_EQ(kit.commands, expected);
    // Without the depth-bias extension the bias is scaled for a 32-bit float depth.
    const float scale = extension ? 1.0f : 16777216.0f;
    // Without the extension 0.25 becomes 4194304. The scale is a power of two, so the exact float
    // comparison holds.
    EXPECT_EQ(kit.depthBiases, (std::vector<float>{0.0f, 0.25f * scale, 0.0f}));
}

} // namespace

namespace {

// A player shadow map is rendered (cleared, casters drawn) on every frame that has casters for it, and on
// the first frame without; after that, while no caster comes, it still holds only the clear depth and
// nothing is recorded for it.
TEST_F(SceneDrawListTest, AShadowMapWithoutCastersIsClearedOnceAndThenLeftAlone) {
    ASSERT_TRUE(BringUp());
    vk::DeviceContext& context = vk::Context();
    SceneFrameBuilder builder(32, 16);
    const std::vector<R::SceneVertex> triangle = {SceneFrameBuilder::Vertex(0, 0, 0), SceneFrameBuilder::Vertex(1, 0, 0),
                                                  SceneFrameBuilder::Vertex(0, 1, 0)};
    builder.Triangles(triangle, {0, 1, 2}, {R::MaterialRecord{}}, SceneFrameBuilder::List::Opaque);
    builder.PlayerShadowCaster(0);
    R::SceneFrame frame = builder.Take();
    frame.playerShadowSize = 1024;
    ASSERT_EQ(frame.playerShadow.projectionCount, 1u);
    // Prepare comes first, as the shadow pass works on maps that it sets up.
    ASSERT_EQ(S::Prepare(context, VK_NULL_HANDLE, 0, frame, 1, 0), nullptr);

    // Casters of each frame, and whether the frame renders the map.
    const std::pair<std::vector<std::uint64_t>, bool> frames[] = {
        {{}, true}, {{}, false}, {{}, false}, {{0}, true}, {{0}, true}, {{}, true}, {{}, false}};
    for (const auto& [casters, rendered] : frames) {
        frame.playerShadow.casters[0] = casters;
        // Cleared on every pass, so the count below belongs to this frame alone.
        kit.renderings.clear();
        vk::ShadowMaps::Render(context, VK_NULL_HANDLE, 0, frame);
        EXPECT_EQ(kit.renderings.size(), rendered ? 1u : 0u) << casters.size() << " casters";
        // The map must be ready for sampling after a skipped frame as well as after a rendered
        // one.
        EXPECT_EQ(vk::ShadowMaps::Current().maps[1][0].layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    // The last frame rendered nothing, so storing the projections must not depend on the map being
    // drawn.
    EXPECT_EQ(vk::ShadowMaps::Current().stored.mapSize, 1024u) << "the frame's projections are stored all the same";
}

} // namespace
