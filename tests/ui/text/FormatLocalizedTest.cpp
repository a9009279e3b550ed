// Placeholders of localized texts in each game, and the line breaks of every game.
#include "support/GameConfigScope.h"
#include "ui/text/FormatLocalized.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs a table of texts through FormatLocalized, each under its own game index: game 0 replaces
// {0} to {2} by number, games 1 and 2 replace each %s in turn, and all turn | into a line feed.
// Placeholders without an argument stay as written.
TEST(FormatLocalizedTest, PlaceholdersByGame) {
    struct Case {
        const char* name;
        int game;
        std::string text;
        std::vector<std::string> arguments;
        std::string expected;
    };
    // Arguments are not searched for placeholders, but their bars do become line breaks: "%s|x"
    // with "p|q" gives "p|q|x" and then three lines.
    const Case cases[] = {
        {"numbered, in range", 0, "{1} of {0}", {"A", "B"}, "B of A"},
        {"numbered beyond the arguments", 0, "{2}/{0}", {"A", "B"}, "{2}/A"},
        {"not a digit", 0, "{x}{0}", {"A"}, "{x}A"},
        {"digit 3 is no placeholder", 0, "{3}", {"a", "b", "c", "d"}, "{3}"},
        {"cut off at the end", 0, "x{0", {"A"}, "x{0"},
        {"an argument with a brace is copied", 0, "{0}}", {"{1"}, "{1}"},
        {"no placeholders in the first game", 0, "%s", {"A"}, "%s"},
        {"in turn", 1, "%s and %s", {"A", "B", "C"}, "A and B"},
        {"an argument holding %s is not replaced again", 2, "%s, %s!", {"%s", "B"}, "%s, B!"},
        {"fewer arguments than %s", 1, "%s %s", {"A"}, "A %s"},
        {"braces mean nothing in the other games", 2, "{0}", {"A"}, "{0}"},
        {"line breaks", 0, "a|b||c", {}, "a\nb\n\nc"},
        {"line breaks after the arguments", 1, "%s|x", {"p|q"}, "p\nq\nx"},
    };
    for (const Case& c : cases) {
        // One scope per case, because the game index set next is shared state.
        const Karnwick::Testing::GameConfigScope scope;
        Engine::Core::App().gameIndex = c.game;
        EXPECT_EQ(Engine::Text::FormatLocalized(c.text, c.arguments), c.expected) << c.name;
    }
}

} // namespace
