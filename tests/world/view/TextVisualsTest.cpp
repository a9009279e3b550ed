/*
 * Turns marked-up text into glyphs, lays lines out in a fixed glyph buffer and steps timed
 * effects, checking the result of each stage. The parsing tests go through Parse, which counts the
 * glyphs before filling them; the layout and effect tests work on a world object that carries a
 * text visual. Settings, game index and substitution strings are global state, so whatever changes
 * them here saves the old values first and puts them back, or later tests would see the change.
 */
#include "world/view/TextVisuals.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "support/TextVisualKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Engine::World::TextVisual;
using Karnwick::Testing::TextObject;
using Karnwick::Testing::WorldBuilder;
using Glyph = TextVisual::Glyph;

// Laying out a line rescales it to the configured video size: these tests lay out at the layout's own
// size (none configured) and put the settings back.
struct NoVideoSize {
    // The whole settings are copied before the size is zeroed. Declare this before the objects of
    // a test so that it is destroyed after them.
    NoVideoSize() : saved(Engine::Config::CurrentSettings()) {
        Engine::Config::CurrentSettings().video.width = 0;
        Engine::Config::CurrentSettings().video.height = 0;
    }
    ~NoVideoSize() { Engine::Config::CurrentSettings() = saved; }
    Engine::Config::Settings saved;
};

constexpr std::uint32_t Break = TextVisual::LineBreak;

// Keeps the substitution strings as they were.
class SubstitutionGuard {
public:
    // Slots 0 to 7 are copied into strings of its own, so a test may overwrite any of them.
    SubstitutionGuard() {
        for (int i = 0; i < 8; ++i)
            saved_[i] = TextVisual::SubstitutionString(i);
    }
    ~SubstitutionGuard() {
        for (int i = 0; i < 8; ++i)
            TextVisual::SetSubstitutionString(i, saved_[i].c_str());
    }

private:
    std::string saved_[8];
};

// Parses in the game given (the first game also reads markup tags), putting the game index back.
std::vector<Glyph> Parse(const char* text, int game = 1) {
    static const TextVisual visual;
    const int savedGame = Engine::Core::App().gameIndex;
    Engine::Core::App().gameIndex = game;
    // Counted after the game index is switched, because the game decides how markup is read and
    // both passes must agree on the number of glyphs.
    std::vector<Glyph> glyphs(TextVisual::CountGlyphs(text));
    // EXPECT rather than ASSERT: a wrong count is reported, yet the game index below is still
    // restored.
    EXPECT_EQ(TextVisual::ParseText(visual, glyphs.data(), text, glyphs.size(), 0.05f, 0.05f), glyphs.size())
        << text;
    Engine::Core::App().gameIndex = savedGame;
    return glyphs;
}

// Keeps the low byte of each code, the character; page, mode and flag bits sit above it and are
// tested separately.
std::string Characters(const std::vector<Glyph>& glyphs) {
    std::string s;
    for (const Glyph& g : glyphs)
        s += static_cast<char>(g.code & 0xFF);
    return s;
}

