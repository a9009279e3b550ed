// The scripts' movie requests: by file name, and by kind and number with the first viewing of the later
// games' numbered movies remembered in the movie-seen flags.
#include "ai/natives/frontend/FrontendNativeRows.h"

#include "ai/natives/Adapter.h"
#include "ai/natives/gamestate/GameValues.h"
#include "core/AppState.h"
#include "movies/MovieCaptions.h"
#include "movies/MovieRequest.h"
#include "multiplayer/RaceUiCalls.h"
#include "ui/ScreenText.h"

#include <array>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

using MovieTable = std::array<std::uint16_t, MovieSeenFlagCount>;
constexpr MovieTable SecondGameMovies{0,   1,   2,   3,   4,    5,    100,  101,  102,  400,  550, 650,
                                      651, 652, 653, 654, 1150, 1250, 2350, 4000, 4001, 7100, 7101};
constexpr MovieTable ThirdGameMovies{0,   1,   2,   3,   60,   70,   10,   101, 20,   30, 550, 650,
                                     651, 652, 653, 654, 1150, 1250, 2350, 40,  4001, 50, 7101};

// A race's countdown movie is not played: the race shows its own start.
constexpr const char* RaceStartMovie = "GO_Gen.bik";

std::int32_t PlayMovie(Text file, std::int32_t flagA, std::int32_t flagB) {
    const char* name = file.text ? file.text : "";
    if (Core::CurrentGame() == 2 && Multiplayer::RaceTrackerActive() &&
        std::strcmp(name, RaceStartMovie) == 0) {
        Engine::Text::ScreenText::Clear();
        Movies::StopCaptions();
        return 1;
    }
    return Movies::RequestMovie(name, flagA != 0, flagB != 0, true, -1);
}

// Only the first request of a numbered movie of the table passes flag 0.
std::int32_t PlayMovieById(std::int32_t kind, std::int32_t index, std::int32_t flag, std::int32_t extra) {
    const int game = Core::CurrentGame();
    if (game != 0 && kind == 1 && flag != 0) {
        const MovieTable& table = game == 1 ? SecondGameMovies : ThirdGameMovies;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i] != index)
                continue;
            bool& seen = MovieSeenFlags()[i];
            if (!seen)
                flag = 0;
            seen = true;
            break;
        }
    }
    return Movies::RequestMovieById(kind, index, flag != 0, extra != 0);
}

constexpr NativeRow MovieRowTable[] = {
    Row<PlayMovie>(16200),
    Row<PlayMovieById>(16201),
};

} // namespace

NativeRows MovieRows() {
    return MovieRowTable;
}

} // namespace Engine::AI::Natives
