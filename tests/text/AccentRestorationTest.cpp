/*
 * Checks how accents found in package texts are put back into unaccented INI texts. Dictionary
 * builds the word list from the packages, RestoreAccents applies it word by word, and the
 * remaining tests cover whole-text comparison and the folding and case functions. Texts are
 * single-byte strings; codes beyond Latin-1 get a byte only through the installed glyph code list,
 * which therefore matters both when the dictionary is built and when it is used.
 */
#include "text/AccentRestoration.h"

#include "text/GlyphCodeList.h"

#include "support/MenuTextsScope.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using namespace Engine::Text;

// The texts go into one dictionary in order, which lets a later package cancel a spelling from an
// earlier one.
AccentDictionary Dictionary(std::initializer_list<std::string_view> packageTexts) {
    AccentDictionary dictionary;
    for (const std::string_view text : packageTexts)
        BuildAccentDictionary(dictionary, text);
    return dictionary;
}

struct RestoreCase {
    const char* name;
    std::initializer_list<std::string_view> packages;
    std::string_view ini;
    std::string_view restored;
};

TEST(AccentRestoration, WordsTakeThePackagesSpelling) {
    const Karnwick::Testing::MenuTextsScope scope(1);
    // Octal escapes stand where a hex digit follows: \xE7ais would read the a as part of the
    // number, while \347 stops after three digits.
    const RestoreCase cases[] = {
        {"capital kept, c cedilla as 0xE7", {"Langue: Fran\347ais"}, "Francais", "Fran\347ais"},
        {"every capital of the INI word",
         {"fran\347ais"},
         "FRANCAIS ou francais",
         "FRAN\307AIS ou fran\347ais"},
        {"two spellings cancel each other", {"\xE9lan", "elan"}, "elan", "elan"},
        {"a third spelling does not revive it", {"\xE9lan", "elan", "\xE9lan"}, "Elan", "Elan"},
        {"words without accents change nothing", {"Options Menu"}, "oPTIONS", "oPTIONS"},
        {"an accented neighbour keeps the word", {"Caf\xE9"}, "cafe\xE9 cafe", "cafe\xE9 caf\xE9"},
        {"a word the packages lack", {"na\xEFve"}, "naiv", "naiv"},
        {"digits and signs split words", {"\xE9t\xE9"}, "ete2ete-ETE", "\xE9t\3512\xE9t\xE9-\xC9T\xC9"},
        {"y with diaeresis has no capital", {"\377a"}, "YA", "\377A"},
    };
    for (const RestoreCase& c : cases) {
        const std::string restored = RestoreAccents(Dictionary(c.packages), c.ini);
        EXPECT_EQ(restored, c.restored) << c.name;
        // Restoring swaps one byte for another, so the length must not change.
        EXPECT_EQ(restored.size(), c.ini.size()) << c.name;
    }
}

TEST(AccentRestoration, CodesBeyondLatinOneNeedTheGlyphCodeList) {
    const Karnwick::Testing::MenuTextsScope scope(2);
    const AccentDictionary dictionary = [] {
        InstallGlyphCodeList({0x0142, 0x0141});
        // Byte 0x80 means 0x0142 here but 0x0141 after the later install, so the dictionary has to
        // keep codes, not bytes.
        AccentDictionary d = Dictionary({"\x80\363dz"}); // łódz
        InstallGlyphCodeList({});
        return d;
    }();
    // The word is restored whole or not at all: the o has a Latin-1 accented form but stays plain
    // too.
    EXPECT_EQ(RestoreAccents(dictionary, "Lodz"), "Lodz") << "no byte stands for the capital L stroke";
    InstallGlyphCodeList({0x0141});
    EXPECT_EQ(RestoreAccents(dictionary, "Lodz"), "\x80\363dz");
    EXPECT_EQ(RestoreAccents(dictionary, "lodz"), "lodz") << "no byte for the small l stroke";
    EXPECT_EQ(RestoreAccents(dictionary, "x\x80lodz"), "x\x80lodz") << "a list slot that is a letter";
}

TEST(AccentRestoration, WholeTextsMatchWithoutAccentsAndCase) {
    const Karnwick::Testing::MenuTextsScope scope(1);
    EXPECT_TRUE(MatchesWithoutAccents("Cr\351er un profil", "CREER UN PROFIL"));
    EXPECT_FALSE(MatchesWithoutAccents("Options", "options")) << "nothing to restore";
    EXPECT_FALSE(MatchesWithoutAccents("Cr\351er", "Creer!"));
    EXPECT_FALSE(MatchesWithoutAccents("Cr\351er", "Craer"));
    EXPECT_FALSE(MatchesWithoutAccents("\xD7", "x")) << "the multiplication sign does not fold";
}

TEST(AccentRestoration, FoldsAndCases) {
    struct Fold {
        std::uint32_t code;
        char fold;
    };
    for (const Fold f :
         {Fold{192, 'A'}, Fold{215, 0}, Fold{223, 's'}, Fold{247, 0}, Fold{254, 0}, Fold{255, 'y'},
          Fold{0x0141, 'L'}, Fold{0x0142, 'l'}, Fold{0x0131, 'i'}, Fold{0x0152, 'O'}, Fold{0x017F, 's'},
          Fold{0x017D, 'Z'}, Fold{0x0180, 0}, Fold{'a', 0}, Fold{191, 0}})
        EXPECT_EQ(FoldCode(f.code), f.fold) << f.code;
    // The whole Latin Extended-A block folds to some letter.
    for (std::uint32_t code = 256; code <= 383; ++code)
        EXPECT_NE(FoldCode(code), '\0') << code;
    struct Case {
        std::uint32_t upper;
        std::uint32_t lower;
    };
    // Capitals are even codes at 0x0100 and 0x014A but odd at 0x0139 and 0x0179, so no single
    // parity rule would pass.
    for (const Case c :
         {Case{'A', 'a'}, Case{0xC0, 0xE0}, Case{0xDE, 0xFE}, Case{0x0100, 0x0101}, Case{0x0139, 0x013A},
          Case{0x014A, 0x014B}, Case{0x0179, 0x017A}, Case{0x017D, 0x017E}}) {
        EXPECT_EQ(LowerCaseCode(c.upper), c.lower) << c.upper;
        EXPECT_EQ(UpperCaseCode(c.lower), c.upper) << c.lower;
    }
    for (const std::uint32_t unchanged : {0xD7u, 0xF7u, 0xDFu, 0xFFu, 0x0138u, 0x0149u, 0x017Fu, 0x0400u})
        EXPECT_EQ(LowerCaseCode(unchanged), unchanged) << unchanged;
    // Subtracting 0x20 as for other Latin-1 letters would give 0xDF, the sharp s.
    EXPECT_EQ(UpperCaseCode(0xFF), 0xFFu);
    EXPECT_EQ(UpperCaseCode(0xF7), 0xF7u);
}

} // namespace
