// The image widget: game textures resolved, copied into the UI texture cache and retried while missing;
// menu images and savepoint pictures; fit and stretch; opacity clamp; row orientation; campaign keys.
#include "archive/CampaignOverlays.h"
#include "menus/MenuImages.h"
#include "resources/textures/TextureStore.h"
#include "support/MenuImageDouble.h"
#include "ui/widgets/Texture.h"
#include "ui/widgets/TextureCache.h"

#include <gtest/gtest.h>

namespace texture_widget_test {

using namespace Engine::UI;
using Engine::Render::UIFrame;
using Karnwick::Testing::MenuImageDouble;
namespace tx = Engine::Resource::Textures;

// Draws an image widget into a plain UIFrame and checks the vertices and batches it adds, with no
// renderer involved. An ImageSource pairs an id with a kind: 0 is a game texture key, 1 a menu
// image, 2 a savepoint picture. Kind 0 textures come from the menu packs or from the store by way
// of the UI texture cache, while MenuImageDouble supplies the menu, savepoint and pack images. In
// a quad's six vertices, index 0 is the top-left corner and index 2 the bottom-right one.
constexpr float Eps = 1e-5f;
constexpr std::uint32_t GameKey = 0x12340001u;

// A texture store of its own, an empty UI texture cache and the campaign 0, all put back afterwards.
class TextureWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store has to exist before a test inserts a texture. Clearing the cache keeps a copy
        // made under the same key earlier from hiding a missing texture.
        ASSERT_TRUE(tx::CreateStore());
        ClearTextureCache();
    }
    void TearDown() override {
        ClearTextureCache();
        tx::DestroyStore();
        vur::Archive::CurrentCampaign() = 0;
    }

    static void InsertGameTexture(std::uint32_t key, std::uint32_t width, std::uint32_t height) {
        auto record = std::make_unique<tx::Texture>(Karnwick::Testing::TwoToneTexture(key, width, height,
                                                                                        0xFFFFFFFFu, 0xFF000000u));
        // Ownership of the record moves to the store, so the test reaches it afterwards only by
        // its key.
        tx::InsertTexture(std::move(record));
    }

    // Returns the fixture's single frame, which each call resets. A reference kept from an earlier
    // call therefore shows the newest draw; comparing two draws takes copies.
    UIFrame& Draw(Texture& texture, float opacity = 1.0f) {
        frame = {};
        frame.width = 640;
        frame.height = 480;
        DrawContext context;
        context.frame = &frame;
        context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        context.opacity = opacity;
        texture.Draw(context);
        return frame;
    }

    UIFrame frame;
};

TEST_F(TextureWidgetTest, AMissingGameTextureDrawsNothingAndIsLoadedAgainAtTheNextDraw) {
    Texture texture({GameKey, 0});
    texture.Arrange({0.25f, 0.25f, 0.5f, 0.5f});
    EXPECT_TRUE(Draw(texture).vertices.empty());
    // The failed lookup must leave no entry behind, or the draw after the texture arrives would
    // not look for it again.
    EXPECT_FALSE(TextureCached(GameKey));

    InsertGameTexture(GameKey, 4, 4);
    ASSERT_EQ(Draw(texture).vertices.size(), 6u);
    EXPECT_TRUE(TextureCached(GameKey));

    // The cache keeps its copy when the store's record goes.
    tx::RemoveTexture(GameKey);
    EXPECT_EQ(Draw(texture).vertices.size(), 6u);
    // With the store's record already gone, the cached copy was the last one, so emptying the
    // cache makes the widget draw nothing again.
    ClearTextureCache();
    EXPECT_TRUE(Draw(texture).vertices.empty());
}

