/*
 * Runs DrawWaterSurfaces on a traced Direct3D 9 device and checks both the recorded calls and the
 * state read back afterwards. The fixture points three hand-built entries at small arrays it owns
 * and clears the trace at the end of SetUp, so that start-up calls do not count. One test follows
 * a full pass: scene copy, mask, water programs, then the state left for the rest of the frame.
 * The other gives the pass reasons to stop and looks for the absence of calls. Both change the
 * shared water effects setting, which TearDown puts back.
 */
#include "render/dx9/water/WaterPass.h"
#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/FrameQueues.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::EqualsCalls;
using Karnwick::Testing::Only;
using Karnwick::Testing::TracedRendererOptions;
using Karnwick::Testing::TraceEntry;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// One triangle of water; two entries of one surface (one key) with normals, then one of another key
// without normals.
class Dx9WaterPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // effectsWere already holds the old value here, because member initializers run before
        // SetUp.
        Engine::Config::CurrentSettings().video.waterEffectsEnabled = true;
        context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->inScene);
        // Distinct x translations tell the transforms apart when the world matrix is read back: 7
        // belongs to the entry whose transform must stay unused, -3 to the second key.
        transforms[1].m[3][0] = 7.0f;
        transforms[2].m[3][0] = -3.0f;
        for (int i = 0; i < 3; ++i) {
            WaterDrawEntry& e = entries[i];
            // Entries 0 and 1 share a source and entry 2 has its own, while the surface tag is the
            // same for the three, so here it is the source that separates the two keys.
            e.source = i < 2 ? &sources[0] : &sources[1];
            e.drawTransform = &transforms[i];
            e.surface = &surfaceTag;
            e.positions = positions.data();
            // A null second array stands for missing normals; such an entry still goes into the
            // mask but not through the water programs.
            e.second = i < 2 ? normals.data() : nullptr;
            e.third = uvs.data();
            e.vertexCount = 3;
            e.indices = indices.data();
            e.indexCount = 3;
            e.colour[0] = 0.25f;
            e.colour[3] = 1.0f;
        }
        // Has to come last, since the second test expects a completely empty trace.
        fixture.Layer().Recorder().ClearTrace();
    }
    void TearDown() override {
        fixture.Destroy();
        Engine::Config::CurrentSettings().video.waterEffectsEnabled = effectsWere;
    }
    std::vector<TraceEntry> Calls(std::initializer_list<Method> methods) {
        return Only(fixture.Layer().Trace(), methods);
    }
    // Reads one register of four floats back from the device, so a check sees the value in force
    // after the pass, whichever call set it.
    std::array<float, 4> VertexConstant(UINT index) {
        std::array<float, 4> value{};
        context->device->GetVertexShaderConstantF(index, value.data(), 1);
        return value;
    }

    // Declared ahead of the fixture, so the setting is read before the renderer is built and
    // before SetUp overwrites it.
    bool effectsWere = Engine::Config::CurrentSettings().video.waterEffectsEnabled;
    Dx9RendererFixture fixture{TracedRendererOptions()};
    PcRenderContext* context = nullptr;
    std::array<ModifierObjectQueueEntry, 2> sources{};
    // The second entry shares the first one's key, so its own transform is never set.
    std::array<Engine::Math::Transform::Value, 3> transforms{Engine::Math::Transform::Value::Identity(),
                                                             Engine::Math::Transform::Value::Identity(),
                                                             Engine::Math::Transform::Value::Identity()};
    int surfaceTag = 0;
    std::array<float, 9> positions{0, 0, 5, 1, 0, 5, 0, 1, 5};
    std::array<float, 9> normals{0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::array<float, 6> uvs{0, 0, 1, 0, 0, 1};
    std::array<std::uint16_t, 3> indices{0, 1, 2};
    std::array<WaterDrawEntry, 3> entries{};
};

