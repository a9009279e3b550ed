// World text quads: the character layout of the first and the later games worked out by hand on a
// 640 x 480 viewport (camera scale 320 x 240 about the centre), the visible range, pages, the six effects,
// the capture into a slot, the "text_size" enlargement and the backdrop.
#include "ui/gametext/WorldTextQuads.h"

#include "input/InputFixture.h"
#include "render/Material.h"
#include "render/scene/PackedColor.h"
#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"
#include "support/GameConfigScope.h"
#include "support/TextureFixtures.h"
#include "text/ActionPlaceholders.h"
#include "ui/gametext/CaptureSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace {

using Engine::Text::ScreenPoint;
using Engine::Text::WorldTextEffect;
using Engine::Text::WorldTextQuad;
using Glyph = Engine::World::TextVisual::Glyph;

// Key of the stored font texture; the font material's layer refers to it. The two keys after it
// are passed as the key of a text and switch on the special treatment of tutorial and subtitle
// texts.
constexpr std::uint32_t FontKey = 0x0A000101;
constexpr std::uint32_t TutorialKey = 0x0B004619;
constexpr std::uint32_t SubtitleKey = 0x2F00872C;

// Keeps a capture slot as it was.
struct SlotScope {
    explicit SlotScope(std::size_t n) : slot(n), saved(Engine::Text::CaptureSlots()[n]) {}
    // Also runs when a failing ASSERT leaves the test early, so a changed redraw flag or captured
    // text does not reach the next test.
    ~SlotScope() { Engine::Text::CaptureSlots()[slot] = saved; }
    std::size_t slot;
    Engine::Text::CaptureSlot saved;
};

// Holds one text, one font and one projection that the tests alter step by step. The usual order
// is Game, SetLine, Build, and then Corner or the geometry itself.
class WorldTextQuadsTest : public testing::Test {
protected:
    void SetUp() override {
        Game(1);
        Engine::Config::CurrentSettings().game.textSize = 100;
        Engine::Config::CurrentSettings().game.textBackdrop = 0;
        // The store member already exists when SetUp runs, so the texture can be found and given
        // its font data here.
        Engine::Resource::Textures::Texture* texture = Engine::Resource::Textures::Find(FontKey);
        ASSERT_NE(texture, nullptr);
        texture->font.valid = 1;
        Engine::Resource::Textures::FontGlyph& a = texture->font.glyphs['A'];
        a.defined = 1;
        // Top is larger than bottom: V runs against the height of the character, so the upper edge
        // of a quad is expected at 0.5 and the lower one at 0.25.
        a.left = 0.25f, a.top = 0.5f, a.right = 0.375f, a.bottom = 0.25f;
        texture->font.glyphs[' '] = a;
        font.layers.emplace_back().textureKey = FontKey;
        text.glyphCapacity = 64;
        projection.viewportWidth = 640;
        projection.viewportHeight = 480;
        projection.xScale = 320;
        projection.yScale = 240;
        projection.xOffset = 320;
        projection.yOffset = 240;
    }
    // Index 0 is the first game, 1 the second and 2 the third. The value lives in the application
    // object and holds for later Build calls until it is set again.
    static void Game(int game) { Engine::Core::App().gameIndex = game; }
    // Makes the whole line visible from its first character. Tests of a partly shown line change
    // currentIndex and shownLength afterwards; the line's flags are left alone.
    void SetLine(int n, std::vector<Glyph> glyphs) {
        Engine::World::TextVisual::Line& line = text.lines[n];
        line.glyphs = std::move(glyphs);
        line.currentIndex = 0;
        line.shownLength = static_cast<std::uint16_t>(line.glyphs.size());
    }
    // Returns the fixture's own geometry, which the next call refills. A test that compares two
    // builds must copy the quads or corners it needs first. Without a font argument the single
    // font material is used.
    const Engine::Text::WorldTextGeometry& Build(std::uint32_t key = 0, std::span<const WorldTextEffect> effects = {},
                                                 const Engine::Resource::GraphicObject* fonts = nullptr) {
        Engine::Text::BuildWorldTextQuads(projection, {key, fonts ? fonts : &font, &text, effects}, geometry);
        return geometry;
    }
    // Quads are stored in camera space; this projects one corner to viewport pixels. Corner 0 is
    // the left-top and corner 2 the right-bottom, so the two together give the box.
    ScreenPoint Corner(std::size_t quad, int corner) const {
        const auto& c = geometry.quads.at(quad).corners[corner];
        return Engine::Text::ProjectWorldPoint(projection, c[0], c[1], c[2]);
    }

