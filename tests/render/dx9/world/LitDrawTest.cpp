/*
 * Runs whole lit draws through DrawLitPrimitives, and the shadow receive pass after one, on an
 * activated test renderer that records its Direct3D calls. A test fills a LitDrawInputs from a
 * small quad or a generated quad list, draws, then compares the recorded calls and the state left
 * in the context. Much of it concerns state that must be put back after a draw, such as the
 * scalar, the pending shader key and the light selectors. The trace keeps growing until it is
 * cleared, so tests that draw in a loop clear it between cases or count on a fresh setup.
 */
#include "core/config/Settings.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/resources/InstancedQuad.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/VertexKeyFlags.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/LitDrawQuad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace Engine::Render;
using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

using Quad = Karnwick::Testing::LitDrawQuad;

// The fixture is declared before the context because members are initialised in that order and the
// context comes from activating the fixture. Tests must check the context for null before they use
// it.
struct LitDrawSetup {
    Dx9RendererFixture fixture{Traced()};
    PcRenderContext* context = fixture.Activate();
    static Dx9RendererOptions Traced() {
        Dx9RendererOptions options;
        options.trace = true;
        return options;
    }
    // A frame is rendered first if no scene is open, and the trace is then cleared, so a test sees
    // the calls of its own draws and none from the setup. A null context skips the frame and is
    // left for the test to report.
    LitDrawSetup() {
        if (context && !context->inScene)
            RenderFrame();
        fixture.Layer().Recorder().ClearTrace();
    }
    // Filters for DrawPrimitiveUP alone. An instanced draw goes through DrawIndexedPrimitive, so
    // an empty result does not mean that nothing was drawn.
    std::vector<Karnwick::Testing::TraceEntry> Draws() {
        return Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP});
    }
};

TEST(Dx9LitDrawTest, AQuadIsDrawnAsAnExpandedTriangleList) {
    LitDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Quad quad;
    PcRenderContext::DrawLitPrimitives(setup.context, quad.Inputs());
    // Two triangles without shared vertices make six vertices in the batch; 36 is the stride of
    // one vertex in bytes.
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        setup.Draws(),
        {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, Karnwick::Testing::AnyArg, 36u)}));
    EXPECT_EQ(setup.context->geometryBatch.Vertices().size(), 6u);
}

TEST(Dx9LitDrawTest, MissingInputsEndTheDrawBeforeAnythingIsSet) {
    LitDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Quad quad;
    struct Case {
        const char* name;
        void (*edit)(LitDrawInputs&);
    };
    // Two indices are one short of a triangle; the other two cases each take away one required
    // pointer.
    const Case cases[] = {
        {"two indices", [](LitDrawInputs& d) { d.indexCount = 2; }},
        {"no positions", [](LitDrawInputs& d) { d.positions = nullptr; }},
        {"no indices", [](LitDrawInputs& d) { d.positionIndices = nullptr; }},
    };
    for (const Case& c : cases) {
        LitDrawInputs d = quad.Inputs();
        c.edit(d);
        // A scalar other than zero, so that one left behind by the early return would show in the
        // check below.
        d.scalar = 5.0f;
        const std::uint32_t word = setup.context->renderMode.word;
        PcRenderContext::DrawLitPrimitives(setup.context, d);
        EXPECT_TRUE(setup.fixture.Layer().Trace().empty()) << c.name;
        EXPECT_EQ(setup.context->renderMode.word, word) << c.name;
        EXPECT_EQ(DrawScalar(setup.context->vertexShaders), 0.0f) << c.name;
    }
}

TEST(Dx9LitDrawTest, ANaNScalarDirtiesTheConstantsOnEveryCall) {
    LitDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Quad quad;
    LitDrawInputs d = quad.Inputs();
    // NaN compares unequal even to itself, so a scalar tested for change by comparison counts as
    // new on each call, including the second one with the same input.
    d.scalar = std::nanf("");
    // The vision effect without its profile: the calls draw nothing, so no bind takes the flag.
    setup.context->worldFrame.visionState[2] = 1;
    setup.context->pixelShaders.created[40] = 0;
    for (int call = 0; call < 2; ++call) {
        // Cleared before each call, so the second pass cannot succeed on the flag raised by the
        // first.
        setup.context->vertexShaders.extrudeDirty = false;
        PcRenderContext::DrawLitPrimitives(setup.context, d);
        EXPECT_TRUE(setup.context->vertexShaders.extrudeDirty) << call;
    }
    // The scalar of the call is put back afterwards.
    EXPECT_EQ(DrawScalar(setup.context->vertexShaders), 0.0f);
    EXPECT_TRUE(setup.Draws().empty());
    setup.context->worldFrame.visionState[2] = 0;
}

