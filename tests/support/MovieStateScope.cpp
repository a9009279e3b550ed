/*
 * Saves the global game, campaign, language, start-map flag and settings, then installs the test's
 * values over them, and reverses that at the end of the scope. Movie and screen text state is
 * cleared at both ends instead of being saved, so a test starts empty and leaves nothing for the
 * next one.
 */
#include "support/MovieStateScope.h"

#include "archive/CampaignOverlays.h"
#include "core/AppState.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "movies/MovieImage.h"
#include "movies/Movies.h"
#include "ui/ScreenText.h"

namespace Karnwick::Testing {

namespace {

void ClearMovieState() {
    Engine::Movies::ClearState();
    Engine::Movies::Request().suppressIntroMovies = false;
    Engine::Movies::CaptionStrings() = nullptr;
    Engine::Text::ScreenText::Clear();
    Engine::Text::ScreenTextGroup::ResetGroups();
    Engine::Text::ScreenText::SetOpacity(1.0f);
    Engine::Text::ScreenText::ShiftX() = 0.0f;
    Engine::Text::ScreenText::ShiftY() = 0.0f;
}

} // namespace

// The initialisers read the old values before the body overwrites them.
MovieStateScope::MovieStateScope(int game, std::uint32_t campaign, int textLanguage)
    : game_(Engine::Core::App().gameIndex), campaign_(vur::Archive::CurrentCampaign()),
      textLanguage_(Engine::Text::CurrentTextLanguageOrdinal().load()),
      startMap_(Engine::Core::App().startMap.present), settings_(Engine::Config::CurrentSettings()) {
    Engine::Core::App().gameIndex = game;
    Engine::Core::App().startMap.present = false;
    vur::Archive::CurrentCampaign() = campaign;
    Engine::Text::CurrentTextLanguageOrdinal().store(textLanguage);
    ClearMovieState();
}

MovieStateScope::~MovieStateScope() {
    ClearMovieState();
    Engine::Core::App().gameIndex = game_;
    vur::Archive::CurrentCampaign() = campaign_;
    Engine::Text::CurrentTextLanguageOrdinal().store(textLanguage_);
    Engine::Core::App().startMap.present = startMap_;
    // The constructor leaves the settings unchanged; restoring the copy undoes whatever the test
    // changed meanwhile.
    Engine::Config::CurrentSettings() = settings_;
}

} // namespace Karnwick::Testing
