/*
 * Checks how texts show the control bound to an action. One route replaces single placeholder
 * bytes and is also followed into the glyphs of world texts; the other parses backslash markup
 * tags; gamepad bindings may become icons looked up in an atlas. The results depend on global
 * state, namely the game index, the current bindings, the last device and the icon family, which
 * the tests change on top of the fixture's reset.
 */
#include "text/ActionPlaceholders.h"

#include "HeapCount.h"
#include "input/InputFixture.h"
#include "support/GameConfigScope.h"
#include "world/view/TextVisuals.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Engine::Text;
using Engine::Input::GamepadAxisBinding;
using Engine::Input::GamepadButtonBinding;

constexpr std::uint32_t GuideButton = 5; // SDL3's numbering
constexpr std::uint32_t SouthButton = 0; // "a"
constexpr std::uint32_t LeftTrigger = 4;

// The input in its default state for a game, put back afterwards.
class ActionPlaceholdersTest : public ::testing::Test {
protected:
    void SetUp() override { Karnwick::Testing::ResetInputForTest(1); }
    void TearDown() override { Karnwick::Testing::ResetInputForTest(); }
    Karnwick::Testing::GameConfigScope gameConfig;

    static void UseGamepad() { Engine::Input::GlobalDeviceState().lastDevice = Engine::Input::GamepadDevice; }
    static void IconFamily(int family) {
        Engine::Config::CurrentSettings().input.controllerIconsType = family;
    }
};

// Slots 2 and 4 are empty: MarkupTags expects an empty slot 2 to give the movement keys and an
// empty slot 4 to give nothing. Valid slots are 0 to 7.
const char* Slots(int slot) {
    static const char* const texts[8] = {"zero", "one", "", "three", "", "", "", "seven"};
    return texts[slot];
}

TEST_F(ActionPlaceholdersTest, PlaceholderBytesByGame) {
    EXPECT_EQ(ActionForGlyphCode(0xB9), 0);
    EXPECT_EQ(ActionForGlyphCode(0xB3), 8);
    for (const unsigned char none : {0xB4, 0xB7, 0xB8, 0x11})
        EXPECT_FALSE(ActionForGlyphCode(none)) << int{none};
    // The placeholder bytes differ by game: 0xB9 is one before this switch and none after it.
    Engine::Core::App().gameIndex = 0;
    EXPECT_EQ(ActionForGlyphCode(0x18), 7);
    EXPECT_FALSE(ActionForGlyphCode(0xB9));
}

TEST_F(ActionPlaceholdersTest, LabelsShowNamesIconsOrSpaces) {
    EXPECT_EQ(ExpandActionPlaceholders("Press \xB9!"), "Press [Space]!");
    Engine::Input::CurrentBindings().erase(0);
    Engine::Input::CurrentBindings().erase(1);
    // An action without a binding shows as one space, and neighbouring labels get one between
    // them: 1 + 1 + 1 = 3 spaces.
    EXPECT_EQ(ExpandActionPlaceholders("\xB9\xBA"), "   ") << "label, separating space, label";

    // Placeholder bytes count up from 0xB9 for action 0, so actions 2 and 3 belong to 0xBB and
    // 0xBC.
    Engine::Input::CurrentBindings()[2] = {GamepadButtonBinding{SouthButton}};
    Engine::Input::CurrentBindings()[3] = {GamepadAxisBinding{LeftTrigger, false}};
    UseGamepad();
    EXPECT_EQ(ActionBindingLabel(0xBB), "\xBB") << "the icon's byte";
    EXPECT_NE(ActionBindingLabel(0xBC), "\xBC") << "a negative trigger has no icon";
    EXPECT_EQ(ActionBindingLabel(0xBC).front(), '[');
}

TEST_F(ActionPlaceholdersTest, IconRowsByFamily) {
    IconFamily(1);
    const GamepadIcon a = GamepadIconForBinding(GamepadButtonBinding{SouthButton});
    ASSERT_TRUE(a.found);
    EXPECT_EQ(a.width, 40.0f);
    EXPECT_FLOAT_EQ(a.left, (2 + 68 * 2) / 1024.0f) << "row 67";
    EXPECT_FLOAT_EQ(a.bottom, (2 + 68 * 5 + 64) / 512.0f);
    EXPECT_TRUE(GamepadIconForBinding(GamepadButtonBinding{GuideButton}).found);
    EXPECT_TRUE(GamepadIconForBinding(GamepadAxisBinding{LeftTrigger, true}).found);
    EXPECT_TRUE(GamepadIconForBinding(GamepadAxisBinding{0, false}).found) << "-leftx";
    EXPECT_FALSE(GamepadIconForBinding(Engine::Input::KeyboardBinding{44}).found);

    IconFamily(0);
    EXPECT_FALSE(GamepadIconForBinding(GamepadButtonBinding{GuideButton}).found) << "no PlayStation guide";
    // The same button sits 8 rows into both families: 59 + 8 = 67 above, 30 + 8 = 38 here.
    EXPECT_FLOAT_EQ(GamepadIconForBinding(GamepadButtonBinding{SouthButton}).left, (2 + 68 * 12) / 1024.0f)
        << "row 38";
}