TEST(Dx9LitDrawTest, APerDrawScalarExtrudesAlongTheNormalsForItsDrawOnly) {
    LitDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Quad quad;
    // The order matters: the draw with 0 follows the one with 0.5, so an extrusion left over in
    // the shader key or in c29 would make the second pass fail.
    for (const float scalar : {0.5f, 0.0f}) {
        LitDrawInputs d = quad.Inputs();
        d.normals = quad.normals.data();
        d.scalar = scalar;
        PcRenderContext::DrawLitPrimitives(setup.context, d);
        ASSERT_EQ(setup.Draws().size(), 1u) << scalar;
        VertexShaderGenerator& generator = setup.context->vertexShaders;
        // The bound key still describes the program this draw used, while the pending key, checked
        // further down, is already back to no extrusion.
        EXPECT_EQ(generator.boundKey.normalExtrude, scalar != 0.0f ? 1 : 0) << "the program of the draw";
        float c29[4] = {};
        // Read back from the device rather than from the generator, because the generator's own
        // scalar has been reset by now.
        ASSERT_EQ(setup.context->device->GetVertexShaderConstantF(29, c29, 1), D3D_OK);
        EXPECT_EQ(c29[3], scalar) << "the extrusion distance of the draw";
        EXPECT_EQ(DrawScalar(generator), 0.0f) << "put back after the draw";
        EXPECT_EQ(generator.pendingKey.normalExtrude, 0);
        // Draws() must find exactly one draw in the next pass too.
        setup.fixture.Layer().Recorder().ClearTrace();
    }
}

TEST(Dx9LitDrawTest, VertexColoursFromTheLightSet) {
    LitDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Quad quad;
    struct Case {
        const char* name;
        std::uint32_t lights;
        bool normals;
        std::uint32_t expected;
    };
    // An ambient of 0.5 is 127.5 of 255 and packs as 0x80. A light of 0.5 shining straight along
    // the normal adds its full colour, 0.5 + 0.5 = 1.0, which packs as 0xFF. Without normals the
    // light adds nothing.
    const Case cases[] = {
        {"no lights, normals: the packed ambient", 0, true, 0xFF808080u},
        {"a light along the normals: lit on the CPU", 1, true, 0xFFFFFFFFu},
        {"a light without normals: the ambient", 1, false, 0xFF808080u},
    };
    for (const Case& c : cases) {
        LightSet set;
        set.ambient[0] = set.ambient[1] = set.ambient[2] = 0.5f;
        set.lightCount = c.lights;
        set.lights[0].type = LightType::Directional;
        set.lights[0].direction[2] = 1.0f;
        set.lights[0].colour[0] = set.lights[0].colour[1] = set.lights[0].colour[2] = 0.5f;
        LitDrawInputs d = quad.Inputs();
        d.lightSet = &set;
        d.normals = c.normals ? quad.normals.data() : nullptr;
        PcRenderContext::DrawLitPrimitives(setup.context, d);
        ASSERT_EQ(setup.context->geometryBatch.Vertices().size(), 6u) << c.name;
        EXPECT_EQ(setup.context->geometryBatch.Vertices()[0].colour, c.expected) << c.name;
        // The packed ambient is the same in all three cases: light computed on the CPU goes into
        // the vertex colours and not into this value.
        EXPECT_EQ(setup.context->lightingConstants.packedAmbient, 0xFF808080u) << c.name;
        EXPECT_EQ(setup.context->vertexShaders.lightBlockSelector, 0u) << c.name;
    }
}

