/*
 * Pins the built-in table of English texts and the translations laid over it. A lookup takes an
 * installed translation first, then the table's English, then "!MISSING!". The installed map is
 * shared with the input services' lookup, so a test that installs one holds a TranslationsScope to
 * leave none behind.
 */
#include "text/EngineText.h"

#include "input/InputServices.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace Engine::Text;

// Puts back an empty translation map.
struct TranslationsScope {
    ~TranslationsScope() { InstallEngineTextTranslations({}); }
};

TEST(EngineText, TheTableHoldsEveryRowOnceInItsOrder) {
    const auto rows = EngineTextKeys();
    ASSERT_EQ(rows.size(), 118u);
    std::set<std::string_view> keys;
    for (const EngineTextRow& row : rows)
        EXPECT_TRUE(keys.insert(row.key).second) << "twice: " << row.key;
    struct Row {
        std::size_t number; // 1-based, as the rows are counted
        const char* key;
        std::string english;
    };
    const Row samples[] = {
        {1, "Common.Auto", "Auto"},
        {19, "Controls.Select", "Select"},
        {24, "Controls.MenuRight", "Menu Right"},
        {53, "Movie.HoldToSkip", "Hold {button} to skip"},
        {54, "Loading", "LOADING"},
        {97, "Multiplayer.CameraHint", "Press \xB6 to show the exit."},
        {118, "Campaign.Caldreth", "The Caldreth"},
    };
    for (const Row& sample : samples) {
        // Row 1 is rows[0] and row 118 is rows[117]; the ASSERT on the size keeps these indices in
        // range.
        const EngineTextRow& row = rows[sample.number - 1];
        EXPECT_EQ(row.key, sample.key);
        EXPECT_EQ(row.english, sample.english);
        EXPECT_EQ(LookupEngineText(sample.key), sample.english);
    }
}

TEST(EngineText, OnlyTheExactKeyFindsItsText) {
    // A wrong case, an empty key, a trailing blank and a mere prefix: the key is not folded,
    // trimmed or completed before the comparison.
    for (const char* key : {"common.auto", "", "Common.Auto ", "Common"})
        EXPECT_EQ(LookupEngineText(key), "!MISSING!") << '"' << key << '"';
}

TEST(EngineText, ATranslationReplacesTheEnglishTextUntilAMapWithoutItIsInstalled) {
    TranslationsScope scope;
    InstallEngineTextTranslations({{"Common.Auto", "Automatique"}, {"Outside.Table", "kept"}});
    EXPECT_EQ(LookupEngineText("Common.Auto"), "Automatique");
    EXPECT_EQ(LookupEngineText("Outside.Table"), "kept"); // let through by its builder
    EXPECT_EQ(LookupEngineText("Common.Discard"), "Discard");

    // Installing replaces the whole map instead of merging, so both earlier entries are gone: one
    // key falls back to English, the other has no table row to fall back to.
    InstallEngineTextTranslations({{"Common.Discard", "Jeter"}});
    EXPECT_EQ(LookupEngineText("Common.Auto"), "Auto");
    EXPECT_EQ(LookupEngineText("Outside.Table"), "!MISSING!");
    EXPECT_EQ(LookupEngineText("Common.Discard"), "Jeter");

    InstallEngineTextTranslations({});
    EXPECT_TRUE(EngineTextTranslations().empty());
    EXPECT_EQ(LookupEngineText("Common.Discard"), "Discard");
}

TEST(EngineText, TheControlsNamesOfTheInputAreTableRows) {
    TranslationsScope scope;
    EXPECT_EQ(Engine::Input::Services::EngineText("Controls.MenuLeft"), "Menu Left");
    // The same call gives the new text at once, so the input side must not keep an earlier answer.
    InstallEngineTextTranslations({{"Controls.MenuLeft", "Menu gauche"}});
    EXPECT_EQ(Engine::Input::Services::EngineText("Controls.MenuLeft"), "Menu gauche");
}

} // namespace
