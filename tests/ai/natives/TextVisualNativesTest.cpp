// The text-visual natives through the real dispatch: lines from texts and numbers, the colour, alpha,
// style and size of glyph ranges, line flags and source values, and the text effects by id.
#include "ai/natives/ObjectNativesFixture.h"

#include "ai/natives/NativeState.h"
#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/textures/TextureStore.h"
#include "world/containers/WorldContainer.h"
#include "world/view/ViewProjection.h"
#include "support/TextVisualKit.h"

#include <bit>
#include <limits>
#include <string>

namespace {

using Engine::World::TextVisual;
using Karnwick::Testing::TextObject;
using vur::ziz::GameObject;

class TextVisualNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    // The base has to run first, since the changes made here rest on the settings it has prepared.
    void SetUp() override {
        ObjectNativesTest::SetUp();
        // Lines are laid out at their own size (the fixture puts the settings back).
        Engine::Config::CurrentSettings().video.width = 0;
        Engine::Config::CurrentSettings().video.height = 0;
        // The id counter outlives a single test, and one test sets it by hand. It is kept here and
        // put back in TearDown, so the order of tests does not matter.
        savedCounter = Engine::AI::Natives::TextEffectIdCounter();
    }
    void TearDown() override {
        Engine::AI::Natives::TextEffectIdCounter() = savedCounter;
        ObjectNativesTest::TearDown();
    }
    // The low byte of a code is the character and the bits above it hold other data, such as the
    // style in bits 8 to 15. A code of 0x30761 is therefore read as the letter a.
    static std::string Characters(const TextVisual::Line& line) {
        std::string s;
        for (const TextVisual::Glyph& g : line.glyphs)
            s += static_cast<char>(g.code & 0xFF);
        return s;
    }
    // The text is put between quotes as it stands, without escaping, so it must not hold a quote
    // itself.
    static std::string Str(const char* text) { return std::string("string \"") + text + "\"\n "; }

    std::uint32_t savedCounter = 0;
};

TEST_F(TextVisualNativesTest, NumbersAreWrittenWithZeroToNineDecimals) {
    TextObject text(*world, 64);
    // The number of decimals is held between 0 and 9: -4 acts as 0 and 12 as 9. Without decimals
    // 2.5 becomes 2, where rounding halves up would give 3.
    const struct {
        float value;
        int decimals;
        const char* shown;
    } cases[] = {
        {2.71828f, 3, "2.718"},
        {2.5f, 0, "2"},
        {1.25f, -4, "1"},
        {0.5f, 12, "0.500000000"},
    };
    for (const auto& c : cases) {
        // The rows write to the same line, so a text that was added to the old one instead of
        // replacing it would fail from the second row on.
        Completes(Int(2) + Float(c.value) + Int(c.decimals) + "lib 8374", &text.object);
        EXPECT_EQ(Characters(text.visual.lines[2]), c.shown) << c.decimals;
    }
    Completes(Int(5) + Str("Hello") + "lib 8350", &text.object);
    EXPECT_EQ(Characters(text.visual.lines[5]), "Hello");
}