TEST(Dx9LitDrawTest, LightSlotsAreKeptAcrossDrawsAndCappedAtFour) {
    LitDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Quad quad;
    LightSet set;
    set.lightCount = 6; // only four slots exist
    for (int i = 0; i < 4; ++i) {
        set.lights[i].type = LightType::Point;
        // Each light gets its own index as x, so slot 2 is expected at x = 2.
        set.lights[i].matrix.SetTranslation({float(i), 0, 5});
        set.lights[i].matrixFlags = {1, 0, 0};
    }
    LitDrawInputs d = quad.Inputs();
    // The lights come in as the lit object here, not as the light set of the previous test, and
    // are counted under source 1.
    d.litObject = &set;
    // Puts a known identity transform in place before the first draw, so the later move is a real
    // change.
    UploadWorldTransform(setup.context, Engine::Math::Transform::Value::Identity(), {});
    PcRenderContext::DrawLitPrimitives(setup.context, d);
    const LightingConstants& lc = setup.context->lightingConstants;
    EXPECT_EQ(lc.sourceLightCounts[1], 4u);
    for (std::size_t i = 0; i < lc.lightSlots.size(); ++i)
        EXPECT_TRUE(lc.lightCache.dependentValid[i]) << i;
    EXPECT_EQ(lc.lightSlots[2].position.x, 2.0f);
    // The same lights and transform: the slots stay; another world transform remakes them.
    PcRenderContext::DrawLitPrimitives(setup.context, d);
    EXPECT_EQ(lc.lightSlots[2].position.x, 2.0f);
    d.world.SetTranslation({1, 0, 0});
    d.worldFlags = {1, 0, 0};
    PcRenderContext::DrawLitPrimitives(setup.context, d);
    // Slots hold positions relative to the drawn object: with the object moved to x = 1, the light
    // at x = 2 lies at 2 - 1 = 1.
    EXPECT_EQ(lc.lightSlots[2].position.x, 1.0f);
    // The selector must be back at 0 once the draw is over, although the lights came from source
    // 1.
    EXPECT_EQ(lc.sourceSelector, 0u);
}

} // namespace

namespace {

// n quads of four corners each with their own uv indices and colours in device order.
struct QuadList {
    std::vector<float> positions, uvs;
    std::vector<std::uint16_t> indices, uvIndices;
    std::vector<std::uint32_t> colours;
    std::vector<std::uint8_t> records;
    // The records are 80 zero bytes per quad, enough to register the list; the geometry itself is
    // in the other arrays.
    explicit QuadList(std::uint32_t n) : records(80 * n) {
        for (std::uint32_t q = 0; q < n; ++q) {
            for (int corner = 0; corner < 4; ++corner) {
                // Bit 0 of the corner gives y and bit 1 gives z, so corner 3 of quad q is (q, 1,
                // 1). Each quad lies in its own plane at x = q.
                positions.insert(positions.end(), {float(q), float(corner & 1), float(corner >> 1)});
                uvs.insert(uvs.end(), {float(corner & 1), float(corner >> 1)});
                // The quad number in the low byte gives each quad its own colour, the same on all
                // four corners.
                colours.push_back(0xFF000000u | q);
            }
            // Two triangles that share the edge between corners 1 and 2, six indices per quad.
            for (const int corner : {0, 1, 2, 2, 1, 3}) {
                indices.push_back(static_cast<std::uint16_t>(4 * q + corner));
                uvIndices.push_back(static_cast<std::uint16_t>(4 * q + corner));
            }
        }
    }
    // The result points into this object's vectors, so the list must outlive the draw and must not
    // be changed in between.
    LitDrawInputs Inputs() const {
        LitDrawInputs d;
        d.positions = positions.data();
        d.vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
        d.positionIndices = indices.data();
        d.uvIndices = uvIndices.data();
        d.uvs = uvs.data();
        d.uvCount = d.vertexCount;
        d.indexCount = indices.size();
        d.colours = colours.data();
        d.colourCount = static_cast<std::uint32_t>(colours.size());
        d.colourOrder = 1;
        return d;
    }
};

TEST(Dx9LitDrawTest, QuadListsOf32OrMoreAreDrawnInstanced) {
    LitDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    InstancedQuad& instanced = InstancedQuad::Instance();
    ASSERT_NE(instanced.device, nullptr) << "the test device has shader model 3";
    struct Case {
        std::uint32_t quads;
        bool ownColours;
        bool instancedDraw;
    };
    // 31 and 32 quads sit on either side of the limit. The last case stays at 32 but registers no
    // colours, which changes how the colours reach the shader and not whether the draw is
    // instanced.
    const Case cases[] = {{31, true, false}, {32, true, true}, {32, false, true}};
    for (const Case& c : cases) {
        QuadList list(c.quads);
        // The draw inputs carry the colours in every case. They count as the quad list's own when
        // the same pointer is registered here.
        setup.context->geometryBatch.RegisterQuads(
            {list.records.data(), c.quads, c.ownColours ? list.colours.data() : nullptr});
        setup.fixture.Layer().Recorder().ClearTrace();
        PcRenderContext::DrawLitPrimitives(setup.context, list.Inputs());
        const auto& trace = setup.fixture.Layer().Trace();
        if (!c.instancedDraw) {
            EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
                setup.Draws(), {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2 * c.quads)}));
            continue;
        }
        EXPECT_TRUE(setup.Draws().empty());
        // The instanced program reads the packed layout; the pending key is put back after the bind.
        EXPECT_EQ(setup.context->vertexShaders.boundKey.packedLayout, 1) << c.quads;
        EXPECT_EQ(setup.context->vertexShaders.pendingKey.packedLayout, 0) << c.quads;
        // Declaration B carries the colour in the instance record when the colours are the quad list's own.
        const bool packed = c.ownColours && instanced.packedColourDeclaration;
        // Stream 0 holds the corners of one quad and is repeated once per quad; stream 1 holds the
        // records and moves on by one per instance.
        std::vector<Karnwick::Testing::ExpectedCall> expected = {
            Call(Method::SetVertexDeclaration,
                 packed ? instanced.packedColourDeclaration : instanced.declaration),
            Call(Method::SetStreamSourceFreq, 0u, D3DSTREAMSOURCE_INDEXEDDATA | c.quads),
            Call(Method::SetStreamSourceFreq, 1u, D3DSTREAMSOURCE_INSTANCEDATA | 1u),
        };
        // Colours that are not packed into the record need a third stream, which also advances
        // once per instance.
        if (!packed)
            expected.push_back(Call(Method::SetStreamSourceFreq, 2u, D3DSTREAMSOURCE_INSTANCEDATA | 1u));
        // The call itself covers a single quad, four vertices and two triangles; the stream
        // frequency multiplies it by the number of quads.
        expected.push_back(Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, 0, 0u, 4u, 0u, 2u));
        // Stream frequencies stay set on the device, so stream 0 has to return to 1 or later
        // ordinary draws would be affected.
        expected.push_back(Call(Method::SetStreamSourceFreq, 0u, 1u));
        EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(trace, expected)) << c.quads << c.ownColours;
    }
    // Replaces the last registration, whose arrays belonged to a list that no longer exists.
    setup.context->geometryBatch.RegisterQuads({});
}

} // namespace

