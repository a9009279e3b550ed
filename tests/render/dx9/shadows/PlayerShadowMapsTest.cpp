// The second game's player shadow maps: the lit draws recorded in pool B for the player drawn into the map
// of each chosen light, a record of an excluded object loaded but not drawn, nothing at all while shadows
// are off, and the pool open again afterwards.
#include "render/dx9/shadows/PlayerShadowMaps.h"

#include "render/dx9/device/DeviceState.h"
#include "render/dx9/recorded/DrawRecords.h"
#include "render/dx9/recorded/LitDrawRecords.h"
#include "render/dx9/world/WorldPasses.h"
#include "support/LitDrawQuad.h"

#include "ObjectShadowScene.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::ObjectShadowScene;
using Method = Engine::Render::DX9::D3D9::Method;

// Records lit draws for a player and a second object, then has RenderShadowMaps replay them into
// the map of a light. PlayerScene supplies both objects and an empty pool B; Record sends a quad
// through the normal lit draw, which leaves a record in that pool. RenderShadowMaps reads the pool
// afterwards, so recording has to come first and the trace is cleared between the two. The tests
// then compare the replayed draws with the records. Pool and frame pointers live in the shared
// context, so the scene resets them when it goes.
struct PlayerScene : ObjectShadowScene {
    // Game 1 is the one with player maps. Size 0 leaves the object-shadow module off, so its draws
    // cannot mix with those of the maps.
    PlayerScene() : ObjectShadowScene(1, 0) {
        player = &Owner(0);
        player->state.active = 1;
        other = &Owner(1);
        other->state.active = 1;
        if (context)
            context->poolB.Recycle();
    }
    // This runs before the base class destroys the world, so neither the records nor the frame
    // pointers are left referring to dead objects.
    ~PlayerScene() {
        if (context) {
            context->poolB.Recycle();
            context->worldFrame.currentObject = nullptr;
            context->worldFrame.shadowMapReference = nullptr;
        }
    }
    // The object's quad through the lit draw, as the frame draws it for the player's maps.
    void Record(vur::ziz::GameObject& object, std::uint32_t word = 0) {
        // The lit draw takes no object as an argument; it finds the drawn object and the player in
        // the frame state, so both are set before it.
        context->worldFrame.currentObject = &object;
        context->worldFrame.shadowMapReference = player;
        Engine::Render::DX9::LitDrawInputs d = quad.Inputs();
        d.world = object.worldTransform.matrix;
        d.worldFlags = object.worldTransform.flags;
        // The word carries the render mode bits, such as AlphaTest, into the record.
        d.word = word;
        d.alphaReference = 0x40;
        vur::render::PcRenderContext::DrawLitPrimitives(context, d);
    }
    std::size_t MapDraws() { return Calls({Method::DrawPrimitiveUP}).size(); }

    Karnwick::Testing::LitDrawQuad quad;
    vur::ziz::GameObject* player = nullptr;
    vur::ziz::GameObject* other = nullptr;
};

