// The second game's player shadow maps: the records of the player's casting meshes drawn into the map of
// each chosen light, a record of an excluded object loaded but not drawn, nothing at all while shadows are
// off, and the pool open again afterwards.
#include "render/dx9/shadows/PlayerShadowMaps.h"

#include "render/dx9/world/WorldPasses.h"

#include "ObjectShadowScene.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::ObjectShadowScene;
using Method = Engine::Render::DX9::D3D9::Method;

struct PlayerScene : ObjectShadowScene {
    PlayerScene() : ObjectShadowScene(1, 0) {
        player = &Owner(0);
        player->state.active = 1;
        other = &Owner(1);
        other->state.active = 1;
        ShadowMapRecords().Recycle();
    }
    ~PlayerScene() { ShadowMapRecords().Recycle(); }
    void Record(vur::ziz::GameObject& object) {
        RecordShadowMapDraw(object, object, object.worldTransform.matrix, object.worldTransform.flags,
                            casterMesh.positions, casterMesh.positionIndices);
    }
    std::size_t MapDraws() { return Calls({Method::DrawPrimitiveUP}).size(); }

    vur::ziz::GameObject* player = nullptr;
    vur::ziz::GameObject* other = nullptr;
};

TEST(Dx9PlayerShadowMapsTest, TheCastersOfTheLightAreDrawnIntoItsMapOnly) {
    PlayerScene scene;
    ASSERT_NE(scene.context, nullptr);
    ASSERT_EQ(scene.context->shadowMaps.size, 1024u);
    scene.Record(*scene.player);
    scene.Record(*scene.other);
    ASSERT_EQ(ShadowMapRecords().inUse, 2u);
    EXPECT_EQ(ShadowMapRecords().records[0].vertices.size(), 6u);
    scene.fixture.Layer().Recorder().ClearTrace();
    RenderShadowMaps(scene.context, scene.player);
    // Without world lights only the light above the player casts: one map cleared and drawn into.
    ASSERT_EQ(scene.context->shadowMaps.count, 1u);
    const auto clears = scene.Calls({Method::Clear});
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_TRUE(Karnwick::Testing::Matches(
        clears[0], Call(Method::Clear, 0, 0, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0)));
    EXPECT_EQ(scene.MapDraws(), 2u);
    EXPECT_FALSE(ShadowMapRecords().disabled);
    EXPECT_FALSE(scene.context->renderMode.alphaWriteAllowed);
    // The frame's target is bound again.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(scene.context->device->GetRenderTarget(0, &target), D3D_OK);
    IDirect3DSurface9* map = nullptr;
    static_cast<IDirect3DTexture9*>(scene.context->shadowMaps.objects[0])->GetSurfaceLevel(0, &map);
    EXPECT_NE(target, map);
    target->Release();
    map->Release();
}

TEST(Dx9PlayerShadowMapsTest, AnExcludedObjectIsLoadedButNotDrawn) {
    PlayerScene scene;
    scene.other->flagWord |= NotInShadowMaps;
    scene.Record(*scene.player);
    scene.Record(*scene.other);
    scene.fixture.Layer().Recorder().ClearTrace();
    RenderShadowMaps(scene.context, scene.player);
    EXPECT_EQ(scene.MapDraws(), 1u);
}

TEST(Dx9PlayerShadowMapsTest, WithShadowsOffOrWithoutAPlayerTheMapsAreNeverTouched) {
    PlayerScene scene;
    scene.Record(*scene.player);
    EXPECT_EQ(ShadowMapRecords().inUse, 1u);
    scene.fixture.Layer().Recorder().ClearTrace();
    RenderShadowMaps(scene.context, nullptr);
    Engine::Config::CurrentSettings().video.shadowQuality = 0;
    RenderShadowMaps(scene.context, scene.player);
    EXPECT_TRUE(scene.Calls({Method::SetRenderTarget, Method::Clear, Method::DrawPrimitiveUP}).empty());
    // Nor are records kept while shadows are off.
    ShadowMapRecords().Recycle();
    scene.Record(*scene.player);
    EXPECT_EQ(ShadowMapRecords().inUse, 0u);
}

} // namespace