// A newline marks the glyph before it as a line break. With no glyph before it, or one already
// marked, it adds a marked space: "A\n\n" gives A and one space, "\n\nA" two spaces and A. Codes
// such as a colour add no glyph.
TEST(TextVisualsTest, MarkupMakesTheGlyphsItsTableSays) {
    SubstitutionGuard guard;
    TextVisual::SetSubstitutionString(2, "xyz");
    struct Case {
        const char* text;
        std::string characters;
    };
    const Case cases[] = {
        {"AB\nC", "ABC"},       {"\n\nA", "  A"},
        {"A\n\\cFF\\\n", "A "}, {"A\n\n", "A "},
        {"AB\\cFF", "AB"},    // cut short: ends there
        {"A\\5B", "A5B"},     // a backslash before another character is dropped
        {"\\d3A\\d9B", "AB"}, // empty slot, no slot
        {"<\\d2>", "<xyz>"},    {"\\a65\\\\u\x01xy", "A\xF7y"},
        {"ab\\u", "ab"},        {"ab\\u\x03x", "ab"},
        {"\r\\n\\-Q", " Q"},    {"W\\x1.5\\", "W"},
    };
    for (const Case& c : cases) {
        const std::vector<Glyph> glyphs = Parse(c.text);
        EXPECT_EQ(Characters(glyphs), c.characters) << c.text;
    }
    const std::vector<Glyph> breaks = Parse("AB\nC");
    EXPECT_EQ(breaks[1].code & Break, Break);
    EXPECT_EQ(breaks[0].code & Break, 0u);
    const std::vector<Glyph> spaces = Parse("\n\nA");
    EXPECT_EQ(spaces[0].code & Break, Break);
    EXPECT_EQ(spaces[1].code & Break, Break);
    EXPECT_EQ(TextVisual::CountGlyphs("A\n\\cFF\\\n"), 2u);

    // Set only now, since the table's \d3 case relies on slot 3 being empty. With game 0 the
    // closed \d3 yields q, while the unclosed \d9B yields nothing, not even its B.
    TextVisual::SetSubstitutionString(3, "q");
    EXPECT_EQ(Characters(Parse("<[\\d3\\]>\\d9B", 0)), "<[q]>") << "first game: markup tags take the slots";
}

