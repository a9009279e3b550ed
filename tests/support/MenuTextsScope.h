// The menu localisation's process-wide state around a test: the scope sets the game index the test
// asks for and, when it goes, puts back the game index and the state of a fresh process (no texts, no
// stored folders, no string package cached, an empty glyph code list, ordinal 0), which every test is
// checked to leave.
#pragma once

#include "core/AppState.h"
#include "text/GlyphCodeList.h"
#include "text/MenuLocalization.h"
#include "text/StringPackages.h"

namespace Karnwick::Testing {

inline bool MenuLocalizationIsFresh() {
    const Engine::Text::MenuTextTable& table = Engine::Text::MenuTexts();
    return table.iniTexts.empty() && table.packageTexts.empty() && Engine::Text::MenuFolder().empty() &&
           Engine::Text::MenuLanguageFolder().empty() && Engine::Text::LocalDataArchivePath().empty() &&
           Engine::Text::GlyphCodeList().empty() && Engine::Text::CurrentTextLanguageOrdinal() == 0 &&
           Engine::Text::StringPackageCacheIsEmpty();
}

inline void ResetMenuLocalization() {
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