TEST_F(TextVisualNativesTest, GlyphRangesTakeColourAlphaAndStyle) {
    TextObject text(*world, 64);
    Completes(Int(0) + Str("abcdef") + "lib 8350", &text.object);
    TextVisual::Line& line = text.visual.lines[0];
    ASSERT_EQ(line.glyphs.size(), 6u);
    line.currentIndex = 1;
    line.shownLength = 4; // glyphs 1 to 4 are visible

    // The arguments are the line, the first glyph, the count and the colour. Start 1 and count 2
    // cover glyphs 1 and 2, and glyph 3 shows that the range ends there.
    Completes(Int(0) + Int(1) + Int(2) + Int(0x11223344) + "lib 8352", &text.object);
    EXPECT_EQ(line.glyphs[1].colour, 0x11223344u);
    EXPECT_EQ(line.glyphs[2].colour, 0x11223344u);
    EXPECT_NE(line.glyphs[3].colour, 0x11223344u);
    EXPECT_EQ(text.visual.glyphs[1].colour, 0x11223344u) << "the glyph buffer follows";

    // Just the low byte of the alpha counts, so 0x180 becomes 0x80. The range starts at glyph 2
    // and, with a count of -2, runs up to glyph 4, the last visible one.
    Completes(Int(0) + Int(2) + Int(-2) + Int(0x180) + "lib 8386", &text.object);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(line.glyphs[i].colour >> 24, i >= 2 && i <= 4 ? 0x80u : line.glyphs[i].colour >> 24) << i;
    EXPECT_EQ(line.glyphs[4].colour >> 24, 0x80u) << "count -2 reaches the end of the visible text";
    // The visible text begins at 1 and is 4 long, so glyph 5 is the first one behind it and keeps
    // its alpha.
    EXPECT_NE(line.glyphs[5].colour >> 24, 0x80u);

    // The filter compares the style a glyph has before the change. In these rows -1 accepts style
    // 3, 0 accepts style 0 but not 3, 256 accepts 3 but not 0, and 600 leaves style 0 alone.
    const struct {
        int filter;
        std::uint32_t ownStyle;
        bool changed;
    } cases[] = {
        {-1, 3, true}, {0, 0, true}, {0, 3, false}, {256, 0, false}, {256, 3, true}, {600, 0, false},
    };
    for (const auto& c : cases) {
        // Bits 16 and 17 are set beside the style and the character, so that a write which spills
        // over the style byte can be seen.
        line.glyphs[0].code = (c.ownStyle << 8) | 'a' | 0x30000;
        // Glyph 0 lies before the visible text, which starts at 1, and still takes the style: a
        // range with a positive count is not limited to what is shown.
        Completes(Int(0) + Int(0) + Int(1) + Int(7) + Int(c.filter) + "lib 8382", &text.object);
        EXPECT_EQ((line.glyphs[0].code >> 8) & 0xFF, c.changed ? 7u : c.ownStyle)
            << c.filter << " " << c.ownStyle;
        EXPECT_EQ(line.glyphs[0].code & 0xFFFF00FFu, 'a' | 0x30000u) << "the rest of word 0 stays";
    }
}

TEST_F(TextVisualNativesTest, SizesScaleTheBaseSizeOrTakeTheFormWithoutFontMetrics) {
    TextObject text(*world, 64);
    text.visual.baseGlyphWidth = 20;
    text.visual.baseGlyphHeight = 30;
    Completes(Int(1) + Str("xyz") + "lib 8350", &text.object);
    TextVisual::Line& line = text.visual.lines[1];
    // Positive factors scale the base size of 20 by 30, so 0.5 and 2 give 10 and 60. With a y of 0
    // the height comes from the font metrics, which are absent here. A negative x gives -2 x 20 as
    // the width, and the height is 0 although y is 1.
    const struct {
        Engine::Math::Vec3 size;
        std::int16_t width;
        std::int16_t height;
    } cases[] = {
        {{0.5f, 2.0f, 0.0f}, 10, 60},
        {{1.5f, 0.0f, 0.0f}, 30, 0}, // no font metrics: no height
        {{-2.0f, 1.0f, 0.0f}, -40, 0},
    };
    for (const auto& c : cases) {
        Completes(Int(1) + Int(0) + Int(2) + Vectors({c.size}) + "lib 8356", &text.object);
        // The width is read from the first glyph and the height from the second, which covers both
        // ends of the range of two.
        EXPECT_EQ(line.glyphs[0].width, c.width) << c.size.x;
        EXPECT_EQ(line.glyphs[1].height, c.height) << c.size.x;
        EXPECT_NE(line.glyphs[2].width, c.width == 0 ? 1 : c.width) << "outside the range";
    }
}

