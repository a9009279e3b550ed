/*
 * Fetches one string from a game table and formats it for display, by a separate lookup when the
 * current game is 2. A missing string gives an empty result either way.
 */
#include "menus/MenuTexts.h"

#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "text/TextReferences.h"
#include "ui/text/FormatLocalized.h"

namespace Engine::Menu {

std::string TextFromTable(const Resource::GameResourceLoader& loader, std::uint32_t table,
                          std::uint32_t index) {
    if (Core::CurrentGame() == 2) {
        const std::optional<std::string> entry = Text::StringTableEntry(table, index, loader);
        return entry ? Text::FormatLocalized(Text::ExpandTextReferences(*entry, loader)) : std::string();
    }
    // Checked after the game 2 branch, so that game still looks this table up.
    if (table == 0xFFFFFFFFu)
        return {};
    const char* text = loader.FindString(table, index);
    return text ? Text::FormatLocalized(text) : std::string();
}

} // namespace Engine::Menu
