// The scripts' map screen: open and close (each at most once per half second of game time; a script
// opens it over the in-game menu only at the menu's request), the markers of the places the map movies
// show, and whether it is open. What opening and closing do above the ground's record runs here too.
#include "ai/natives/frontend/FrontendNativeRows.h"

#include "ai/natives/Adapter.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/NavMap.h"
#include "menus/Menus.h"
#include "movies/Movies.h"
#include "ui/ScreenText.h"
#include "world/rewind/Rewind.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace Engine::AI::Natives {
namespace {

// The map movie of each marker index 1..13.
constexpr std::array<std::int32_t, 14> MarkerMovies{0, 1, 2, 3, 11, 4, 5, 12, 13, 14, 15, 16, 17, 18};
constexpr float CaptionFadeSeconds = 0.5f;

float GameSeconds() {
    return Core::Clock::Data().gameSeconds;
}

// The open and close sound on slot 1.
void PlayToggleSound() {
    if (!Audio::Session::IsReady() || !Audio::Session::HasScheduler())
        return;
    Audio::Session::PlayOnSlot(1, Core::CurrentGame() == 2 ? 0x190009 : 0x190001, -1, nullptr);
}

void OpenMapScreen() {
    Core::MapScreenRecord().Open(GameSeconds(), Menu::Controller().inGameMenuOpen);
}

void CloseMapScreen() {
    Core::MapScreenRecord().Close(GameSeconds());
}

// The marker's movie number is the one its movie name "navmap%02d.bik" carries.
void AddMapMarker(std::int32_t index, std::int32_t highlight) {
    if (index < 1 || index >= static_cast<std::int32_t>(MarkerMovies.size()))
        return;
    char name[32];
    std::snprintf(name, sizeof name, "navmap%02d.bik", MarkerMovies[static_cast<std::size_t>(index)]);
    const std::int32_t movie = std::atoi(name + 6);
    if (movie > 0)
        Core::MapScreenRecord().AddMarker(movie, highlight == 1);
}

std::int32_t IsMapScreenOpen() {
    return Core::MapScreenRecord().open ? 1 : 0;
}

constexpr NativeRow MapScreenTable[] = {
    Row<OpenMapScreen>(19000),
    Row<CloseMapScreen>(19001),
    Row<IsMapScreenOpen>(19002),
    Row<AddMapMarker>(19004),
};

} // namespace

void MapScreenOpened(bool fromMenu) {
    PlayToggleSound();
    // The map screen owns the game sounds: its movies neither suspend nor resume them.
    Movies::Request().keepGameSounds = true;
    if (!fromMenu)
        World::Rewind::Suspend();
    Engine::Text::ScreenTextGroup::ResetGroups();
    Engine::Text::ScreenTextGroupParams fadeIn;
    fadeIn.duration = CaptionFadeSeconds;
    Engine::Text::ScreenTextGroup::Start(Engine::Text::ScreenTextGroups()[Engine::Text::MapCaptionGroup],
                                         fadeIn);
}

void MapScreenClosed(bool fromMenu) {
    PlayToggleSound();
    if (!fromMenu)
        World::Rewind::ResumeClock();
    Movies::Request().keepGameSounds = false;
    if (Movies::IsActive())
        Movies::StopMovie();
    Engine::Text::ScreenText::Clear();
}

NativeRows MapScreenRows() {
    return MapScreenTable;
}

} // namespace Engine::AI::Natives
