/*
 * Changes the text language or voice pack while the program runs. ApplyTextLanguage stores the
 * name, loads the language, and only after a successful load refreshes the menus, voices and
 * subtitles that depend on it.
 */
#include "menus/TextLanguageSwitch.h"

#include "audio/session/Session.h"
#include "core/Log.h"
#include "core/config/GameSettings.h"
#include "core/config/Settings.h"
#include "menus/MenuResources.h"
#include "menus/Menus.h"
#include "resources/GameResourceLoader.h"
#include "subtitles/Subtitles.h"
#include "text/PrintableName.h"
#include "text/TextLanguages.h"
#include "ui/subtitles/SubtitleDrawing.h"

#include <optional>
#include <set>
#include <utility>

namespace Engine::Menu {

bool ApplyTextLanguage(std::string name) {
    // Both copies are taken before the setting changes and the name is moved away: one to restore,
    // one for the warning.
    std::string previous = Config::CurrentSettings().game.textLanguage;
    const std::string wanted = name;
    Config::SetTextLanguage(std::move(name));
    const std::optional<std::set<std::uint32_t>> changed = Text::SwitchTextLanguage();
    if (!changed) {
        // Already current, or the load failed: a failed one must not stay in "text_language", or the
        // next save would keep a language the program cannot show.
        if (Text::SelectedTextLanguageIndex() != Text::CurrentTextLanguageIndex()) {
            Log::WarnFormatted("menu: the text language '%s' could not be loaded",
                               Text::PrintableName(wanted).c_str());
            Config::SetTextLanguage(std::move(previous));
        }
        return false;
    }
    // Without a menu loader only the menu part is skipped; voices and subtitles still follow the
    // language.
    if (Resource::GameResourceLoader* loader = Controller().menuLoader) {
        loader->EndLoad();
        ReloadMenuTextures(*loader, *changed);
        ReleaseMenuImages();
        // The fallback is tried only when the normal load fails. If both fail the error is logged,
        // and the switch still completes and returns true.
        if (!LoadMenuResources(*loader) && !FallBackToGameLanguage(*loader))
            Log::Error("ui: the text language's menus are unavailable");
    }
    // An explicitly chosen voice pack is independent of the text language and stays loaded.
    if (Config::CurrentSettings().sound.voicePack.empty())
        Audio::Session::ReloadVoicePack();
    Subtitles::SelectForTextLanguage();
    Subtitles::ReloadFont();
    InstallSubtitleMenuTranslations();
    return true;
}

void SelectVoicePack(std::string name) {
    Config::CurrentSettings().sound.voicePack = std::move(name);
    Audio::Session::ReloadVoicePack();
}

} // namespace Engine::Menu