TEST(TextVisualsTest, ColoursPagesModesAndScalesApplyToTheRightGlyphs) {
    const std::vector<Glyph> coloured = Parse("\\cFF0000\\abc");
    ASSERT_EQ(coloured.size(), 3u);
    for (const Glyph& g : coloured)
        EXPECT_EQ(g.colour, 0x00FF0000u);

    // \P2 stays in force, while \p5 covers just the next glyph: c gets page 5 and d is back on 2.
    const std::vector<Glyph> paged = Parse("\\P2\\ab\\p5\\cd");
    ASSERT_EQ(paged.size(), 4u);
    const std::uint32_t pages[] = {2, 2, 5, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((paged[i].code >> 8) & 0xFF, pages[i]) << i;

    // The mode also lasts for one glyph, so a has mode 3 and b mode 0; \- marks the glyph after
    // it, c.
    const std::vector<Glyph> moded = Parse("\\m3\\ab\\-c");
    EXPECT_EQ((moded[0].code >> 16) & 0xF, 3u);
    EXPECT_EQ((moded[1].code >> 16) & 0xF, 0u);
    EXPECT_EQ(moded[2].code & TextVisual::BeforeStart, TextVisual::BeforeStart);
    EXPECT_EQ(moded[1].code & TextVisual::BeforeStart, 0u);

    // Positions and sizes are fractions of the 640 x 480 base: x 0.5 gives 320.
    const std::vector<Glyph> scaled = Parse("a\\x0.5\\\\h0.1.5\\b");
    EXPECT_EQ(scaled[0].width, 32); // 640 x 0.05
    EXPECT_EQ(scaled[0].x, 0);
    EXPECT_EQ(scaled[0].code & TextVisual::ExplicitX, 0u);
    EXPECT_EQ(scaled[1].x, 320);
    EXPECT_EQ(scaled[1].height, 288); // 480 x 0.6: a second point restarts the fraction digits at 0.1
    EXPECT_EQ(scaled[1].code & TextVisual::ExplicitX, TextVisual::ExplicitX);
}

// The buffer has room for 12 glyphs, shared by the lines in index order, so a change to one line
// can cut or move those after it.
TEST(TextVisualsTest, SetLineLaysOutAndCutsToTheBuffer) {
    NoVideoSize video;
    WorldBuilder world;
    TextObject text(world, 12);
    // Refused in turn: an index past the last line, 63, a null text, and an object without a text
    // visual.
    EXPECT_FALSE(TextVisual::SetLine(&text.object, 64, "A"));
    EXPECT_FALSE(TextVisual::SetLine(&text.object, 0, nullptr));
    EXPECT_FALSE(TextVisual::SetLine(&world.Object().Get(), 0, "A"));

    ASSERT_TRUE(TextVisual::SetLine(&text.object, 0, "AB\nC"));
    const TextVisual::Line& first = text.visual.lines[0];
    ASSERT_EQ(first.glyphs.size(), 3u);
    EXPECT_EQ(first.glyphs[1].x, 32);
    EXPECT_EQ(first.glyphs[2].x, 0);  // after the break the pen returns
    EXPECT_EQ(first.glyphs[2].y, 24); // to the next line, one glyph height down
    EXPECT_EQ(first.shownLength, 3);
    EXPECT_EQ(first.currentIndex, 0);
    // The buffer holds the same glyphs as the lines, packed without gaps.
    EXPECT_EQ(Characters(std::vector<Glyph>(text.visual.glyphs.begin(), text.visual.glyphs.begin() + 3)),
              "ABC");

    ASSERT_TRUE(TextVisual::SetLine(&text.object, 2, "0123"));
    ASSERT_TRUE(TextVisual::SetLine(&text.object, 3, "wxyz"));
    // Line 1 grows past the room: the lines after it are cut, then emptied.
    ASSERT_TRUE(TextVisual::SetLine(&text.object, 1, "abcdef"));
    EXPECT_EQ(text.visual.lines[1].glyphs.size(), 6u);
    EXPECT_EQ(Characters(text.visual.lines[2].glyphs), "012");
    EXPECT_TRUE(text.visual.lines[3].glyphs.empty());
    EXPECT_EQ(Characters(text.visual.glyphs), "ABCabcdef012");

    // A text longer than the room left is cut to it.
    ASSERT_TRUE(TextVisual::SetLine(&text.object, 2, "0123456789"));
    EXPECT_EQ(Characters(text.visual.lines[2].glyphs), "012");
    // Shrinking line 1 moves line 2 down in the buffer.
    ASSERT_TRUE(TextVisual::SetLine(&text.object, 1, "z"));
    EXPECT_EQ(Characters(text.visual.lines[2].glyphs), "012");
    EXPECT_EQ(Characters(std::vector<Glyph>(text.visual.glyphs.begin(), text.visual.glyphs.begin() + 7)),
              "ABCz012");
}

TEST(TextVisualsTest, TimedEffectsBlinkExpireAndDropBadLines) {
    NoVideoSize video;
    WorldBuilder world;
    TextObject text(world, 16);
    ASSERT_TRUE(TextVisual::SetLine(&text.object, 0, "blink"));
    TextVisual& v = text.visual;
    // The second value is the line, the last two are duration and timer. The blinking effect stays
    // in slot 0 throughout, so the loop can watch that slot while others are removed.
    v.effects[0] = {2, 0, 0, 0, 1, 0.5f, 0.0f}; // blinking every 0.5 s
    v.effects[1] = {1, 0, 0, 0, 1, 0.25f, 0.0f};
    v.effects[2] = {2, 70, 0, 0, 1, 0.5f, 0.0f};
    v.effects[3] = {2, 5, 0, 0, 1, 0.5f, 0.0f}; // an empty line: its timer stands
    v.effectCount = 4;
    std::vector<int> toggles;
    // At 60 steps a second, 0.5 s is 30 steps, so the blink flips at 30 and 60; step 61 would show
    // a flip that came late.
    for (int step = 1; step <= 61; ++step) {
        const std::uint8_t before = v.effects[0].visible;
        TextVisual::AdvanceTimedEffects(v, 1.0f / 60.0f);
        if (v.effects[0].visible != before)
            toggles.push_back(step);
    }
    EXPECT_EQ(toggles, (std::vector<int>{30, 60}));
    ASSERT_EQ(v.effectCount, 2u);
    EXPECT_EQ(v.effects[1].line, 5u);
    EXPECT_EQ(v.effects[1].timer, 0.0f);
    EXPECT_EQ(v.drawCopies.size(), 2u);
}

} // namespace