namespace {

TEST(Dx9LitDrawTest, ShadowReceivePassProjectsOneOrTwoMaps) {
    LitDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Quad quad;
    PcRenderContext::DrawLitPrimitives(setup.context, quad.Inputs());
    // A copy, so the receive pass gets a list that does not depend on what the batch holds later.
    const std::vector<BatchVertex> list = setup.context->geometryBatch.Vertices();
    struct Case {
        std::uint32_t count;
        Float4 fade;
    };
    // The fade register holds start and 1 / (end - start) for each map: 1 / (20 - 10) = 0.1 and 1
    // / (34 - 30) = 0.25. A map that is not in use gets 0 and 1.
    const Case cases[] = {
        {1, {10.0f, 0.1f, 0.0f, 1.0f}}, {2, {10.0f, 0.1f, 30.0f, 0.25f}}, {0, {0, 1, 0, 1}}};
    for (const Case& c : cases) {
        ShadowMaps& maps = setup.context->shadowMaps;
        maps.count = c.count;
        maps.fadeStart = {10.0f, 30.0f};
        maps.fadeEnd = {20.0f, 34.0f};
        maps.strength = {0.5f, 0.75f};
        maps.viewProjection[0][3][0] = 2.0f;
        VertexShaderGenerator& generator = setup.context->vertexShaders;
        // Marks the first register of the second map's matrix. It must still read -1 unless two
        // maps are in use.
        generator.constants[16] = {-1, -1, -1, -1};
        setup.fixture.Layer().Recorder().ClearTrace();
        PcRenderContext::DrawShadowReceivePass(setup.context, list, IdentityMatrix4x4);
        EXPECT_EQ(generator.constants[23], c.fade) << c.count;
        EXPECT_EQ(generator.pendingKey.texcoordMode, 0) << c.count;
        // World x view-projection, transposed: the translation is the fourth column's x.
        if (c.count)
            EXPECT_EQ(generator.constants[12][3], 2.0f) << c.count;
        // With two maps this is the first element of the second map's matrix, 1 for an identity.
        EXPECT_EQ(generator.constants[16][0], c.count == 2 ? 1.0f : -1.0f) << c.count;
        const auto& trace = setup.fixture.Layer().Trace();
        EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
            trace, {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u)}))
            << c.count;
        const auto projected = Karnwick::Testing::Only(trace, {Method::SetTextureStageState});
        // Each map in use needs one texture stage with projected coordinates. With no maps the
        // list is still drawn, but no stage is projected.
        std::uint32_t projectedStages = 0;
        for (const auto& entry : projected)
            if (Karnwick::Testing::Matches(entry,
                                           Call(Method::SetTextureStageState, Karnwick::Testing::AnyArg,
                                                D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED)))
                ++projectedStages;
        EXPECT_EQ(projectedStages, c.count) << c.count;
    }
}

} // namespace