    Karnwick::Testing::GameConfigScope config;
    // The size matters to the first game, where half a texel is 0.5 / 256 in U and 0.5 / 128 in V.
    Karnwick::Testing::StoreTexture store{FontKey, 256, 128};
    Engine::Render::Material font;
    Engine::World::TextVisual text;
    Engine::Text::WorldTextProjection projection;
    Engine::Text::WorldTextGeometry geometry;
};

// x = 100, y = 50, 40 x 60 at origin 0: the later games lay out at half scale and 0.65 about the centre
// (left 320 - 220 x 0.325 = 248.5, top 480 - 25 = 455 from the bottom, so y' = 25), the first game at full
// scale, truncated, with the right U and upper V pulled in half a texel.
TEST_F(WorldTextQuadsTest, ACharacterIsLaidOutAndTexturedPerGame) {
    struct Case {
        int game;
        float left, top, right, bottom;
        float rightU, upperV;
    };
    // The size follows from the same factors: 40 x 0.325 = 13 and 60 x 0.325 = 19.5, or 26 and 39
    // at full scale. The 0.65 is not applied to the top edge, which is 50 x 0.5 = 25 or plainly
    // 50.
    const Case cases[] = {{1, 248.5f, 25.0f, 261.5f, 44.5f, 0.375f, 0.5f},
                          {2, 248.5f, 25.0f, 261.5f, 44.5f, 0.375f, 0.5f},
                          {0, 177.0f, 50.0f, 203.0f, 89.0f, 0.375f - 0.5f / 256, 0.5f - 0.5f / 128}};
    SetLine(0, {Glyph{'A', 100, 50, 40, 60, 0xFF112233u}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        Game(c.game);
        ASSERT_EQ(Build().quads.size(), 1u);
        EXPECT_NEAR(Corner(0, 0).x, c.left, 1e-3);
        EXPECT_NEAR(Corner(0, 0).y, c.top, 1e-3);
        EXPECT_NEAR(Corner(0, 2).x, c.right, 1e-3);
        EXPECT_NEAR(Corner(0, 2).y, c.bottom, 1e-3);
        // The projected w is the reciprocal of the depth, here 0.06, or about 16.67.
        EXPECT_NEAR(Corner(0, 0).w, 1.0f / 0.06f, 1e-2) << "depth layer 0";
        const WorldTextQuad& q = geometry.quads[0];
        EXPECT_FLOAT_EQ(q.uvs[0][0], 0.25f);
        // The half texel comes off the right and upper edges only; the left and lower coordinates
        // are the same in all three games.
        EXPECT_FLOAT_EQ(q.uvs[0][1], c.upperV);
        EXPECT_FLOAT_EQ(q.uvs[2][0], c.rightU);
        EXPECT_FLOAT_EQ(q.uvs[2][1], 0.25f);
        EXPECT_EQ(q.colours[3], 0xFF112233u);
        EXPECT_EQ(q.icon, 0);
    }
}

// A placeholder whose slot-0 gamepad binding has an icon shows the icon of the atlas, fitted into the
// 13 x 19.5 box of the character (width with a tenth to spare) and centred on it.
TEST_F(WorldTextQuadsTest, APlaceholderShowsItsGamepadIconFittedToTheBox) {
    Karnwick::Testing::ResetInputForTest(1);
    // The binding has to be in place when Build runs, since the icon is looked up there; the reset
    // after it comes before the first ASSERT, which could return early.
    Engine::Input::CurrentBindings()[2] = {Engine::Input::GamepadButtonBinding{0}};
    const Engine::Text::GamepadIcon icon = Engine::Text::GamepadIconForBinding(Engine::Input::GamepadButtonBinding{0});
    SetLine(0, {Glyph{0xBB, 100, 50, 40, 60, 0xFF000000u}});
    Build();
    Karnwick::Testing::ResetInputForTest();
    ASSERT_TRUE(icon.found);
    ASSERT_EQ(geometry.quads.size(), 1u);
    const WorldTextQuad& q = geometry.quads[0];
    EXPECT_EQ(q.icon, 1);
    EXPECT_FLOAT_EQ(q.uvs[0][0], icon.left);
    EXPECT_FLOAT_EQ(q.uvs[0][1], icon.top);
    EXPECT_FLOAT_EQ(q.uvs[2][0], icon.right);
    EXPECT_FLOAT_EQ(q.uvs[2][1], icon.bottom);
    // The smaller ratio wins, so the icon keeps its proportions and fits both ways. A square icon
    // is limited by the width: its side becomes 13 / 1.1, about 11.8, well under 19.5.
    const float k = std::min(19.5f / icon.height, 13.0f / (icon.width * 1.1f));
    // 255 and 34.75 are the middle of the box from 248.5 to 261.5 and from 25 to 44.5.
    EXPECT_NEAR(Corner(0, 0).x, 255.0f - icon.width * k / 2.0f, 1e-3);
    EXPECT_NEAR(Corner(0, 0).y, 34.75f - icon.height * k / 2.0f, 1e-3);
    EXPECT_NEAR(Corner(0, 2).x, 255.0f + icon.width * k / 2.0f, 1e-3);
    EXPECT_NEAR(Corner(0, 2).y, 34.75f + icon.height * k / 2.0f, 1e-3);
    EXPECT_EQ(q.colours[0], 0xFF000000u) << "a black text keeps black icons";
}

TEST_F(WorldTextQuadsTest, CapacityPagesAndHiddenLinesDrawNothing) {
    SetLine(0, {Glyph{'A', 100, 50, 40, 60, 0xFFFFFFFFu}});
    text.glyphCapacity = 0;
    EXPECT_TRUE(Build().quads.empty()) << "capacity 0";
    text.glyphCapacity = 64;
    // Bit 0x400 hides the line even though its characters and shown length are unchanged.
    text.lines[0].flags = 0x400;
    EXPECT_TRUE(Build().quads.empty()) << "a hidden line";
    text.lines[0].flags = 0;
    // A character on page 3 of a list of two fonts counts for page 1 but is not drawn.
    Engine::Resource::ListNode list;
    // Both pages use the same material, which is enough here because the tests look at page
    // numbers and not at textures.
    list.children = {&font, &font};
    // The bits above the low byte of a code choose the page, so this is the letter A on page 3.
    text.lines[0].glyphs[0].code = 0x300 | 'A';
    EXPECT_TRUE(Build(0, {}, &list).quads.empty());
    EXPECT_EQ(geometry.pageCount, 2u);
    EXPECT_EQ(geometry.fonts[1], &font);
    text.lines[0].glyphs[0].code = 0x100 | 'A';
    ASSERT_EQ(Build(0, {}, &list).quads.size(), 1u);
    EXPECT_EQ(geometry.quads[0].page, 1);
    // Characters past the capacity draw nothing.
    SetLine(1, {Glyph{'A', 0, 0, 10, 10, 0xFFFFFFFFu}, Glyph{'A', 20, 0, 10, 10, 0xFFFFFFFFu}});
    text.glyphCapacity = 2;
    EXPECT_EQ(Build(0, {}, &list).quads.size(), 2u);
}

TEST_F(WorldTextQuadsTest, TheFirstVisibleCharacterStandsWhereTheLineStarts) {
    std::vector<Glyph> glyphs;
    for (int i = 0; i < 6; ++i)
        glyphs.push_back(Glyph{'A', static_cast<std::int16_t>(5 + 10 * i), 20, 8, 12, 0xFFFFFFFFu});
    SetLine(0, glyphs);
    Build();
    // Kept by value, because the next Build replaces the quads it was projected from.
    const ScreenPoint first = Corner(0, 0);
    // Characters 4 and 5 remain. The line is shifted so that character 4, laid out at x = 45,
    // stands where character 0 at x = 5 stood.
    text.lines[0].currentIndex = 4;
    text.lines[0].shownLength = 2;
    ASSERT_EQ(Build().quads.size(), 2u);
    EXPECT_NEAR(Corner(0, 0).x, first.x, 1e-3);
    EXPECT_NEAR(Corner(0, 0).y, first.y, 1e-3);
    // Maps a character to its quad: character 4 owns quad 0, and a character that is not drawn has
    // -1.
    EXPECT_EQ(geometry.characterQuads[4], 0);
    EXPECT_EQ(geometry.characterQuads[0], -1);
}

TEST_F(WorldTextQuadsTest, EffectsColourAndMoveTheirRange) {
    SetLine(0, {Glyph{'A', 100, 50, 40, 60, 0xFF808080u}, Glyph{'A', 150, 50, 40, 60, 0xFF808080u}});
    // A copy, needed because each later run builds into the same geometry.
    const std::vector<WorldTextQuad> plain = Build().quads;
    // Takes the effect by value and fills in its range, so a caller can change one field and run
    // it again, as the pulse does. The quads are returned as a copy.
    auto run = [&](WorldTextEffect e) {
        e.line = 0;
        e.startCode = 0;
        e.countCode = 0; // the rest of the line
        const WorldTextEffect effects[] = {e};
        return Build(0, effects).quads;
    };
    WorldTextEffect fade;
    fade.type = 1; // no duration: progress 1, faded out
    EXPECT_EQ(run(fade)[1].colours[2], 0u);
    WorldTextEffect colour;
    colour.type = 4;
    // Together with an elapsed time left at its default this keeps the progress at 0; the fade
    // above, without a duration, is already at its end.
    colour.duration = 2.0f;
    colour.colours[0] = 0xFF0000FFu;
    colour.colours[1] = 0xFFFF0000u;
    EXPECT_EQ(run(colour)[0].colours[0], 0xFF0000FFu) << "progress 0: colour A";
    WorldTextEffect pulse;
    pulse.type = 2;
    pulse.colours[0] = 0xFF00FF00u;
    pulse.colours[1] = 0xFF0000FFu;
    EXPECT_EQ(run(pulse)[0].colours[1], 0xFF0000FFu) << "not timed: B";
    pulse.inverted = 1;
    EXPECT_EQ(run(pulse)[0].colours[1], 0xFF00FF00u) << "not timed, inverted: A";
    WorldTextEffect gradient;
    gradient.type = 3;
    gradient.colours[0] = 0xFF000000u;
    gradient.colours[1] = 0xFFFFFFFFu;
    gradient.colours[2] = 0xFF0000FFu;
    gradient.colours[3] = 0xFF00FF00u;
    // The gradient spans the box around both characters rather than each one, which is why A is
    // looked for in the first quad and C in the second.
    const std::vector<WorldTextQuad> graded = run(gradient);
    EXPECT_EQ(graded[0].colours[0], 0xFF000000u) << "the box's left-top corner: A";
    EXPECT_EQ(graded[1].colours[2], 0xFF0000FFu) << "its right-bottom corner: C";
    // Wave: d = 1, |sin(0 + pi/2)| x 2 x 1 lowers every corner by 2 camera units.
    WorldTextEffect wave;
    wave.type = 5;
    wave.duration = 1.0f;
    wave.waveAmplitude = 2.0f;
    wave.waveSpeed = 1.5707964f;
    const std::vector<WorldTextQuad> waved = run(wave);
    EXPECT_NEAR(waved[1].corners[3][1], plain[1].corners[3][1] - 2.0f, 1e-4);
    // Shake from seed 1: the first quad draws 41 and 18467, so x moves by -10 + 20 x 41 / 32767; the second
    // quad draws 6334 and 26500.
    Engine::Text::SeedTextRandom(1);
    WorldTextEffect shake;
    shake.type = 6;
    shake.duration = 1.0f;
    shake.shakeX = 10.0f;
    const std::vector<WorldTextQuad> shaken = run(shake);
    EXPECT_NEAR(shaken[0].corners[0][0] - plain[0].corners[0][0], -9.9749748f, 1e-4);
    // shakeY is left unset, so y stays put, yet a number is still drawn for it.
    EXPECT_FLOAT_EQ(shaken[0].corners[0][1], plain[0].corners[0][1]);
    // The second quad gets an offset of its own, -10 + 3.866 = -6.134, rather than sharing that of
    // the first.
    EXPECT_NEAR(shaken[1].corners[2][0] - plain[1].corners[2][0], -10.0f + 20.0f * 6334.0f / 32767.0f, 1e-4);
    // The fifth number of the sequence, which shows that the two quads used up exactly four.
    EXPECT_EQ(Engine::Text::NextTextRandom(), 19169u) << "two draws a quad, the seed kept";
    Engine::Text::SeedTextRandom(1);
}

TEST_F(WorldTextQuadsTest, RunningScriptEffectsReadTheirWords) {
    // The words carry different values, so a field read from the wrong word shows up. Integers are
    // stored directly and floats by their bit pattern.
    Engine::World::TextVisual::ScriptEffect s;
    s.words[0] = 5;
    s.words[2] = 3;
    // Stored as unsigned bits and expected back as the signed start code -2.
    s.words[3] = static_cast<std::uint32_t>(-2);
    s.words[4] = 7;
    s.FlagByte(0) = 1;
    s.FlagByte(1) = 1;
    s.words[6] = std::bit_cast<std::uint32_t>(2.0f);
    s.words[7] = std::bit_cast<std::uint32_t>(0.5f);
    s.words[11] = 0xFF010203u;
    s.words[14] = std::bit_cast<std::uint32_t>(4.0f);
    s.words[16] = std::bit_cast<std::uint32_t>(6.0f);
    text.runningEffects = {s};
    // Starts with three entries to show that collecting replaces the contents: one running effect
    // leaves exactly one.
    std::vector<WorldTextEffect> effects(3);
    Engine::Text::CollectWorldTextEffects(text, effects);
    ASSERT_EQ(effects.size(), 1u);
    const WorldTextEffect& e = effects[0];
    EXPECT_EQ(e.type, 5u);
    EXPECT_EQ(e.line, 3u);
    EXPECT_EQ(e.startCode, -2);
    EXPECT_EQ(e.countCode, 7);
    EXPECT_EQ(e.timed, 1);
    EXPECT_EQ(e.inverted, 1);
    EXPECT_EQ(e.duration, 2.0f);
    EXPECT_EQ(e.elapsed, 0.5f);
    EXPECT_EQ(e.colours[3], 0xFF010203u);
    EXPECT_EQ(e.waveFrequency, 4.0f);
    EXPECT_EQ(e.shakeY, 6.0f);
}

// The second game's subtitle text with slot 0's redraw flag: no quads, one captured text, of two
// overlapping lines with the same text the brighter.
TEST_F(WorldTextQuadsTest, ASubtitleTextIsCapturedInsteadOfDrawn) {
    SlotScope scope(Engine::Text::SubtitleCaptureSlot);
    Engine::Text::CaptureSlot& slot = Engine::Text::CaptureSlots()[Engine::Text::SubtitleCaptureSlot];
    // Clears texts left by earlier tests, as the count below must start from zero; scope has
    // already saved the old state.
    slot = {};
    slot.redraw = true;
    // The captured box is given in fractions of the screen, so this test needs the screen size as
    // well as the viewport set in SetUp.
    projection.screenWidth = 640;
    projection.screenHeight = 480;
    // The dark copy comes first and lies 2 units away from the bright one, so keeping simply the
    // first line would give the wrong colour and position.
    SetLine(0, {Glyph{'A', 100, 50, 40, 60, 0xFF404040u}, Glyph{'A', 150, 50, 40, 60, 0xFF404040u}});
    SetLine(1, {Glyph{'A', 102, 52, 40, 60, 0xFFA0B0C0u}, Glyph{'A', 152, 52, 40, 60, 0xFFA0B0C0u}});
    EXPECT_TRUE(Build(SubtitleKey).quads.empty());
    ASSERT_EQ(slot.texts.size(), 1u);
    const Engine::Text::CapturedText& captured = slot.texts[0];
    EXPECT_EQ(captured.text, "AA");
    // The alpha byte is split off: 0xFF becomes the separate alpha of 1.0.
    EXPECT_EQ(captured.colour, 0xA0B0C0u);
    EXPECT_FLOAT_EQ(captured.alpha, 1.0f);
    // Line 1 at x 102, y 52: left 320 - 218 x 0.325 = 249.15, top 480 - 26 = 454 (y' 26), bottom 434.5.
    EXPECT_NEAR(captured.left, 249.15f / 640.0f, 1e-5);
    EXPECT_NEAR(captured.top, 26.0f / 480.0f, 1e-5);
    EXPECT_NEAR(captured.height, 19.5f / 480.0f, 1e-5);
    Build(SubtitleKey);
    EXPECT_EQ(slot.texts.size(), 1u) << "the same text is overwritten";
    // Offers room for two texts; taking them shrinks the vector to the one present and empties the
    // slot.
    std::vector<Engine::Text::CapturedText> taken(2);
    Engine::Text::TakeCapturedTexts(Engine::Text::SubtitleCaptureSlot, taken);
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_TRUE(slot.texts.empty());
    Game(2);
    // Both lines are drawn here, two characters each, including the dark copy that the capture
    // leaves out.
    EXPECT_EQ(Build(SubtitleKey).quads.size(), 4u) << "the third game draws it";
}

// text_size 150 on a text spanning 90 % of the viewport enlarges it by 0.94 / 0.9 only.
TEST_F(WorldTextQuadsTest, TextSizeEnlargesAboutTheCentreWithinTheScreen) {
    // One quad stands for the whole text: x from -0.9 to 0.9 and y from 0.1 to 0.5, so its centre
    // is at (0, 0.3).
    WorldTextQuad q;
    const float xs[4] = {-0.9f, -0.9f, 0.9f, 0.9f};
    for (int c = 0; c < 4; ++c) {
        q.corners[c][0] = xs[c];
        q.corners[c][1] = c == 0 || c == 3 ? 0.5f : 0.1f;
        q.corners[c][2] = 1.0f;
    }
    std::vector<WorldTextQuad> quads{q};
    Engine::Text::ScaleWorldText(projection, quads);
    EXPECT_EQ(quads[0].corners[0][0], -0.9f) << "text_size 100: unmoved";
    Engine::Config::CurrentSettings().game.textSize = 150;
    Engine::Text::ScaleWorldText(projection, quads);
    // The full factor 1.5 would move the edge to 1.35, off the screen; the limit stops it at 0.94.
    EXPECT_NEAR(quads[0].corners[2][0], 0.94f, 1e-5);
    // The same reduced factor of about 1.044 applies to the height: the half height 0.2 becomes
    // 0.209 around the centre 0.3, which stays where it is.
    EXPECT_NEAR(quads[0].corners[0][1], 0.3f + 0.2f * 0.94f / 0.9f, 1e-5);
}

// The tutorial text without a redraw font gets the backdrop: nine slices around the bounds, padded by
// round(0.45 h) and round(0.12 h) with h = 19.5 the quad's height.
TEST_F(WorldTextQuadsTest, TheBackdropIsANineSliceBoxAroundTheText) {
    SlotScope scope(Engine::Text::TutorialCaptureSlot);
    // With the flag set the text would be meant for capture; the backdrop is built for a text that
    // is drawn here as quads.
    Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot].redraw = false;
    Engine::Config::CurrentSettings().game.textBackdrop = 40;
    SetLine(0, {Glyph{'A', 100, 50, 40, 60, 0xFFFFFFFFu}});
    Build(TutorialKey);
    ASSERT_EQ(geometry.quads.size(), 1u);
    // Nine slices share a grid of 4 x 4 vertices, and each slice takes two triangles: 9 x 6 = 54
    // indices.
    ASSERT_EQ(geometry.backdropColours.size(), 16u);
    ASSERT_EQ(geometry.backdropIndices.size(), 54u);
    // The setting is a percentage of opacity: 40 % of 255 is 102, or 0x66, over black.
    EXPECT_EQ(geometry.backdropColours[0], 0x66000000u);
    // The padding is round(8.775) = 9 at the sides and round(2.34) = 2 above and below. Vertex 0
    // is the left-top corner of the grid and vertex 15 the right-bottom.
    EXPECT_NEAR(geometry.backdropPositions[0], 248.5f - 9.0f, 1e-3);
    EXPECT_NEAR(geometry.backdropPositions[1], 25.0f - 2.0f, 1e-3);
    EXPECT_NEAR(geometry.backdropPositions[3 * 15], 261.5f + 9.0f, 1e-3);
    EXPECT_NEAR(geometry.backdropPositions[3 * 15 + 1], 44.5f + 2.0f, 1e-3);
    // Vertex 5 is the first inner one, second row and second column, where U has reached the
    // middle of the texture.
    EXPECT_EQ(geometry.backdropUvs[2 * 5], 0.5f);
    EXPECT_EQ((std::vector<std::uint16_t>(geometry.backdropIndices.begin(), geometry.backdropIndices.begin() + 6)),
              (std::vector<std::uint16_t>{0, 1, 5, 0, 5, 4}));
    // Run on the geometry that still holds the box, so this also shows that an earlier backdrop is
    // cleared.
    Build(0);
    EXPECT_TRUE(geometry.backdropIndices.empty()) << "other keys get none";
}

} // namespace