TEST_F(TextureWidgetTest, BadImagesDrawNothing) {
    MenuImageDouble images;
    images.AddMenuImage(4, 0, 0, 0xFFFFFFFFu);                     // size 0
    images.AddMenuImage(5, 4, 4, 0xFFFFFFFFu).pixels.clear();      // no pixel data
    // Besides the two broken images, the list has an unknown game key, an id missing from both the
    // menu images and the savepoint pictures, and a kind that does not exist.
    for (const ImageSource source : {ImageSource{0xDEADBEEFu, 0}, ImageSource{4, 1}, ImageSource{5, 1},
                                     ImageSource{9, 1}, ImageSource{9, 2}, ImageSource{1, 7}}) {
        SCOPED_TRACE(source.id);
        Texture texture(source);
        texture.Arrange({0.0f, 0.0f, 1.0f, 1.0f});
        // Both modes are tried because fitting works from the image's size, which is 0 for one of
        // these, while stretching takes its size from the rectangle.
        texture.fitMode = 1;
        EXPECT_TRUE(Draw(texture).vertices.empty());
        texture.fitMode = 0;
        EXPECT_TRUE(Draw(texture).vertices.empty());
    }
    EXPECT_EQ(CachedTextureCount(), 0u);
}

TEST_F(TextureWidgetTest, FitModeOneKeepsThePixelAspectOnTheVirtualScreenAndCentres) {
    MenuImageDouble images;
    images.AddMenuImage(3, 64, 32, 0xFFFFFFFFu);
    Texture texture({3, 1});
    texture.fitMode = 1;
    texture.Arrange({0.1f, 0.2f, 0.5f, 0.5f});
    // tw 64, th 32: k = min(0.5 x 480 / 32, 0.5 x 640 / 64) = 5; drawn 0.5 x (5 x 32 / 480 = 1/3).
    const UIFrame& f = Draw(texture);
    ASSERT_EQ(f.vertices.size(), 6u);
    EXPECT_NEAR(f.vertices[0].x, 0.1f, Eps);
    EXPECT_NEAR(f.vertices[2].x, 0.6f, Eps);
    // The image fills the width, so only the height has space left over: 0.5 - 1/3, half of it
    // above and half below.
    EXPECT_NEAR(f.vertices[0].y, 0.2f + (0.5f - 1.0f / 3.0f) * 0.5f, Eps);
    EXPECT_NEAR(f.vertices[2].y, 0.2f + (0.5f + 1.0f / 3.0f) * 0.5f, Eps);

    // Half the texture across: tw 32, k = min(7.5, 10) = 7.5; drawn (0.375, 0.5).
    texture.textureRect = {0.0f, 0.0f, -0.5f, 1.0f};
    // f and half refer to the same frame, so the checks on f have to come before this draw. A
    // negative width mirrors the image; its size counts as positive, and 32 x 7.5 / 640 gives the
    // 0.375.
    const UIFrame& half = Draw(texture);
    ASSERT_EQ(half.vertices.size(), 6u);
    EXPECT_NEAR(half.vertices[0].x, 0.1f + (0.5f - 0.375f) * 0.5f, Eps);
    EXPECT_NEAR(half.vertices[2].y - half.vertices[0].y, 0.5f, Eps);
    EXPECT_NEAR(half.vertices[2].u, -0.5f, Eps);

    // A width of 0 would leave the fit scale dividing by zero.
    texture.textureRect = {0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(Draw(texture).vertices.empty()) << "a zero texture rectangle";
}

TEST_F(TextureWidgetTest, StretchFillsTheRectangleAndADegenerateOneAddsNoQuad) {
    MenuImageDouble images;
    images.AddMenuImage(3, 64, 32, 0xFFFFFFFFu);
    Texture texture({3, 1});
    texture.Arrange({0.1f, 0.2f, 0.5f, 0.25f});
    const UIFrame& f = Draw(texture);
    ASSERT_EQ(f.vertices.size(), 6u);
    // The 2:1 image simply takes the rectangle's shape: the right edge is 0.1 + 0.5 and the bottom
    // edge 0.2 + 0.25.
    EXPECT_NEAR(f.vertices[2].x, 0.6f, Eps);
    EXPECT_NEAR(f.vertices[2].y, 0.45f, Eps);
    texture.Arrange({0.1f, 0.2f, 0.0f, 0.25f});
    EXPECT_TRUE(Draw(texture).vertices.empty());
    texture.Arrange({0.1f, 0.2f, 0.5f, -0.1f});
    EXPECT_TRUE(Draw(texture).vertices.empty());
}

TEST_F(TextureWidgetTest, TheContextOpacityIsClampedToZeroAndOne) {
    MenuImageDouble images;
    images.AddSavepointImage(7, 4, 4, 0xFFFFFFFFu);
    Texture texture({7, 2});
    texture.colour = 0xC8123456u; // alpha 200
    texture.Arrange({0.0f, 0.0f, 0.5f, 0.5f});
    struct Case {
        float opacity;
        std::size_t vertices;
        std::uint32_t colour;
    };
    // Opacity scales the colour's alpha alone: 200 x 0.5 = 100, or 0x64. Unclamped, 1.4 would give
    // 280, too large for a byte. The negative value clamps to 0, and then no quad is added at all.
    for (const Case c : {Case{1.4f, 6, 0xC8123456u}, Case{0.5f, 6, 0x64123456u}, Case{-0.2f, 0, 0u}}) {
        SCOPED_TRACE(c.opacity);
        const UIFrame& f = Draw(texture, c.opacity);
        ASSERT_EQ(f.vertices.size(), c.vertices);
        if (c.vertices != 0)
            EXPECT_EQ(f.vertices[0].colour, c.colour);
    }
}

TEST_F(TextureWidgetTest, AGameTextureAndAMenuImageShowTheirRowsInOppositeOrder) {
    MenuImageDouble images;
    images.AddMenuImage(3, 4, 4, 0xFFFFFFFFu, 0xFF000000u);
    InsertGameTexture(GameKey, 4, 4);
    const Rect rect{0.2f, 0.2f, 0.4f, 0.4f};
    // The part runs from v 0.1 to 0.7, off centre, so swapped ends (0.7, 0.1) can be told from a
    // flip of the whole image, which would give 0.9 and 0.3.
    const Rect part{0.25f, 0.1f, 0.5f, 0.6f};
    Texture game({GameKey, 0});
    Texture menu({3, 1});
    for (Texture* t : {&game, &menu}) {
        t->Arrange(rect);
        t->textureRect = part;
    }
    // Copies, not references, since the second Draw overwrites the frame the first one returned.
    const UIFrame g = Draw(game);
    const UIFrame m = Draw(menu);
    ASSERT_EQ(g.vertices.size(), 6u);
    ASSERT_EQ(m.vertices.size(), 6u);
    // Top-left corner first: the menu image starts at v, the game texture at v + dv.
    EXPECT_NEAR(m.vertices[0].v, 0.1f, Eps);
    EXPECT_NEAR(m.vertices[2].v, 0.7f, Eps);
    EXPECT_NEAR(g.vertices[0].v, 0.7f, Eps);
    EXPECT_NEAR(g.vertices[2].v, 0.1f, Eps);
    EXPECT_NEAR(g.vertices[0].u, m.vertices[0].u, Eps);
    EXPECT_EQ(g.vertices[0].x, m.vertices[0].x);
}

TEST_F(TextureWidgetTest, TheDrawStateIsTheFirstLevelStampedWithTheImageGeneration) {
    MenuImageDouble images;
    tx::Texture& record = images.AddMenuImage(3, 4, 4, 0xFFFFFFFFu);
    // A chain of 4 x 4 and 2 x 2 levels.
    record.flagWord = tx::FlagMipChain;
    record.mipCount = 2;
    // The 16 and 4 texels at 4 bytes each make 80 bytes, of which the batch must report the first
    // 64. The resize may move the pixels, so it has to come before the draw that records their
    // address.
    record.pixels.resize((16 + 4) * 4, 0xFF);
    Texture texture({3, 1});
    texture.Arrange({0.0f, 0.0f, 0.5f, 0.5f});
    const UIFrame& f = Draw(texture);
    ASSERT_EQ(f.batches.size(), 1u);
    // The batch points at the image's own pixels rather than a copy, so the image must stay alive
    // and unresized for as long as the frame is used.
    EXPECT_EQ(f.batches[0].state.data, record.pixels.data());
    EXPECT_EQ(f.batches[0].state.mipCount, 1u);
    EXPECT_EQ(f.batches[0].state.size, 64u);
    EXPECT_EQ(f.batches[0].state.version, Engine::Menu::ImageGeneration());
    EXPECT_FALSE(f.batches[0].state.unversioned);
}

TEST_F(TextureWidgetTest, MeasureIsThePreferredSizeAndAnInvisibleTextureDrawsNothing) {
    MenuImageDouble images;
    images.AddMenuImage(3, 4, 4, 0xFFFFFFFFu);
    ChildList list;
    Texture* texture = AddTexture(list, {3, 1});
    EXPECT_EQ(texture->Measure(1.0f), (Size{}));
    EXPECT_EQ(texture->colour, 0xFFFFFFFFu);
    texture->preferred = {0.3f, 0.2f};
    // The available width is not a limit: 0.3 is returned although only 0.01 is offered.
    EXPECT_EQ(texture->Measure(0.01f), (Size{0.3f, 0.2f}));
    texture->Arrange({0.0f, 0.0f, 0.5f, 0.5f});
    texture->visible = 0;
    EXPECT_FALSE(texture->IsVisible());
    EXPECT_TRUE(Draw(*texture).vertices.empty());
}

TEST_F(TextureWidgetTest, CampaignImageKeyNeedsTheCampaignsTextureInTheMenuPacks) {
    MenuImageDouble images;
    vur::Archive::CurrentCampaign() = 1;
    EXPECT_EQ(CampaignImageKey(0x11u), 0x11u);
    InsertGameTexture(0x2F004D33u, 2, 2);
    Texture texture({0x2F004D33u, 0});
    texture.Arrange({0.0f, 0.0f, 0.5f, 0.5f});
    // Drawing puts the campaign's texture in the UI cache, which shows that neither the store nor
    // the cache is enough for the campaign's key to be chosen.
    Draw(texture);
    ASSERT_TRUE(TextureCached(0x2F004D33u));
    EXPECT_EQ(CampaignImageKey(0x11u), 0x11u) << "drawn from the store, but the menu packs do not hold it";
    images.AddPackImage(0x2F004D33u, 2, 2, 0xFFFFFFFFu);
    EXPECT_EQ(CampaignImageKey(0x11u), 0x2F004D33u);
    // The pack image stays in place, so the return to the fallback key comes from the campaign
    // number alone.
    vur::Archive::CurrentCampaign() = 2;
    EXPECT_EQ(CampaignImageKey(0x11u), 0x11u);
    vur::Archive::CurrentCampaign() = 0;
    EXPECT_EQ(CampaignImageKey(0x11u), 0x11u);
}

TEST_F(TextureWidgetTest, AMenuPackTextureWinsOverTheStoreAndNeedsNoLoad) {
    MenuImageDouble images;
    // The two textures share a key but differ in size, so the width tells which was found. The
    // pointer check after it shows that the pack's own record is returned, not a copy.
    InsertGameTexture(GameKey, 2, 2);
    images.AddPackImage(GameKey, 4, 4, 0xFF00FF00u);
    const tx::Texture* shown = ResolveImage({GameKey, 0}, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 4u) << "the menu pack's texture";
    EXPECT_EQ(shown, Engine::Menu::PackImage(GameKey));
}

} // namespace texture_widget_test
