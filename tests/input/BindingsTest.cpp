// The binding map's defaults and queries, binding construction and the display names.
#include "InputFixture.h"

#include "input/BindingNames.h"

#include "text/EngineText.h"

#include <string>

using namespace Karnwick::Testing;
using namespace Engine::Input;

namespace {

// Checks how actions and physical inputs map to each other in the default binding table, how
// device names and codes become bindings, and how bindings and actions turn into text. The fixture
// copies the defaults into the current bindings before each test, so lookups that take no map
// start from the same table. The text tests also depend on the game index and the installed menu
// text lookup, both of which the fixture puts back afterwards.
class BindingsTest : public InputTest {};

TEST_F(BindingsTest, DefaultTableHas51BindingsAndNoFixedActions) {
    const BindingMap defaults = DefaultBindings();
    // Adds up list lengths, because one action can own several bindings and the map's size would
    // count actions instead.
    std::size_t count = 0;
    for (const auto& [action, list] : defaults)
        count += list.size();
    EXPECT_EQ(count, 51u);
    EXPECT_EQ(defaults.count(11), 0u);
    // These actions must be absent from the map, not present with an empty list, for which count
    // would return 1.
    for (std::uint8_t action = 16; action <= 36; ++action)
        EXPECT_EQ(defaults.count(action), 0u);
    EXPECT_TRUE(BindingsForAction(11).empty());
    EXPECT_EQ(BindingsForAction(45).at(1), Binding{KeyboardBinding{220}});
}

TEST_F(BindingsTest, FindActionForBinding) {
    EXPECT_EQ(FindActionForBinding(KeyboardBinding{41}), std::optional<std::uint8_t>{9});
    // The direction is part of an axis binding, so the two halves of axis 0 lead to different
    // actions.
    EXPECT_EQ(FindActionForBinding(GamepadAxisBinding{0, false}), std::optional<std::uint8_t>{37});
    EXPECT_EQ(FindActionForBinding(GamepadAxisBinding{0, true}), std::optional<std::uint8_t>{38});
    EXPECT_EQ(FindActionForBinding(KeyboardBinding{12}), std::nullopt);
    // The alternative is part of the value: gamepad button 1 is not mouse button 1.
    EXPECT_EQ(FindActionForBinding(MouseButtonBinding{1}), std::optional<std::uint8_t>{2});
    EXPECT_EQ(FindActionForBinding(GamepadButtonBinding{1}), std::optional<std::uint8_t>{1});
}

TEST_F(BindingsTest, SlotsCountWithinTheirClass) {
    // Action 37 lists two keyboard-class bindings before its first gamepad one, so gamepad slot 0
    // is list index 2.
    EXPECT_EQ(NthBindingIndex(37, GamepadClass, 0), 2u);
    EXPECT_EQ(NthBindingIndex(37, KeyboardClass, 1), 1u);
    // An index is no proof that a binding exists: action 41 has no keyboard-class binding, yet 1
    // comes back, while BindingForActionSlot gives nullopt for the same slot.
    EXPECT_EQ(NthBindingIndex(41, KeyboardClass, 0), 1u);
    EXPECT_EQ(NthBindingIndex(3, 7, 1), 1u); // any flag but 1 is the keyboard class (mouse counts)
    EXPECT_EQ(NthBindingIndex(11, GamepadClass, 0), 0u);
    EXPECT_EQ(BindingForActionSlot(37, GamepadClass, 0),
              std::optional<Binding>(GamepadAxisBinding{0, false}));
    EXPECT_EQ(BindingForActionSlot(41, KeyboardClass, 0), std::nullopt);
}

TEST_F(BindingsTest, MakeBindingChecksDevicesAndRanges) {
    struct Case {
        const char* device;
        std::uint32_t input;
        const char* direction;
        // nullopt means the combination is refused. The rows probe both ends of each range: code 0
        // is refused for keyboard and mouse but valid for gamepad buttons, whose direction text is
        // ignored. Axes need an exact, lower-case direction.
        std::optional<Binding> expected;
    };
    const Case cases[] = {
        {"keyboard", 44, "", KeyboardBinding{44}},
        {"keyboard", 0, "", std::nullopt},
        {"keyboard", 511, "", KeyboardBinding{511}},
        {"keyboard", 512, "", std::nullopt},
        {"Keyboard", 44, "", std::nullopt},
        {"mouse", 32, "", MouseButtonBinding{32}},
        {"mouse", 33, "", std::nullopt},
        {"mouse", 0, "", std::nullopt},
        {"gamepad_button", 0, "", GamepadButtonBinding{0}},
        {"gamepad_button", 26, "", std::nullopt},
        {"gamepad_button", 3, "negative", GamepadButtonBinding{3}},
        {"gamepad_axis", 5, "positive", GamepadAxisBinding{5, true}},
        {"gamepad_axis", 0, "negative", GamepadAxisBinding{0, false}},
        {"gamepad_axis", 6, "positive", std::nullopt},
        {"gamepad_axis", 1, "", std::nullopt},
        {"gamepad_axis", 1, "Positive", std::nullopt},
        {"joystick", 1, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " " << c.input << " " << c.direction);
        EXPECT_EQ(MakeBinding(c.device, c.input, c.direction), c.expected);
    }
}

// Echoes its arguments, so an expected string shows which section and key were looked up.
std::string FakeMenuText(std::string_view section, std::string_view key) {
    return std::string(section) + "/" + std::string(key);
}

TEST_F(BindingsTest, DisplayNames) {
    Services::SetMenuTextLookup(FakeMenuText);
    struct Case {
        int game;
        Binding binding;
        const char* plain;
    };
    // Mouse buttons 2 and 3 do not follow the plain "code minus one" rule: 3 maps to key 1 and 2
    // to key 2, while 5 maps to 4. In game 2, button 5 has no long text and falls back to its
    // plain name.
    const Case cases[] = {
        {1, KeyboardBinding{44}, "Space"},
        {1, KeyboardBinding{0}, "P_ControlsMenu/Keyboard"},
        {1, MouseButtonBinding{1}, "Keys/IOD_1_0"},
        {1, MouseButtonBinding{3}, "Keys/IOD_1_1"},
        {1, MouseButtonBinding{2}, "Keys/IOD_1_2"},
        {1, MouseButtonBinding{5}, "Keys/IOD_1_4"},
        {0, GamepadButtonBinding{11}, "Keys/IOD_2_48"},
        {2, GamepadButtonBinding{14}, "Keys/IOD_2_51"},
        {1, GamepadButtonBinding{0}, "a"},
        {1, GamepadButtonBinding{6}, "start"},
        {1, GamepadButtonBinding{25}, "misc6"},
        {1, GamepadButtonBinding{26}, "!MISSING!"},
        {1, GamepadAxisBinding{6, true}, "!MISSING! +"},
        {2, GamepadButtonBinding{0}, "KeysLong/IOD_2_62"},
        {2, GamepadButtonBinding{4}, "KeysLong/IOD_2_57"},
        {2, GamepadButtonBinding{10}, "KeysLong/IOD_2_61"},
        {2, GamepadButtonBinding{5}, "guide"},
        {1, GamepadAxisBinding{0, true}, "leftx +"},
        {1, GamepadAxisBinding{5, false}, "righttrigger -"},
        {2, GamepadAxisBinding{0, false}, "KeysLong/IOD_2_70"},
        {2, GamepadAxisBinding{3, true}, "KeysLong/IOD_2_73"},
        {2, GamepadAxisBinding{4, true}, "KeysLong/IOD_2_66"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        // Set for each row because the same code is named differently per game: button 0 is "a" in
        // game 1 but a KeysLong text in game 2.
        Engine::Core::App().gameIndex = c.game;
        EXPECT_EQ(BindingDisplayName(c.binding, true), c.plain);
    }
}

TEST_F(BindingsTest, BracketedNamesAreCutTo15Bytes) {
    Services::SetMenuTextLookup([](std::string_view, std::string_view key) {
        return key == "IOD_1_0" ? std::string("ABCDEFGHIJKLMNOPQRST") : std::string("ABCDEFGHIJKLM");
    });
    // The limit includes the brackets: 1 + 11 letters + 2 dots + 1 = 15. The 13-letter name below
    // fits exactly and stays whole.
    EXPECT_EQ(BindingDisplayName(MouseButtonBinding{1}, false), "[ABCDEFGHIJK..]");
    EXPECT_EQ(BindingDisplayName(MouseButtonBinding{2}, false), "[ABCDEFGHIJKLM]");
    EXPECT_EQ(BindingDisplayName(KeyboardBinding{44}, false), "[Space]");
    EXPECT_EQ(BindingDisplayName(KeyboardBinding{44}, true), "Space");
}

TEST_F(BindingsTest, ActionLabels) {
    Services::SetMenuTextLookup(FakeMenuText);
    Engine::Core::App().gameIndex = 0;
    EXPECT_EQ(ActionLabel(8), "Select");
    EXPECT_EQ(ActionLabel(13), "Menu Right");
    EXPECT_EQ(ActionLabel(7), "Actions/Action_7");
    Engine::Text::InstallEngineTextTranslations({{"Controls.Start", "Démarrer"}});
    EXPECT_EQ(ActionLabel(9), "Démarrer");
    // The fixture does not reset translations, so they are emptied here to keep them out of later
    // tests.
    Engine::Text::InstallEngineTextTranslations({});
    Engine::Core::App().gameIndex = 1;
    EXPECT_EQ(ActionLabel(8), "Actions/Action_8");
    Services::SetMenuTextLookup({});
    EXPECT_EQ(ActionLabel(45), "!MISSING!");
}

} // namespace
