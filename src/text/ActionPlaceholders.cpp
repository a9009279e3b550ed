/*
 * Replaces action placeholders with what the active input device has bound: the name of the key or
 * button, or a single placeholder byte when the binding has a gamepad icon. Placeholders come in
 * two forms, single bytes that differ between the games and backslash markup, and both find their
 * binding through ActiveBinding and choose between icon and name through HasIcon. Icons are
 * numbered by rows, one block per controller family, and a row is found by walking the icon names.
 * The lookup from binding to row and the one from row to name must skip the same names, or they
 * disagree.
 */
#include "text/ActionPlaceholders.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "core/platform/Gamepad.h"
#include "input/ActionQueries.h"
#include "input/Actions.h"
#include "input/BindingNames.h"

#include <array>
#include <utility>

namespace Engine::Text {
namespace {

constexpr std::array<std::pair<unsigned char, std::uint8_t>, 8> FirstGamePlaceholders = {
    {{0x11, 0}, {0x12, 1}, {0x13, 2}, {0x14, 3}, {0x15, 4}, {0x16, 5}, {0x17, 6}, {0x18, 7}}};
// Action 8 has a placeholder only in this table.
constexpr std::array<std::pair<unsigned char, std::uint8_t>, 9> LaterGamePlaceholders = {
    {{0xB9, 0}, {0xBA, 1}, {0xBB, 2}, {0xBC, 3}, {0xB6, 4}, {0xB5, 5}, {0xBD, 6}, {0xBE, 7}, {0xB3, 8}}};

// The markup's button letters in the order of their placeholder bytes 0x11 .. 0x18 and actions 0 .. 7.
constexpr std::string_view ButtonLetters = "ABCDlrLR";
// The letters accepted inside brackets: those of ButtonLetters and 'M' for the movement keys.
constexpr std::string_view BracketedLetters = "ABCDMlrLR";

// A movement action with the one keyboard key that MarkupBindingText expects to find bound to it.
struct MovementKey {
    std::uint8_t action;
    std::uint32_t scancode;
};
// The key names are joined in this order.
constexpr std::array<MovementKey, 4> MovementKeys = {{{39, 26}, {37, 4}, {40, 22}, {38, 7}}};

// The position in this list is the row offset within a family, so inserting or reordering a name
// moves the icons behind it.
constexpr std::array<std::string_view, 30> IconNames = {
    "+leftx",     "+lefty",       "+rightx",   "+righty",     "-leftx",
    "-lefty",     "-rightx",      "-righty",   "a",           "b",
    "back",       "dpdown",       "dpleft",    "dpright",     "dpup",
    "guide",      "leftshoulder", "leftstick", "lefttrigger", "misc1",
    "paddle1",    "paddle2",      "paddle3",   "paddle4",     "rightshoulder",
    "rightstick", "righttrigger", "start",     "x",           "y"};

constexpr int PlayStationFamily = 0;
constexpr int XboxFamily = 1;
constexpr int NintendoFamily = 2;
// The first row of each family, in row order: nintendo_switch, playstation (without "guide"), xbox.
constexpr int NintendoRows = 0;
constexpr int PlayStationRows = 30;
// The PlayStation block has 29 rows because it lacks one of the 30 names: 30 + 29 = 59.
constexpr int XboxRows = 59;
constexpr int AtlasWidth = 1024;
constexpr int AtlasHeight = 512;
constexpr float IconDesignSize = 40.0f;
constexpr std::uint32_t LeftTriggerAxis = 4;
constexpr std::uint32_t RightTriggerAxis = 5;

int ActiveClass() {
    return Input::ActiveDevice() == Input::GamepadDevice ? Input::GamepadClass : Input::KeyboardClass;
}

std::optional<Input::Binding> ActiveBinding(std::uint8_t action) {
    return Input::BindingForActionSlot(action, ActiveClass(), 0);
}

// The name a gamepad binding is matched by in the icon table: an axis's name carries its direction's sign
// ('+' or '-') in front, except a trigger's (only its positive direction has a name). Empty for no name.
struct IconName {
    char sign = 0; // 0: none
    std::string_view name;