// Axes by direction and buttons by name find their rows in each family (rows are laid 13 to a line of
// 68-pixel cells from (2, 2) in the 1024 x 512 atlas), and finding them allocates nothing: text layout
// asks for every character it places.
TEST_F(ActionPlaceholdersTest, IconRowsOfAxesAndButtonsWithoutAllocating) {
    using Engine::Input::Binding;
    // Rows count from the family's first row: 0 for family 2, 30 for family 0, 59 for family 1.
    const struct {
        int family;
        Binding binding;
        int row; // -1: no icon
    } cases[] = {
        {1, GamepadAxisBinding{1, true}, 59 + 1},  // "+lefty"
        {1, GamepadAxisBinding{2, false}, 59 + 6}, // "-rightx"
        {1, GamepadAxisBinding{5, true}, 59 + 26}, // "righttrigger"
        {1, GamepadAxisBinding{5, false}, -1},     // a trigger has no negative icon
        {1, GamepadButtonBinding{14}, 59 + 13},    // "dpright"
        {1, GamepadButtonBinding{20}, -1},         // "touchpad" has no row
        {0, GamepadAxisBinding{3, false}, 30 + 7}, // "-righty", before the missing "guide"
        {0, GamepadButtonBinding{3}, 30 + 28},     // "y", after it
        {2, GamepadAxisBinding{0, true}, 0},       // "+leftx"
        {2, GamepadButtonBinding{1}, 9},           // "b"
        {2, Engine::Input::KeyboardBinding{44}, -1},
    };
    // Results are kept in a plain array and checked after the lookups, because the test macros may
    // allocate themselves.
    GamepadIcon icons[std::size(cases)];
    const std::optional<std::uint64_t> before = Karnwick::Testing::HeapAllocations();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        IconFamily(cases[i].family);
        icons[i] = GamepadIconForBinding(cases[i].binding);
    }
    if (before)
        EXPECT_EQ(*Karnwick::Testing::HeapAllocations(), *before);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const int row = cases[i].row;
        ASSERT_EQ(icons[i].found, row >= 0);
        if (row < 0)
            continue;
        EXPECT_FLOAT_EQ(icons[i].left, (2 + 68 * (row % 13)) / 1024.0f);
        EXPECT_FLOAT_EQ(icons[i].top, (2 + 68 * (row / 13)) / 512.0f);
    }
}

TEST_F(ActionPlaceholdersTest, MarkupTags) {
    Engine::Core::App().gameIndex = 0;
    struct Case {
        const char* text;
        bool tag;
        std::size_t consumed;
        std::string replacement;
    };
    // The consumed number counts the characters taken from the start of the text, brackets
    // included: [\d1\] is 6. A tag in brackets with nothing to show is not a tag, while the bare
    // one is taken and replaced by nothing. A character after the digit belongs to the tag, so
    // \d3x takes 4, but \d2 at the end of the text takes 3.
    const std::vector<Case> cases = {
        {"[\\p1\\Q]", false, 0, ""},
        {"\\p1\\Q", true, 5, ""},
        {"[\\d4\\]", false, 0, ""},
        {"\\d4", true, 3, ""},
        {"\\d3x", true, 4, "three"},
        {"[\\d1\\]", true, 6, "[one]"},
        {"[\\d4\\", false, 0, ""},
        {"\\d2", true, 3, "[W, A, S, D]"},
        {"[\\p1\\A]", true, 7, "[Space]"},
        {"\\p1\\", false, 0, ""},
        {"\\q", false, 0, ""},
    };
    for (const Case& c : cases) {
        const std::optional<MarkupTag> tag = ParseMarkupTag(c.text, Slots);
        ASSERT_EQ(tag.has_value(), c.tag) << c.text;
        if (tag) {
            EXPECT_EQ(tag->consumed, c.consumed) << c.text;
            EXPECT_EQ(tag->replacement, c.replacement) << c.text;
        }
    }
    // With a movement key changed the text falls back to the name passed in, in brackets; an empty
    // name gives no brackets either.
    Engine::Input::CurrentBindings()[39] = {Engine::Input::KeyboardBinding{82}};
    EXPECT_EQ(MarkupBindingText('M', "walk"), "[walk]") << "W no longer moves forward";
    EXPECT_EQ(MarkupBindingText('M', ""), "");
}

TEST_F(ActionPlaceholdersTest, WorldTextsShowTheBinding) {
    const char* text = "Jump \xB9";
    // The count must be that of the expanded text, 12 glyphs for 6 characters, or the label would
    // not fit.
    std::vector<Engine::World::TextVisual::Glyph> glyphs(Engine::World::TextVisual::CountGlyphs(text));
    static const Engine::World::TextVisual visual;
    Engine::World::TextVisual::ParseText(visual, glyphs.data(), text, glyphs.size(), 0.05f, 0.05f);
    std::string shown;
    for (const auto& glyph : glyphs)
        shown += static_cast<char>(glyph.code & 0xFF);
    EXPECT_EQ(shown, "Jump [Space]");
}

} // namespace