TEST(Dx9PlayerShadowMapsTest, TheCastersOfTheLightAreDrawnIntoItsMapOnly) {
    PlayerScene scene;
    ASSERT_NE(scene.context, nullptr);
    ASSERT_EQ(scene.context->shadowMaps.size, 1024u);
    scene.Record(*scene.player);
    scene.Record(*scene.other);
    ASSERT_EQ(scene.context->poolB.inUse, 2u);
    // The quad is stored as two separate triangles, 2 * 3 = 6 vertices, which matches the two
    // primitives drawn from it below.
    EXPECT_EQ(scene.context->poolB.records[0]->vertices.size(), 6u);
    EXPECT_EQ(scene.context->poolB.records[0]->object, scene.player);
    scene.fixture.Layer().Recorder().ClearTrace();
    RenderShadowMaps(scene.context, scene.player);
    // Without world lights only the light above the player casts: one map cleared and drawn into.
    ASSERT_EQ(scene.context->shadowMaps.count, 1u);
    // One clear for two records shows that the second object is added to the map and does not
    // start it afresh.
    const auto clears = scene.Calls({Method::Clear});
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_TRUE(Karnwick::Testing::Matches(
        clears[0], Call(Method::Clear, 0, 0, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0)));
    // Each record's triangles from the light, 36-byte vertices, unlit and as depth.
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        scene.Calls({Method::DrawPrimitiveUP}),
        {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, Karnwick::Testing::AnyArg, 36u),
         Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, Karnwick::Testing::AnyArg, 36u)}));
    EXPECT_EQ(scene.context->vertexShaders.constants[29][2], 0.01f);
    EXPECT_EQ(scene.context->vertexShaders.pendingKey.texcoordMode, 0u);
    // The shader's binding is checked only where the renderer has created it.
    if (scene.context->pixelShaders.created[13])
        EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
            scene.fixture.Layer().Trace(),
            {Call(Method::SetPixelShader, scene.context->pixelShaders.shaders[13]),
             Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, Karnwick::Testing::AnyArg, 36u)}));
    EXPECT_FALSE(scene.context->poolB.disabled);
    EXPECT_FALSE(scene.context->renderMode.alphaWriteAllowed);
    // The frame's target is bound again.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(scene.context->device->GetRenderTarget(0, &target), D3D_OK);
    IDirect3DSurface9* map = nullptr;
    // The map's surface is fetched for comparison: equal pointers would mean that the map is still
    // bound. This call and GetRenderTarget each add a reference, released below.
    static_cast<IDirect3DTexture9*>(scene.context->shadowMaps.objects[0])->GetSurfaceLevel(0, &map);
    EXPECT_NE(target, map);
    target->Release();
    map->Release();
}

TEST(Dx9PlayerShadowMapsTest, AnExcludedObjectIsLoadedButNotDrawn) {
    PlayerScene scene;
    // The flag is set before recording, so it is already in place when the object passes through
    // Record.
    scene.other->flagWord |= NotInShadowMaps;
    scene.Record(*scene.player);
    scene.Record(*scene.other);
    scene.fixture.Layer().Recorder().ClearTrace();
    RenderShadowMaps(scene.context, scene.player);
    // Two objects went through Record, and the player's draw is the one that reaches the map.
    EXPECT_EQ(scene.MapDraws(), 1u);
}

TEST(Dx9PlayerShadowMapsTest, AnAlphaTestedRecordKeepsItsAlphaTestInTheMap) {
    PlayerScene scene;
    ASSERT_NE(scene.context, nullptr);
    scene.Record(*scene.player);
    // The player is recorded without the bit and the other object with it, so the state has to
    // change between the two draws.
    scene.Record(*scene.other, Engine::Render::DX9::RenderModeBits::AlphaTest);
    ASSERT_EQ(scene.context->poolB.inUse, 2u);
    EXPECT_EQ(scene.context->poolB.records[1]->alphaCull.alphaTest, 1u);
    scene.fixture.Layer().Recorder().ClearTrace();
    RenderShadowMaps(scene.context, scene.player);
    const auto any = Karnwick::Testing::AnyArg;
    // Each draw must follow its own state, off for the player and then on for the other object. A
    // state set once for the whole map would break this order.
    EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
        scene.fixture.Layer().Trace(),
        {Call(Method::Clear, 0, 0, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0),
         Call(Method::SetRenderState, D3DRS_ALPHATESTENABLE, 0u),
         Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, any, 36u),
         Call(Method::SetRenderState, D3DRS_ALPHATESTENABLE, 1u),
         Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, any, 36u)}));
}

