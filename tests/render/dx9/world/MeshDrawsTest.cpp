/*
 * Checks how meshes made of index groups reach the device, both through DrawMeshPartitions
 * directly and through a lit draw that carries a cached mesh. A static vertex buffer is bound
 * first, because the draws take their vertex count from the bound stream. Partitions bring their
 * own bone lists, whose matrices are loaded into shader constants ahead of each indexed draw. At
 * the end the stream is unbound before the groups and the buffer are released.
 */
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// A bone takes three registers in the palette, so each reference is the bone's first register: two
// bones give 0 and 3.
std::vector<std::uint16_t> BoneReferences(std::uint16_t bones) {
    std::vector<std::uint16_t> references;
    for (std::uint16_t b = 0; b < bones; ++b)
        references.push_back(static_cast<std::uint16_t>(3 * b));
    return references;
}

TEST(Dx9MeshDrawsTest, PartitionsLoadTheirBonesAndOnesPastTheLimitAreNotDrawn) {
    Dx9RendererOptions options;
    options.trace = true;
    Dx9RendererFixture fixture(options);
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // The two-bone partition must fit within the limit, or the expected calls below would not
    // hold.
    ASSERT_GT(context->skinningMatrixLimit, 2u);
    StaticVertexBuffer* vertices = PcRenderContext::CreateStaticVertexBuffer(context, 3, 36);
    PcRenderContext::BindVertexBuffers(context, 9, vertices, nullptr, true);
    PcRenderContext::FlushVertexBinding(context);
    // Six registers are the matrices of the first two bones. The larger partition reads further,
    // but its values are not compared.
    for (std::uint32_t r = 0; r < 6; ++r)
        context->vertexShaders.bonePalette[r] = {float(r), 0, 0, 1};

    const std::uint16_t triangle[3] = {0, 1, 2};
    // The group starts without indices; its partitions are appended one by one below.
    IndexGroup* mesh = PcRenderContext::CreateIndexGroup(context, 0, nullptr);
    const std::uint16_t limit = static_cast<std::uint16_t>(context->skinningMatrixLimit);
    // Two bones, one past the limit (the palette would run past c255 at 70), then the limit itself.
    for (const std::uint16_t bones : {std::uint16_t{2}, std::uint16_t(limit + 1), limit}) {
        const auto references = BoneReferences(bones);
        PcRenderContext::AppendIndexGroup(context, mesh, 1, triangle, references.data(),
                                          static_cast<std::uint32_t>(references.size()));
    }
    fixture.Layer().Recorder().ClearTrace();
    // Succeeds although one partition is left out. The requested 100 vertices are cut to the 3 in
    // the bound stream.
    EXPECT_TRUE(PcRenderContext::DrawMeshPartitions(context, *mesh, 100, 0, false));
    const auto calls = Karnwick::Testing::Only(
        fixture.Layer().Trace(), {Method::SetVertexShaderConstantF, Method::DrawIndexedPrimitive});
    // Bones load from c47 with three registers each, 6 for the first partition and 3 x limit for
    // the last. The middle partition leaves neither an upload nor a draw.
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        calls, {Call(Method::SetVertexShaderConstantF, 47u, Karnwick::Testing::AnyArg, 6u),
                Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, 0, 0u, 3u, 0u, 1u),
                Call(Method::SetVertexShaderConstantF, 47u, Karnwick::Testing::AnyArg, 3u * limit),
                Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, 0, 0u, 3u, 0u, 1u)}))
        << Karnwick::Testing::Describe(calls);
    // The bone count stays as the last drawn partition set it.
    EXPECT_EQ(context->vertexShaders.boneCount, limit);

    // An unpartitioned range draws whole, its vertices limited to the bound stream.
    IndexGroup* whole = PcRenderContext::CreateIndexGroup(context, 1, triangle);
    fixture.Layer().Recorder().ClearTrace();
    EXPECT_TRUE(PcRenderContext::DrawMeshPartitions(context, *whole, 100, 0, false));
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::DrawIndexedPrimitive}),
        {Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, 0, 0u, 3u, 0u, 1u)}));
    // The binding goes first, so that the context no longer refers to the buffer when it is
    // released.
    PcRenderContext::BindVertexBuffers(context, 17, nullptr, nullptr, true);
    PcRenderContext::FreeIndexGroup(context, whole);
    PcRenderContext::FreeIndexGroup(context, mesh);
    ReleaseStaticVertexBuffer(vertices);
}

} // namespace

namespace {

TEST(Dx9MeshDrawsTest, ALitDrawWithACachedMeshDrawsTheMeshNotTheList) {
    Dx9RendererOptions options;
    options.trace = true;
    Dx9RendererFixture fixture(options);
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    if (!context->inScene)
        RenderFrame();
    StaticVertexBuffer* vertices = PcRenderContext::CreateStaticVertexBuffer(context, 3, 36);
    PcRenderContext::BindVertexBuffers(context, 9, vertices, nullptr, true);
    const std::uint16_t triangle[3] = {0, 1, 2};
    IndexGroup* range = PcRenderContext::CreateIndexGroup(context, 1, triangle);
    // All zero is enough: the positions have to be present for the draw to go ahead, but the mesh
    // is drawn in their place.
    const float positions[9] = {};
    const CachedMeshDraw mesh{range, 3, 0};
    LitDrawInputs d;
    d.positions = positions;
    d.vertexCount = 3;
    d.positionIndices = triangle;
    d.indexCount = 3;
    d.cachedMesh = &mesh;
    fixture.Layer().Recorder().ClearTrace();
    PcRenderContext::DrawLitPrimitives(context, d);
    // Both kinds of draw are collected, so an expanded list drawn in addition to the mesh would
    // show as an extra call.
    const auto draws = Karnwick::Testing::Only(fixture.Layer().Trace(),
                                               {Method::DrawPrimitiveUP, Method::DrawIndexedPrimitive});
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        draws, {Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, 0, 0u, 3u, 0u, 1u)}))
        << Karnwick::Testing::Describe(draws);
    // The triangle list was not even built, so the mesh path is taken before the expansion.
    EXPECT_TRUE(context->geometryBatch.Vertices().empty());
    PcRenderContext::BindVertexBuffers(context, 17, nullptr, nullptr, true);
    PcRenderContext::FreeIndexGroup(context, range);
    ReleaseStaticVertexBuffer(vertices);
}

} // namespace
