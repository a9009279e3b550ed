/*
 * Checks how localized string packages are parsed and looked up. The parser tests build package
 * bytes in memory and compare the entry list, which keeps wide text, with the narrow byte block
 * made from the same texts. The lookup tests write packages into a temporary Menu folder and ask
 * for strings by file name and index, by id or by key, so they also pass through the language
 * folder, the cache and the log. Loaded packages and remembered failures outlive a single call, so
 * the order of steps within a lookup test matters.
 */
#include "text/StringPackages.h"

#include "core/Log.h"
#include "text/MenuLocalization.h"

#include "support/MenuTextsScope.h"
#include "support/MenuTree.h"
#include "support/StringPackageWriter.h"
#include "support/TempFolder.h"
#include "support/VurDataWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Engine::Text;
namespace kt = Karnwick::Testing;

std::optional<StringPackage> Parse(const std::vector<std::uint8_t>& bytes) {
    return ParseStringPackage(bytes);
}

// The search resumes one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A package without entries still takes 263 bytes, and cutting off one byte must make it fail. The
// narrow block is not empty either, because a closing zero byte follows the texts even when there
// are none.
TEST(StringPackageTest, SmallestPackageHasNoEntriesAndOneZeroByte) {
    const std::vector<std::uint8_t> bytes = kt::StringPackageWriter{}.Bytes();
    ASSERT_EQ(bytes.size(), 263u);
    const std::optional<StringPackage> package = Parse(bytes);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->count, 0u);
    EXPECT_TRUE(package->entries.empty());
    EXPECT_EQ(package->narrow, std::vector<std::uint8_t>{0});

    EXPECT_FALSE(Parse(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1))) << "262 bytes";
}

TEST(StringPackageTest, EveryBrokenRuleFailsTheWholePackage) {
    // Entry() returns the writer, so a case can add a valid entry and then overwrite the count or
    // the stored length, which no longer match the bytes written.
    const std::vector<std::pair<const char*, std::function<void(kt::StringPackageWriter&)>>> cases = {
        {"magic", [](auto& p) { p.magic = "TARVA"; }},
        {"mark", [](auto& p) { p.mark = 0xAC; }},
        {"version", [](auto& p) { p.version = 14; }},
        {"zero words", [](auto& p) { p.zeroWord = 1; }},
        {"presence above 1", [](auto& p) { p.present = 2; }},
        {"bytes the trailer does not cover", [](auto& p) { p.trailing = "x", p.trailer = 0; }},
        {"trailer past the end", [](auto& p) { p.trailer = 1; }},
        {"count past the bytes", [](auto& p) { p.Entry(1, u"a").count = 2; }},
        {"count above 0x7FFFFFFF", [](auto& p) { p.Entry(1, u"a").count = 0x80000000u; }},
        {"text past the end", [](auto& p) { p.Entry(1, u"ab").entries[0].length = 40; }},
        {"entry header past the end",
         [](auto& p) { p.Entry(1, u"").count = 2, p.trailer = 4, p.trailing = "1234"; }},
    };
    // A fresh writer per case keeps one damage from hiding another. In the last case the trailer
    // does cover its four bytes, so what fails is the header of the second entry that the count
    // promises.
    for (const auto& [name, damage] : cases) {
        kt::StringPackageWriter writer;
        damage(writer);
        EXPECT_FALSE(Parse(writer.Bytes())) << name;
    }
    // The counterpart to the uncovered byte above: the trailer is left to the writer here, and the
    // extra bytes are accepted.
    kt::StringPackageWriter covered;
    covered.trailing = "xyz";
    EXPECT_TRUE(Parse(covered.Bytes())) << "trailing bytes the trailer covers";
}

TEST(StringPackageTest, TextsEndAtTheirFirstZeroUnitAndWideUnitsNarrowToDel) {
    kt::StringPackageWriter writer;
    // The explicit length 4 keeps the zero unit and the C behind it; without it the string would
    // end at AB. The entry stores four units although its text has two, so the next id reads as 9
    // only if the parser skips by the stored length.
    writer.Entry(7, std::u16string(u"AB\0C", 4)).Entry(9, u"\u0141{65}");
    const std::optional<StringPackage> package = Parse(writer.Bytes());
    ASSERT_TRUE(package);
    ASSERT_EQ(package->entries.size(), 2u);
    EXPECT_EQ(package->count, 2u);
    EXPECT_EQ(package->entries[0].text, u"AB");
    EXPECT_EQ(package->entries[1].id, 9u) << "the whole length moved the read position";
    EXPECT_EQ(package->entries[1].text, u"\u0141{65}") << "wide units keep their value";
    const std::string narrow(package->narrow.begin(), package->narrow.end());
    // Ten bytes: AB and its zero make 3, the DEL for U+0141 with {65} and a zero make 6, and one
    // more zero closes the block.
    EXPECT_EQ(narrow, std::string("AB\0\x7F{65}\0\0", 10));
}