// The viewport branch is chosen by the font texture, not by the character's metrics: a glyph whose font page
// has a texture takes the viewport's size by its metrics (zeros for a character without them).
TEST_F(TextVisualNativesTest, NegativeSizesFollowTheFontTextureAndTheViewport) {
    namespace tx = Engine::Resource::Textures;
    constexpr std::uint32_t FontKey = 0x7A0001;
    // A store may exist already. Only one that this test created is destroyed at the end.
    const bool ownStore = tx::CurrentStore() == nullptr;
    ASSERT_TRUE(tx::CreateStore());
    auto record = tx::NewTexture();
    record->key = FontKey;
    // The store takes over the record, so from here on the texture is known by its key, both to
    // the material below and to the removal at the end.
    tx::InsertTexture(std::move(record));
    Engine::Render::Material font;
    font.layers.emplace_back().textureKey = FontKey;
    Engine::World::ViewProjection projection;
    // The viewport is twice 640 by 480, so its scale would show in a size that has metrics.
    projection.width = 1280;
    projection.height = 960;

    // The view keeps a plain pointer, and the projection above is a local of this test. The old
    // pointer is saved so that the view is not left with a dangling one.
    Engine::World::ViewProjection* const ownProjection = world->World().view.projection;
    TextObject text(*world, 64);
    text.visual.baseGlyphWidth = 20;
    text.visual.baseGlyphHeight = 30;
    Completes(Int(1) + Str("xyz") + "lib 8350", &text.object);
    // The width is 0 in one combination: a negative x with both a texture and a viewport. If
    // either is missing, -2 scales the base width to -40. A positive x ignores both and gives 0.5
    // x 20, which is 10.
    const struct {
        bool texture;
        bool viewport;
        float x;
        std::int16_t width;
        std::int16_t height;
    } cases[] = {
        {true, true, -2.0f, 0, 0}, // 1280 / 640 x 2 x 0 + 0.5, 960 / 480 x 2 x 0 + 0.5
        {true, true, 0.5f, 10, 0},
        {true, false, -2.0f, -40, 0},
        {true, false, 0.5f, 10, 0},
        {false, true, -2.0f, -40, 0},
        {false, true, 0.5f, 10, 0},
        {false, false, -2.0f, -40, 0},
        {false, false, 0.5f, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "texture " << c.texture << ", viewport " << c.viewport << ", x " << c.x);
        text.object.visual->materialTree = c.texture ? &font : nullptr;
        world->World().view.projection = c.viewport ? &projection : nullptr;
        // The factor applies to the base width and not to the current one, so 0.5 gives 10 even
        // after a row that left -40. The count of 3 covers the whole text, which lets the loop
        // below check the complete line.
        Completes(Int(1) + Int(0) + Int(3) + Vectors({{c.x, 0.0f, 0.0f}}) + "lib 8356", &text.object);
        for (const TextVisual::Glyph& g : text.visual.lines[1].glyphs) {
            EXPECT_EQ(g.width, c.width);
            EXPECT_EQ(g.height, c.height);
        }
    }
    // The material is a local too, so the visual has to let go of it before the test ends.
    text.object.visual->materialTree = nullptr;
    world->World().view.projection = ownProjection;
    tx::RemoveTexture(FontKey);
    if (ownStore)
        tx::DestroyStore();
}

TEST_F(TextVisualNativesTest, LineFlagsAndSourceValuesAreStored) {
    TextObject text(*world, 64);
    // The flags keep 16 bits, so the leading 1 of 0x12345 is cut off.
    Completes(Int(3) + Int(0x12345) + "lib 8367", &text.object);
    EXPECT_EQ(text.visual.lines[3].flags, 0x2345);
    // The first source value reads back as 0x0D, the lowest byte of the number.
    Completes(Int(3) + Int(0x0A0B0C0D) + "lib 8365", &text.object);
    EXPECT_EQ(text.visual.lines[3].source[0], 0x0D);
    // Line number 64 does not stop the script, and the call pushes nothing.
    Completes(Int(64) + Int(1) + "lib 8367", &text.object);
    EXPECT_EQ(Values(), 0);
}

