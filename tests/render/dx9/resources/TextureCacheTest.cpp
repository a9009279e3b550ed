/*
 * Checks when texture data is uploaded, reused, refused and dropped, mostly by counting
 * CreateTexture and LockRect calls in a device trace. The fixture creates the texture store, then
 * attaches the cache, which puts its change callback into that store; teardown goes the other way.
 * Layouts only borrow their pixel bytes, so tests alter the bytes in place and ask again. The
 * remaining tests cover the image cache, which ages by UI frames, and the power curve tables with
 * the textures made from them.
 */
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/BuiltinTextures.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "resources/textures/TextureStore.h"
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/Dx9UiBuilders.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Engine::Resource::Textures::MipLayout;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::Only;
using Method = Engine::Render::DX9::D3D9::Method;

// The texture cache attached to a test device for the length of a test, with a texture store.
class Dx9TextureCacheTest : public ::testing::Test {
protected:
    // The store has to exist before Attach, which registers a callback with it.
    void SetUp() override {
        ASSERT_TRUE(Engine::Resource::Textures::CreateStore());
        ASSERT_NE(fixture.Device(), nullptr);
        ASSERT_TRUE(TextureCache::Attach(fixture.Device()));
    }
    // ReleaseAll has to take the callback out of the store before the store is destroyed. The
    // device is a member and outlives this step, so the textures go while it still exists.
    void TearDown() override {
        TextureCache::ReleaseAll();
        EXPECT_FALSE(Engine::Resource::Textures::CurrentStore()->changeCallback);
        Engine::Resource::Textures::DestroyStore();
    }
    static Dx9DeviceOptions Options() {
        Dx9DeviceOptions options;
        options.trace = true;
        return options;
    }
    // The trace is not cleared in these tests, so this is a total since the device was made; a
    // test with several cases compares differences.
    std::size_t Calls(Method method) { return Only(fixture.Trace(), {method}).size(); }

    Dx9DeviceFixture fixture{Options()};
};

// Borrows the vector's storage, so the vector has to outlive the layout and must not reallocate. A
// stamp of 0 marks the layout as unversioned.
MipLayout Layout(const std::vector<std::uint8_t>& bytes, std::uint32_t width, std::uint32_t height,
                 std::uint32_t mips, std::uint32_t blockClass, std::uint64_t stamp, std::uint32_t key) {
    MipLayout layout;
    layout.data = bytes.data();
    layout.size = bytes.size();
    layout.width = width;
    layout.height = height;
    layout.mipCount = mips;
    layout.blockClass = blockClass;
    layout.version = stamp;
    layout.unversioned = stamp == 0;
    layout.key = key;
    return layout;
}