namespace {

TEST(Dx9LitDrawTest, ASecondLayerDrawsTwoTexturesWithFogAlphaPerVertex) {
    LitDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    // The fog setting is shared by the whole process, so the old value is kept and put back right
    // after the draw, before an assertion can leave the test early.
    const bool fogWas = Engine::Config::CurrentSettings().video.fogEnabled;
    Engine::Config::CurrentSettings().video.fogEnabled = true;
    // A quad at y = -5 (depth 5 along the camera's -y) and normals along +z.
    const std::vector<float> positions = {0, -5, 0, 1, -5, 0, 1, -5, 1, 0, -5, 1};
    Quad quad;
    LitDrawInputs d = quad.Inputs();
    d.positions = positions.data();
    d.normals = quad.normals.data();
    d.drawFlags |= DrawFlag::FogAllowed;
    FogRecord fog;
    fog.enabled = 1;
    fog.start = 0.0f;
    fog.end = 10.0f;
    fog.maximum = 1.0f;
    d.fog = &fog;
    // The layer colour has a zero top byte, so the 0x80 found in the vertex below must come from
    // the fog.
    const SecondLayer layer{nullptr, 0, 0x00FFFFFFu};
    d.secondLayer = &layer;
    PcRenderContext::DrawLitPrimitives(setup.context, d);
    Engine::Config::CurrentSettings().video.fogEnabled = fogWas;

    EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
        setup.fixture.Layer().Trace(),
        {Call(Method::SetFVF, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2),
         Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, Karnwick::Testing::AnyArg, 36u)}));
    // Bytes of one vertex: position at 0, diffuse at 12, specular at 16, first uv at 20 and second
    // uv at 28, which ends at 36.
    const std::vector<std::uint8_t>& bytes = setup.context->geometryBatch.Scratch();
    ASSERT_EQ(bytes.size(), 6u * 36u);
    std::uint32_t specular = 0;
    float uv2[2] = {};
    std::memcpy(&specular, bytes.data() + 16, 4);
    std::memcpy(uv2, bytes.data() + 28, 8);
    EXPECT_EQ(specular, 0x80FFFFFFu); // half way into the fog: alpha 1 - 0.5 x 1
    EXPECT_EQ(uv2[0], 0.5f);          // a normal along +z maps to the middle
    EXPECT_EQ(uv2[1], 0.5f);
}

} // namespace

namespace {

TEST(Dx9LitDrawTest, InjectedFailuresSkipOrFallBack) {
    struct Case {
        const char* name;
        Method failing;
        std::uint32_t quads;
        std::size_t drawsUP;
        std::size_t drawsIndexed;
    };
    // A quad count of 0 selects the plain quad; 40 is above the instancing limit, so that draw
    // tries the instance upload first.
    const Case cases[] = {
        // A program that cannot be bound draws nothing.
        {"shader bind", Method::SetVertexShader, 0, 0, 0},
        // A failed instance upload falls back to the expanded list.
        {"instance upload", Method::Lock, 40, 1, 0},
    };
    for (const Case& c : cases) {
        LitDrawSetup setup;
        ASSERT_NE(setup.context, nullptr);
        Quad quad;
        // The list gets at least one quad even when it is not drawn, while the registration below
        // still receives the real count of 0.
        QuadList list(c.quads ? c.quads : 1);
        setup.context->geometryBatch.RegisterQuads({list.records.data(), c.quads, nullptr});
        // Without a valid bound key the draw has to bind its program again, and so reaches the
        // call that is set to fail.
        setup.context->vertexShaders.boundKeyValid = false;
        // Forgetting the uploaded quads forces a new upload, and with it the Lock that is set to
        // fail.
        setup.context->lightingConstants.uploadedQuads = nullptr;
        setup.fixture.Layer().Recorder().FailCall(c.failing, 0, E_FAIL);
        PcRenderContext::DrawLitPrimitives(setup.context, c.quads ? list.Inputs() : quad.Inputs());
        // Disarmed before the fixture is torn down, so the failure stays limited to the draw.
        setup.fixture.Layer().Recorder().Disarm(c.failing);
        const auto& trace = setup.fixture.Layer().Trace();
        EXPECT_EQ(Karnwick::Testing::Only(trace, {Method::DrawPrimitiveUP}).size(), c.drawsUP) << c.name;
        EXPECT_EQ(Karnwick::Testing::Only(trace, {Method::DrawIndexedPrimitive}).size(), c.drawsIndexed)
            << c.name;
        setup.context->geometryBatch.RegisterQuads({});
    }
}

} // namespace