    bool Matches(std::string_view candidate) const {
        if (sign == 0)
            return candidate == name;
        // With a sign the candidate must be exactly one character longer: sign '+' and name
        // "leftx" match "+leftx" but not "-leftx" or "leftx".
        return candidate.size() == name.size() + 1 && candidate.front() == sign &&
               candidate.substr(1) == name;
    }
};

IconName IconNameOf(const Input::Binding& binding) {
    if (const auto* button = std::get_if<Input::GamepadButtonBinding>(&binding)) {
        const char* name = Platform::GamepadButtonName(static_cast<int>(button->button));
        // A null name becomes an empty one, since a string view must not be built from null.
        return {0, name ? name : ""};
    }
    // A binding that is neither button nor axis, such as a key, ends with an empty name and so
    // without an icon.
    const auto* axis = std::get_if<Input::GamepadAxisBinding>(&binding);
    if (!axis)
        return {};
    const char* name = Platform::GamepadAxisName(static_cast<int>(axis->axis));
    if (!name || !*name)
        return {};
    // Triggers stand in the icon list without a sign. The negative direction gets an empty name,
    // which no lookup accepts.
    if (axis->axis == LeftTriggerAxis || axis->axis == RightTriggerAxis)
        return axis->positive ? IconName{0, name} : IconName{};
    return {axis->positive ? '+' : '-', name};
}

GamepadIcon IconOfRow(int row) {
    const int x = 2 + 68 * (row % 13);
    const int y = 2 + 68 * (row / 13);
    return {IconDesignSize,
            IconDesignSize,
            static_cast<float>(x) / AtlasWidth,
            static_cast<float>(y) / AtlasHeight,
            static_cast<float>(x + 64) / AtlasWidth,
            static_cast<float>(y + 64) / AtlasHeight,
            true};
}

bool HasIcon(const Input::Binding& binding) {
    return GamepadIconForBinding(binding).found;
}

std::string SlotText(ScriptTextSlot slots, int slot) {
    // A missing callback, a slot outside 0 to 7 and a null text all give an empty string, so
    // callers need no checks of their own.
    if (!slots || slot < 0 || slot > 7)
        return {};
    const char* text = slots(slot);
    return text ? text : "";
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::uint8_t> ActionForGlyphCode(unsigned char code) {
    // Each game's placeholders by byte (0xFF: none), so that the check of every drawn character is one read.
    static constexpr auto ByByte = [](const auto& placeholders) {
        std::array<std::uint8_t, 256> table{};
        // Zero cannot mean "none" because it is a valid action; 0xFF lies above every action in
        // the tables.
        table.fill(0xFF);
        for (const auto& [byte, action] : placeholders)
            table[byte] = action;
        return table;
    };
    static constexpr std::array<std::uint8_t, 256> FirstGame = ByByte(FirstGamePlaceholders);
    static constexpr std::array<std::uint8_t, 256> LaterGames = ByByte(LaterGamePlaceholders);
    const std::uint8_t action = (Core::CurrentGame() == 0 ? FirstGame : LaterGames)[code];
    if (action == 0xFF)
        return std::nullopt;
    return action;
}

GamepadIcon GamepadIconForBinding(const Input::Binding& binding) {
    const IconName name = IconNameOf(binding);
    if (name.name.empty())
        return {};
    const int family = Config::CurrentSettings().input.controllerIconsType;
    // Any family value other than the first two uses the Nintendo rows.
    int row = family == PlayStationFamily ? PlayStationRows : family == XboxFamily ? XboxRows : NintendoRows;
    for (const std::string_view candidate : IconNames) {
        // Skipped without counting a row, because this family's block has no such icon.
        // "leftshoulder" is entry 16 of the list, so it is row 75 for Xbox (59 + 16) but row 45
        // for PlayStation (30 + 15).
        if (family == PlayStationFamily && candidate == "guide")
            continue;
        if (name.Matches(candidate))
            return IconOfRow(row);
        ++row;
    }
    return {};
}

std::string_view GamepadIconRowName(int row) {
    if (row < 0 || row >= GamepadIconRows)
        return {};
    if (row >= XboxRows)
        return IconNames[static_cast<std::size_t>(row - XboxRows)];
    if (row < PlayStationRows)
        return IconNames[static_cast<std::size_t>(row - NintendoRows)];
    // The reverse of the walk in GamepadIconForBinding: for row 45 the index starts at 15, "guide"
    // is passed over without lowering it, and the result is "leftshoulder".
    int index = row - PlayStationRows;
    for (const std::string_view candidate : IconNames) {
        if (candidate == "guide")
            continue;
        if (index-- == 0)
            return candidate;
    }
    return {};
}

int GamepadIconRowFamily(int row) {
    // The highest block is tested first, so each test needs only its lower bound. The row itself
    // is not range-checked.
    return row >= XboxRows ? XboxFamily : row >= PlayStationRows ? PlayStationFamily : NintendoFamily;
}

GamepadIcon GamepadIconOfRow(int row) {
    if (row < 0 || row >= GamepadIconRows)
        return {};
    return IconOfRow(row);
}

std::string ActionBindingLabel(unsigned char code) {
    const std::optional<std::uint8_t> action = ActionForGlyphCode(code);
    const std::optional<Input::Binding> binding = action ? ActiveBinding(*action) : std::nullopt;
    // An unbound action, or a code that is no placeholder, gives one space and not an empty label.
    if (!binding)
        return " ";
    if (HasIcon(*binding))
        return std::string(1, static_cast<char>(code));
    return Input::BindingDisplayName(*binding, false);
}

std::string ExpandActionPlaceholders(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool previousWasPlaceholder = false;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        const bool placeholder = ActionForGlyphCode(code).has_value();
        if (placeholder) {
            // Two placeholders in a row get a space between them, or their key names would run
            // together as one word. Ordinary characters between them, spaces included, make this
            // unnecessary.
            if (previousWasPlaceholder)
                out += ' ';
            out += ActionBindingLabel(code);
        } else {
            out += c;
        }
        previousWasPlaceholder = placeholder;
    }
    return out;
}

std::string MarkupBindingText(char letter, std::string_view fallback) {
    if (letter == 'M') {
        std::string names;
        for (const MovementKey& key : MovementKeys) {
            // Movement is checked against the fixed keys and not the active device. Each key must
            // be among the first three bindings of its action; if one is not, the names gathered
            // so far are dropped and the bracketed fallback takes the place of the whole list.
            const Input::BindingList& list = Input::BindingsForAction(key.action);
            const Input::Binding expected = Input::KeyboardBinding{key.scancode};
            bool found = false;
            for (std::size_t i = 0; i < list.size() && i < 3 && !found; ++i)
                found = list[i] == expected;
            if (!found)
                return fallback.empty() ? std::string() : "[" + std::string(fallback) + "]";
            if (!names.empty())
                names += ", ";
            names += Input::BindingDisplayName(expected, true);
        }
        return "[" + names + "]";
    }
    // The position of the letter is both the action and the offset of its byte: 'l' is 4, so it
    // asks for action 4 and its icon byte is 0x15. Upper and lower case differ: 'L' is 6 and gives
    // 0x17.
    const std::size_t index = ButtonLetters.find(letter);
    if (index == std::string_view::npos)
        return {};
    const std::optional<Input::Binding> binding = ActiveBinding(static_cast<std::uint8_t>(index));
    if (!binding)
        return {};
    if (HasIcon(*binding))
        return std::string(1, static_cast<char>(0x11 + index));
    return Input::BindingDisplayName(*binding, Input::IsGamepadClass(*binding));
}

std::optional<MarkupTag> ParseMarkupTag(std::string_view text, ScriptTextSlot slots) {
    // Reading past the end gives a NUL, which matches none of the expected characters, so the
    // checks below can look ahead without testing the length.
    const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const bool bracketed = at(0) == '[';
    const std::size_t b = bracketed ? 1 : 0;
    if (at(b) != '\\')
        return std::nullopt;
    // The digit must be there but its value is not used. "\p1\A" takes 5 characters and "[\p1\A]"
    // takes 7. Without brackets an unknown letter is still a tag, with an empty replacement;
    // within brackets it is not a tag at all.
    if (at(b + 1) == 'p' && IsDigit(at(b + 2)) && at(b + 3) == '\\' && at(b + 4) != '\0') {
        const char letter = at(b + 4);
        if (bracketed && (BracketedLetters.find(letter) == std::string_view::npos || at(b + 5) != ']'))
            return std::nullopt;
        return MarkupTag{bracketed ? 7u : 5u, MarkupBindingText(letter, SlotText(slots, 2))};
    }
    if (at(b + 1) == 'd' && IsDigit(at(b + 2))) {
        const int slot = at(b + 2) - '0';
        // The character after the digit belongs to the tag when there is one; at the end of the
        // text only 3 characters are taken, so the count stays within the text.
        std::size_t consumed = text.size() > 3 ? 4 : 3;
        if (bracketed) {
            // The bracketed form is exactly "[\d1\]", 6 characters, and accepts slots 0 to 3 only.
            if (slot > 3 || at(b + 3) != '\\' || at(b + 4) != ']')
                return std::nullopt;
            consumed = 6;
        }
        // Slot 2 stands for the movement keys, and its own text is merely the fallback.
        // MarkupBindingText adds the brackets itself, so both forms return before the bracket step
        // below.
        if (slot == 2)
            return MarkupTag{consumed, MarkupBindingText('M', SlotText(slots, 2))};
        std::string replacement = SlotText(slots, slot);
        // An empty text stays empty, so no bare pair of brackets is left.
        if (bracketed && !replacement.empty())
            replacement = "[" + replacement + "]";
        return MarkupTag{consumed, std::move(replacement)};
    }
    // No tag at all, unlike a tag with an empty replacement, which still reports characters to
    // consume.
    return std::nullopt;
}

} // namespace Engine::Text
