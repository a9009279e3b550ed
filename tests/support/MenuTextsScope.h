// The menu localisation's process-wide state around a test: the scope sets the game index the test
// asks for and, when it goes, puts back the game index and the state of a fresh process (no texts, no
// stored folders, no string package cached, an empty glyph code list, ordinal 0, no text language list,
// overlay or translated keys, both language indices 0), which every test is checked to leave.
#pragma once

#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "text/GlyphCodeList.h"
#include "text/MenuLocalization.h"
#include "text/StringPackages.h"
#include "text/TextLanguages.h"

namespace Karnwick::Testing {

// No language list, both indices 0, no translated keys and no overlay.
inline bool TextLanguagesAreFresh() {
    const vur::Archive::ResourceOverlay& overlay = vur::Archive::LanguageOverlay();
    return Engine::Text::TextLanguages().empty() && Engine::Text::InstalledTextLanguageIndex() == 0 &&
           Engine::Text::CurrentTextLanguageIndex() == 0 && Engine::Text::TranslatedResourceKeys().empty() &&
           overlay.translations.empty() && overlay.additions.empty() && overlay.remaps.empty();
}

inline bool MenuLocalizationIsFresh() {
    const Engine::Text::MenuTextTable& table = Engine::Text::MenuTexts();
    return table.iniTexts.empty() && table.packageTexts.empty() && Engine::Text::MenuFolder().empty() &&
           Engine::Text::MenuLanguageFolder().empty() && Engine::Text::LocalDataArchivePath().empty() &&
           Engine::Text::GlyphCodeList().empty() && Engine::Text::CurrentTextLanguageOrdinal() == 0 &&
           Engine::Text::StringPackageCacheIsEmpty() && TextLanguagesAreFresh();
}

inline void ResetMenuLocalization() {
    Engine::Text::UnloadTextLanguage();
    Engine::Text::InstalledTextLanguageIndex() = 0;
    Engine::Text::CurrentTextLanguageIndex() = 0;
    Engine::Text::ClearMenuLocalization();
    Engine::Text::InstallGlyphCodeList({});
    Engine::Text::CurrentTextLanguageOrdinal() = 0;
}

class MenuTextsScope {
public:
    explicit MenuTextsScope(int game) : savedGame_(Engine::Core::App().gameIndex) {
        Engine::Core::App().gameIndex = game;
    }
    ~MenuTextsScope() {
        ResetMenuLocalization();
        Engine::Core::App().gameIndex = savedGame_;
    }
    MenuTextsScope(const MenuTextsScope&) = delete;
    MenuTextsScope& operator=(const MenuTextsScope&) = delete;

private:
    int savedGame_;
};

} // namespace Karnwick::Testing
