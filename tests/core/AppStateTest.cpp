/*
 * Checks the two title lookups against a table of game indices and campaigns. The current game is
 * shared state in App(), so the test sets it before each case and puts the saved value back at the
 * end.
 */
#include "core/AppState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// GameTitle names the alternative campaigns and otherwise the current game; TitleOfGame names a game
// by index.
TEST(AppState, GameTitles) {
    struct Case {
        int game;
        int campaign;
        const char* gameTitle;
        const char* titleOfGame;
    } const cases[] = {
        {0, 0, "The Hollowmere", "The Hollowmere"},
        {1, 0, "Vorthane", "Vorthane"},
        {2, 0, "The Caldreth", "The Caldreth"},
        {3, 0, "Unknown", "Unknown"},
        {-1, 0, "Unknown", "Unknown"},
        {0, 1, "Maelith", "The Hollowmere"},
        {2, 1, "Maelith", "The Caldreth"},
        {1, 2, "Duskvane", "Vorthane"},
        {2, 2, "Duskvane", "The Caldreth"},
        {2, 3, "The Caldreth", "The Caldreth"},
        {1, -1, "Vorthane", "Vorthane"},
    };
    const int saved = Engine::Core::App().gameIndex;
    // Game 2 with campaign 1 separates the two lookups: GameTitle follows the campaign to
    // "Maelith", while TitleOfGame stays with "The Caldreth".
    for (const Case& c : cases) {
        Engine::Core::App().gameIndex = c.game;
        EXPECT_EQ(Engine::Core::CurrentGame(), c.game);
        // Wrapped in std::string so that the characters are compared and not the pointers.
        EXPECT_EQ(std::string(Engine::Core::GameTitle(c.campaign)), c.gameTitle)
            << "game " << c.game << " campaign " << c.campaign;
        EXPECT_EQ(std::string(Engine::Core::TitleOfGame(c.game)), c.titleOfGame) << "game " << c.game;
    }
    Engine::Core::App().gameIndex = saved;
}

} // namespace