TEST_F(TextVisualNativesTest, EffectIdsAreUniqueAndTheThirtyThirdEffectIsRefused) {
    TextObject first(*world, 64);
    TextObject second(*world, 64);
    // A known start makes the expected ids simple: effect i gets 100 + i.
    Engine::AI::Natives::TextEffectIdCounter() = 100;
    for (int i = 0; i < 32; ++i) {
        // The second argument is the group, so even effects belong to group 0 and odd ones to
        // group 1. The removal by group further down relies on this split.
        Completes(Int(0x01010003) + Int(i % 2) + Int(5) + Int(6) + "lib 8390", &first.object);
        EXPECT_EQ(IntAt(0), 100 + i);
    }
    Completes(Int(3) + Int(0) + Int(0) + Int(0) + "lib 8390", &first.object);
    EXPECT_EQ(IntAt(0), -1);
    EXPECT_EQ(Engine::AI::Natives::TextEffectIdCounter(), 132u) << "a refused effect takes no id";
    // The limit of 32 holds for one visual, so the second one still has room. An unknown kind is
    // stored as 0 and takes an id all the same.
    Completes(Int(9) + Int(0) + Int(0) + Int(0) + "lib 8390", &second.object);
    EXPECT_EQ(IntAt(0), 132) << "ids count across visuals";
    EXPECT_EQ(second.visual.scriptEffects[0].words[0], 0u) << "kind 9 is none";

    // Of the pushed 0x01010003 word 0 keeps just the kind, 3. The two upper bytes are expected as
    // the first two bytes of word 5. Word 2 holds the group, and words 3 and 4 hold the last two
    // arguments.
    const TextVisual::ScriptEffect& e = first.visual.scriptEffects[0];
    EXPECT_EQ(e.words[0], 3u);
    EXPECT_EQ(e.words[2], 0u);
    EXPECT_EQ(e.words[3], 5u);
    EXPECT_EQ(e.words[4], 6u);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&e.words[5])[0], 1);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&e.words[5])[1], 1);

    // Id 101 sits at index 1. After its removal id 102 has to stand there, so an index into the
    // list does not stay valid across a removal.
    Completes(Int(101) + "lib 8391", &first.object);
    EXPECT_EQ(first.visual.scriptEffectCount, 31u);
    EXPECT_EQ(first.visual.scriptEffects[1].words[1], 102u) << "later entries move down";
    // Of the 31 effects left, 16 are in group 0. Group 1 had 16 and has lost id 101, which leaves
    // 15.
    Completes(Int(1) + Int(-1) + Int(0) + "lib 8392", &first.object);
    EXPECT_EQ(first.visual.scriptEffectCount, 15u) << "group 0 removed";
    for (std::uint32_t i = 0; i < first.visual.scriptEffectCount; ++i)
        EXPECT_EQ(first.visual.scriptEffects[i].words[2], 1u);
    // An id of -1 clears the whole list.
    Completes(Int(-1) + "lib 8391", &first.object);
    EXPECT_EQ(first.visual.scriptEffectCount, 0u);

    GameObject& plain = Plain();
    Completes(Int(3) + Int(0) + Int(0) + Int(0) + "lib 8390", &plain);
    EXPECT_EQ(IntAt(0), -1) << "no text visual";
    EXPECT_EQ(Values(), 1);
}

TEST_F(TextVisualNativesTest, EffectParametersGoToTheWordsOfTheirKind) {
    TextObject text(*world, 64);
    const std::uint32_t infinity = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    // The same code can lead to different words: 200 goes to word 10 for kind 3, to word 8 for
    // kind 2 and nowhere for kind 1. 8392 takes the value as a whole number and 8393 as a float,
    // where 0x40000000 is 2.0. Infinity is passed as its bit pattern and is stored unchanged for
    // kinds 2 and 3.
    const struct {
        int kind;
        int native;
        int code;
        std::uint32_t bits;
        int word; // -1: no word changes
    } cases[] = {
        {3, 8392, 200, 77, 10},        {2, 8392, 200, 77, 8},         {1, 8392, 200, 77, -1},
        {5, 8392, 201, 77, 6},         {6, 8392, 301, 77, 16},        {4, 8392, 300, 77, 6},
        {5, 8392, 300, infinity, -1},  {3, 8392, 300, infinity, 8},   {2, 8392, 400, infinity, 8},
        {6, 8393, 552, 0x40000000, 6}, {3, 8393, 651, 0x40000000, 9}, {1, 8393, 150, 0x40000000, 6},
    };
    for (const auto& c : cases) {
        Completes(Int(c.kind) + Int(0) + Int(0) + Int(0) + "lib 8390", &text.object);
        const std::int32_t id = IntAt(0);
        // A new effect is put at the end of the list, so the last entry is the one just made.
        TextVisual::ScriptEffect& e = text.visual.scriptEffects[text.visual.scriptEffectCount - 1];
        // The copy is taken before the parameter is set. Comparing all 17 words with it finds a
        // write to a wrong word as well as a missing one.
        const TextVisual::ScriptEffect before = e;
        const std::string value =
            c.native == 8392 ? Int(static_cast<std::int32_t>(c.bits)) : Float(std::bit_cast<float>(c.bits));
        Completes(Int(id) + Int(c.code) + value + "lib " + std::to_string(c.native), &text.object);
        for (int w = 0; w < 17; ++w)
            EXPECT_EQ(e.words[w], w == c.word ? c.bits : before.words[w])
                << c.kind << " " << c.code << " " << w;
        // The list is emptied after each row, so the rows neither affect one another nor add up
        // towards the limit.
        Completes(Int(-1) + "lib 8391", &text.object);
    }
}

} // namespace