TEST_F(Dx9TextureCacheTest, RefusedLayoutsMakeNothing) {
    // DXT1 takes 8 bytes per 4 x 4 block: 5 x 3 needs two blocks, and the levels 2 x 1 and 1 x 1
    // need one each, so 16 + 8 + 8 = 32 bytes. The other vector is one byte short.
    const std::vector<std::uint8_t> dxt(32, 0);
    const std::vector<std::uint8_t> shortDxt(31, 0);
    const std::vector<std::uint8_t> pixels(64 * 4, 0);
    struct Case {
        const char* name;
        MipLayout layout;
        bool made;
    };
    // Every row with data has its own key, so no case can find an entry left by an earlier one. An
    // 8 x 8 image has at most four levels (8, 4, 2, 1), far from 40.
    const Case cases[] = {
        {"block class 4", Layout(pixels, 8, 8, 1, 4, 1, 1), false},
        {"DXT1 5 x 3, 3 levels in 32 bytes", Layout(dxt, 5, 3, 3, 1, 1, 2), true},
        {"the same in 31 bytes", Layout(shortDxt, 5, 3, 3, 1, 1, 3), false},
        {"40 levels", Layout(pixels, 8, 8, 40, 0, 1, 4), false},
        {"no data", MipLayout{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = TextureCache::EntryCount();
        const std::size_t created = Calls(Method::CreateTexture);
        EXPECT_EQ(TextureCache::GetLayout(c.layout, false) != nullptr, c.made);
        EXPECT_EQ(TextureCache::EntryCount() - before, c.made ? 1u : 0u);
        // A refusal comes before the device is asked for a texture, so there is nothing to undo.
        EXPECT_EQ(Calls(Method::CreateTexture) - created, c.made ? 1u : 0u);
    }
}

TEST_F(Dx9TextureCacheTest, AStampedTextureIsUploadedOnceUntilItsStampChanges) {
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 0x40);
    MipLayout layout = Layout(pixels, 16, 16, 1, 0, 5, 7);
    IDirect3DTexture9* first = TextureCache::GetLayout(layout, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TextureCache::GetLayout(layout, false), first);
    // Each upload locks the texture once, so one lock after two requests means that the second was
    // a plain hit.
    EXPECT_EQ(Calls(Method::LockRect), 1u);
    pixels[0] = 0x80;
    layout.version = 6;
    EXPECT_EQ(TextureCache::GetLayout(layout, false), first) << "uploaded again into the same texture";
    EXPECT_EQ(Calls(Method::LockRect), 2u);
    EXPECT_EQ(Calls(Method::CreateTexture), 1u);

    // The store's change callback drops the entry: the next use makes a new texture.
    Engine::Resource::Textures::CurrentStore()->changeCallback(7);
    // The callback is given the layout's key, 7, and finds the entry by it.
    EXPECT_EQ(TextureCache::EntryCount(), 0u);
    ASSERT_NE(TextureCache::GetLayout(layout, false), nullptr);
    EXPECT_EQ(Calls(Method::CreateTexture), 2u);
}

TEST_F(Dx9TextureCacheTest, UnstampedProceduralPixelsAreComparedByContent) {
    std::vector<std::uint8_t> pixels(8 * 8 * 4, 1);
    // Stamp 0 leaves no version to compare. The layout can stay const because it points at the
    // pixels, so the later change is seen through it.
    const MipLayout layout = Layout(pixels, 8, 8, 1, 0, 0, 9);
    ASSERT_NE(TextureCache::GetLayout(layout, true), nullptr);
    TextureCache::GetLayout(layout, true);
    EXPECT_EQ(Calls(Method::LockRect), 1u);
    pixels[5] = 2;
    TextureCache::GetLayout(layout, true);
    EXPECT_EQ(Calls(Method::LockRect), 2u);
}

TEST_F(Dx9TextureCacheTest, GeneratedMipsUploadTheTopLevelOnly) {
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 0x80);
    // Four levels are asked for, 16, 8, 4 and 2 pixels wide, but the 1024 bytes hold just the
    // first.
    MipLayout layout = Layout(pixels, 16, 16, 4, 0, 3, 11);
    layout.topLevelOnly = true;
    IDirect3DTexture9* texture = TextureCache::GetLayout(layout, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    const auto locks = Only(fixture.Trace(), {Method::LockRect});
    ASSERT_EQ(locks.size(), 1u);
    // The last level holds the filtered colour.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(3, &level), D3D_OK);
    // The top level has a single colour, so filtering cannot change it and the check does not
    // depend on the filter.
    EXPECT_TRUE(Karnwick::Testing::PixelIs(Karnwick::Testing::ReadSurface(*level), 0, 0, 0x80808080u));
    level->Release();
}

TEST_F(Dx9TextureCacheTest, AnotherStoreCallbackRefusesTheAttachment) {
    // SetUp has attached the cache already, so its callback has to go before another can take the
    // slot.
    TextureCache::ReleaseAll();
    Engine::Resource::Textures::SetChangeCallback([](std::uint32_t) {});
    EXPECT_FALSE(TextureCache::Attach(fixture.Device()));
    // An empty callback frees the slot for the cache.
    Engine::Resource::Textures::SetChangeCallback({});
    EXPECT_TRUE(TextureCache::Attach(fixture.Device()));
    EXPECT_FALSE(TextureCache::Attach(fixture.Device())) << "attached already";
}

TEST(ImageDx9TextureCacheTest, ImagesGoAfterThreeUiFramesWithoutUse) {
    Dx9DeviceFixture fixture;
    ASSERT_NE(fixture.Device(), nullptr);
    ASSERT_TRUE(ImageTextureCache::Attach(fixture.Device()));
    const Karnwick::Testing::UiImage image(4, 4, 0xFFFFFFFFu);
    for (int frame = 1; frame <= 6; ++frame) {
        ImageTextureCache::BeginUiFrame();
        EXPECT_EQ(ImageTextureCache::UiFrameCounter(), static_cast<std::uint64_t>(frame));
        if (frame <= 2)
            EXPECT_NE(ImageTextureCache::Get(image.Layout()), nullptr);
        // The last use is in frame 2. Frames 3, 4 and 5 pass without use and the image stays; the
        // start of frame 6 drops it.
        EXPECT_EQ(ImageTextureCache::EntryCount(), frame <= 5 ? 1u : 0u) << "UI frame " << frame;
    }
    ImageTextureCache::ReleaseAll();
    EXPECT_EQ(ImageTextureCache::Device(), nullptr);
}

TEST(PowerCurveTest, CurvesAndTextures) {
    const PowerCurveTable& curves = PowerCurves();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(curves[0][i], i);
    // The samples fit 255 x (x / 255) to the power 2^n, rounded down: curve 1 gives 64.25 at 128,
    // and curve 7 gives 0.90 at 244, 1.52 at 245 and 154.2 at 254.
    EXPECT_EQ(curves[1][128], 64);
    EXPECT_EQ(curves[7][244], 0);
    EXPECT_EQ(curves[7][245], 1);
    EXPECT_EQ(curves[7][254], 154);
    EXPECT_EQ(curves[7][255], 255);

    Karnwick::Testing::Dx9RendererFixture renderer;
    vur::render::PcRenderContext* context = renderer.Activate();
    ASSERT_NE(context, nullptr);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(context->powerCurveTextures[8]->GetSurfaceLevel(0, &level), D3D_OK);
    const auto texels = Karnwick::Testing::ReadSurface(*level);
    level->Release();
    // The first coordinate goes into the three colour channels and the second into alpha: 10 is 0A
    // and 200 is C8.
    EXPECT_EQ(texels.At(10, 200), 0xC80A0A0Au);
    EXPECT_EQ(texels.At(255, 0), 0x00FFFFFFu);

    BindBuiltinTexture(context, 1, 3);
    IDirect3DBaseTexture9* bound = nullptr;
    context->device->GetTexture(1, &bound);
    EXPECT_EQ(bound, context->powerCurveTextures[3]);
    // GetTexture adds a reference, which has to be given back after each query.
    if (bound)
        bound->Release();
    BindBuiltinTexture(context, 1, 10);
    context->device->GetTexture(1, &bound);
    EXPECT_EQ(bound, context->powerCurveTextures[3]) << "10 binds nothing";
    if (bound)
        bound->Release();
    // A bound texture is referenced by the device, so the stage is emptied before the renderer is
    // torn down.
    DeviceState::SetTexture(context->device, 1, nullptr);
}

} // namespace