TEST(StringPackageTest, FileNamesByKey) {
    EXPECT_EQ(StringPackageFileName(0x0B00411F), "MENU.TQB");
    EXPECT_EQ(StringPackageFileName(0x00000002), "Strings_090_PC.TQB");
    EXPECT_EQ(StringPackageFileName(0xAC008878), "SVNMS.TQB");
    EXPECT_FALSE(StringPackageFileName(0x0B004120));
    EXPECT_EQ(StringPackageLanguageFolder(8), "JAPANESE/JPN");
    EXPECT_FALSE(StringPackageLanguageFolder(9));
}

// The third game with a "Menu" folder in the working folder and the log open.
class StringPackageLookupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Engine::Log::Open()); }
    void TearDown() override { Engine::Log::Close(); }

    // Closes the log before reading its file and opens it again, so that the test can go on
    // logging.
    std::string Log() {
        Engine::Log::Close();
        std::string log = kt::ReadLog(folder.Path());
        EXPECT_TRUE(Engine::Log::Open());
        return log;
    }

    // Declared first because menu is built from its path; it is also destroyed last, after
    // TearDown has closed the log.
    kt::TempFolder folder;
    kt::MenuTextsScope scope{2};
    kt::MenuTree menu{folder.Path()};
};

TEST_F(StringPackageLookupTest, LooksUpByIndexDecodedAndByIdAsWritten) {
    // Id 12 occurs twice to show that the search by id stops at the first match. The path is
    // written in lower case and looked up in upper case, so it has to match without regard to
    // case.
    kt::StringPackageWriter package;
    package.Entry(12, u"Caf\u00E9 {65}\\n").Entry(12, u"second").Entry(3, u"three");
    menu.Write("english/eu/menu.tqb", package.Bytes());

    EXPECT_EQ(LookupPackageString("MENU.TQB", 0), "Caf\xE9 A\n");
    EXPECT_EQ(LookupPackageString("MENU.TQB", 2), "three");
    EXPECT_EQ(LookupPackageString("MENU.TQB", 3), "!MISSING!");
    EXPECT_EQ(FindPackageStringById("MENU.TQB", 12), "Caf\xE9 {65}\\n") << "first entry, no escapes decoded";
    EXPECT_FALSE(FindPackageStringById("MENU.TQB", 4));

    std::vector<std::uint8_t> text;
    std::uint32_t count = 0;
    EXPECT_TRUE(HasStringPackageForKey(0x0B00411F));
    ASSERT_TRUE(LoadStringPackageForKey(0x0B00411F, text, count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("Caf\xE9 {65}\\n\0second\0three\0\0", 26));
    EXPECT_FALSE(HasStringPackageForKey(0x1234));
}

TEST_F(StringPackageLookupTest, AFailedPackageLogsOnceUntilTheNextMenuLoad) {
    // Lookups by index and by id share one remembered failure, hence a single log line for three
    // calls.
    EXPECT_EQ(LookupPackageString("MENU.TQB", 0), "!MISSING!");
    EXPECT_EQ(LookupPackageString("MENU.TQB", 0), "!MISSING!");
    EXPECT_FALSE(FindPackageStringById("MENU.TQB", 0));
    EXPECT_EQ(Count(Log(), "Failed to open localized string package"), 1u);

    kt::StringPackageWriter package;
    package.Entry(1, u"loaded");
    menu.Write("ENGLISH/EU/MENU.TQB", package.Bytes());
    EXPECT_EQ(LookupPackageString("MENU.TQB", 0), "!MISSING!") << "remembered until the next load";

    kt::VurDataWriter archive;
    archive.Ini(kt::MinimalLocalIni);
    ASSERT_TRUE(LoadMenuLocalization(archive.Write(folder.Path()), std::nullopt, {}));
    EXPECT_EQ(LookupPackageString("MENU.TQB", 0), "loaded");

    package.entries[0].units = u"changed";
    menu.Write("ENGLISH/EU/MENU.TQB", package.Bytes());
    EXPECT_EQ(LookupPackageString("MENU.TQB", 0), "loaded") << "cached";
    menu.Write("ENGLISH/EU/MENU.TQB", "damaged");
    // Without this release the cached text would still be returned and the damaged file would not
    // be read.
    ReleaseStringPackageCache();
    EXPECT_EQ(LookupPackageString("MENU.TQB", 0), "!MISSING!");
    EXPECT_EQ(LookupPackageString("MENU.TQB", 0), "!MISSING!");
    EXPECT_EQ(Count(Log(), "Invalid or unsupported localized string package"), 1u);
}

TEST_F(StringPackageLookupTest, AnOrdinalWithoutLanguageFolderGivesMissing) {
    CurrentTextLanguageOrdinal() = 9;
    EXPECT_EQ(LookupPackageString("MENU.TQB", 0), "!MISSING!");
    EXPECT_NE(Log().find("Invalid localized string package or language index 9"), std::string::npos);
    EXPECT_FALSE(LoadStringPackage(nullptr, 0));
}

} // namespace