// The scene is copied, every entry goes into the mask (one world transform per key), the masked scene
// is drawn into the fourth target, and only the entries with normals go through the water programs.
TEST_F(Dx9WaterPassTest, MasksEveryEntryAndDrawsThoseWithNormals) {
    DrawWaterSurfaces(context, entries.data(), entries.size());
    // The last argument is the vertex stride, and it alone tells the two kinds of draw apart: 16
    // bytes for the mask, 36 for the water programs. Either way 3 vertices make 1 triangle.
    const auto mask = Call(Method::DrawIndexedPrimitiveUP, D3DPT_TRIANGLELIST, 0u, 3u, 1u, AnyArg,
                           static_cast<std::uint32_t>(D3DFMT_INDEX16), AnyArg, 16u);
    const auto water = Call(Method::DrawIndexedPrimitiveUP, D3DPT_TRIANGLELIST, 0u, 3u, 1u, AnyArg,
                            static_cast<std::uint32_t>(D3DFMT_INDEX16), AnyArg, 36u);
    // Compares the whole sequence, so an extra draw or a water draw between the mask draws fails
    // too.
    EXPECT_TRUE(EqualsCalls(Calls({Method::DrawIndexedPrimitiveUP}), {mask, mask, mask, water, water}));
    EXPECT_EQ(Calls({Method::StretchRect}).size(), 1u) << "the scene copy";
    std::vector<float> worldX;
    // GetTransform returns the matrix the device holds now, after the pass. The size of worldX
    // therefore counts the world transforms that were set, and its last value is the one that
    // remained.
    for (const TraceEntry& call : Calls({Method::SetTransform}))
        if (Karnwick::Testing::Matches(call,
                                       Call(Method::SetTransform, static_cast<std::uint32_t>(D3DTS_WORLD)))) {
            D3DMATRIX world{};
            context->device->GetTransform(D3DTS_WORLD, &world);
            worldX.push_back(world.m[3][0]);
        }
    ASSERT_EQ(worldX.size(), 2u) << "two keys, two world transforms in the mask";
    EXPECT_EQ(worldX.back(), -3.0f) << "the second key's transform, not the first key's second entry's";
    // The closing null vertex shader shows that the pass unbinds its program after the water
    // draws.
    EXPECT_TRUE(ContainsInOrder(fixture.Layer().Trace(),
                                {Call(Method::SetVertexShader, context->waterVertexShader),
                                 Call(Method::SetPixelShader, context->pixelShaders.shaders[10]), water,
                                 Call(Method::SetVertexShader, nullptr)}));
    EXPECT_EQ(VertexConstant(12), WaterPerturbation);
    EXPECT_EQ(VertexConstant(13), WaterBlend);
    // Equals the entries' colour, of which SetUp fills the first and last components and leaves
    // the middle two at zero.
    EXPECT_EQ(VertexConstant(14), (std::array<float, 4>{0.25f, 0, 0, 1.0f}));
    EXPECT_EQ(VertexConstant(21), (std::array<float, 4>{-0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(VertexConstant(22), (std::array<float, 4>{0, -0.5f, 0, 0.5f}));

    // The frame goes on in its own target with the world's usual state.
    IDirect3DSurface9* target = nullptr;
    // GetRenderTarget and GetSurfaceLevel each add a reference to the surface they return, which
    // is why both are released below.
    context->device->GetRenderTarget(0, &target);
    IDirect3DSurface9* mask4 = nullptr;
    context->auxiliaryTargets.textures[3]->GetSurfaceLevel(0, &mask4);
    EXPECT_NE(target, mask4);
    target->Release();
    mask4->Release();
    DWORD cull = 0;
    context->device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CW));
}

// Nothing is drawn (no device call) with the effects off, without entries or outside the scene; a
// failing scene copy ends the pass before the mask.
TEST_F(Dx9WaterPassTest, StopsWithoutWorkOrWhenTheCopyFails) {
    struct Case {
        const char* name;
        bool effects;
        std::size_t count;
        bool inScene;
    };
    // The trace is not cleared between cases, so each check also covers the cases before it.
    for (const Case& c : {Case{"effects off", false, 3, true}, Case{"no entries", true, 0, true},
                          Case{"outside the scene", true, 3, false}}) {
        Engine::Config::CurrentSettings().video.waterEffectsEnabled = c.effects;
        context->inScene = c.inScene;
        DrawWaterSurfaces(context, entries.data(), c.count);
        // Put back at once, so that the next case differs from a working pass in its own condition
        // alone.
        context->inScene = true;
        EXPECT_TRUE(fixture.Layer().Trace().empty()) << c.name;
    }
    // Keeps the copy failure independent of whichever case came last in the loop.
    Engine::Config::CurrentSettings().video.waterEffectsEnabled = true;
    fixture.Layer().Recorder().FailCall(Method::StretchRect, 1, D3DERR_INVALIDCALL);
    DrawWaterSurfaces(context, entries.data(), entries.size());
    EXPECT_TRUE(Calls({Method::DrawIndexedPrimitiveUP}).empty());
    // No target change means that the pass gave up while the frame's own target was still bound,
    // so there was nothing to restore.
    EXPECT_TRUE(Calls({Method::SetRenderTarget}).empty());
}

} // namespace