TEST(Dx9PlayerShadowMapsTest, ARecordOfACachedMeshDrawsTheMeshRange) {
    PlayerScene scene;
    ASSERT_NE(scene.context, nullptr);
    vur::render::PcRenderContext* context = scene.context;
    // Position, normal and uv (format 2).
    StaticVertexBuffer* vertices = vur::render::PcRenderContext::CreateStaticVertexBuffer(context, 4, 32);
    // Each vertex has 8 floats: position, normal and uv. Four vertices make 32 floats or 128
    // bytes, which fills the 4 * 32 bytes of the buffer.
    const float data[32] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0,
                            1, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 1};
    vertices->SetData(data, sizeof data);
    const std::uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    IndexGroup* group = vur::render::PcRenderContext::CreateIndexGroup(context, 2, triangles);
    // The binding is set by hand because no mesh draw has run here; the static buffer is the only
    // vertex source left in it.
    context->renderMode.binding.format = 2;
    context->renderMode.binding.stream0 = vertices;
    context->renderMode.binding.dynamic = nullptr;
    context->renderMode.binding.stream1 = nullptr;
    context->worldFrame.currentObject = scene.player;
    context->worldFrame.shadowMapReference = scene.player;
    // The 4 is the number of vertices and returns as the vertex count of the expected draw.
    const CachedMeshDraw mesh{group, 4, 0};
    LitDrawInputs d = scene.quad.Inputs();
    d.world = scene.player->worldTransform.matrix;
    d.worldFlags = scene.player->worldTransform.flags;
    d.cachedMesh = &mesh;
    // The record is appended directly instead of through Record, which is why the object and the
    // reference had to be set above.
    AppendLitDrawRecord(context, true, d, nullptr);
    ASSERT_EQ(context->poolB.inUse, 1u);
    EXPECT_TRUE(context->poolB.records[0]->hasMesh);
    // No triangles are copied into the record, as the mesh's own buffers supply them.
    EXPECT_EQ(context->poolB.records[0]->triangleCount, 0u);
    scene.fixture.Layer().Recorder().ClearTrace();
    RenderShadowMaps(context, scene.player);
    // The expected call uses 4 vertices and 2 triangles from index 0. Listing DrawPrimitiveUP in
    // the filter also proves that no copied triangles are drawn beside the mesh.
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        scene.Calls({Method::DrawIndexedPrimitive, Method::DrawPrimitiveUP}),
        {Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, 0, 0u, 4u, 0u, 2u)}));
    // The pool, the binding and the device let go of the buffers before these are freed below;
    // otherwise they would be left pointing at released memory.
    context->poolB.Recycle();
    context->renderMode.binding.stream0 = nullptr;
    DeviceState::SetStreamSourceLocked(context->device, 0, nullptr, 0, 0);
    DeviceState::SetIndices(context->device, nullptr);
    vur::render::PcRenderContext::FreeIndexGroup(context, group);
    ReleaseStaticVertexBuffer(vertices);
}

TEST(Dx9PlayerShadowMapsTest, WithShadowsOffOrWithoutAPlayerTheMapsAreNeverTouched) {
    PlayerScene scene;
    scene.Record(*scene.player);
    // A record is waiting, so the missing calls below cannot be explained by an empty pool.
    EXPECT_EQ(scene.context->poolB.inUse, 1u);
    scene.fixture.Layer().Recorder().ClearTrace();
    RenderShadowMaps(scene.context, nullptr);
    Engine::Config::CurrentSettings().video.shadowQuality = 0;
    RenderShadowMaps(scene.context, scene.player);
    // The trace spans both attempts, the one without a player and the one with quality 0.
    EXPECT_TRUE(scene.Calls({Method::SetRenderTarget, Method::Clear, Method::DrawPrimitiveUP}).empty());
    // Nor are records kept while shadows are off.
    scene.context->poolB.Recycle();
    // The same call left one record at the start of this test; with quality 0 it leaves none.
    scene.Record(*scene.player);
    EXPECT_EQ(scene.context->poolB.inUse, 0u);
}

} // namespace
