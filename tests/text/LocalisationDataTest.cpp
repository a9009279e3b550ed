/*
 * Checks how the packed archive is read. Parse takes the file's bytes, keeps them whole and turns
 * the directory into entries of offset and size under normalised names; FindFile then gives a view
 * into those bytes. INI text becomes sections of keys and values, from which the language setting
 * is taken. Read starts from a path and logs its outcome, so its test opens the log first.
 */
#include "text/LocalisationData.h"

#include "core/Log.h"
#include "support/TempFolder.h"
#include "support/VurDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using Engine::Text::LocalisationData;
using Karnwick::Testing::VurDataEntry;

namespace {

// Fills the entries by hand because Parse refuses data that runs past the end; this way FindFile
// can be tried on ranges that the 100 bytes do not cover.
LocalisationData MakeArchive() {
    LocalisationData data;
    data.archive = std::string(100, 'x');
    data.archive.replace(10, 5, "hello");
    data.entries[Engine::Text::NormalizeArchivePath("Menu\\Texture\\SavePoints\\SP_01.dds")] = {10, 5};
    // Only 40 bytes follow offset 60, so the size of 100 is cut to 40. Offset 100, equal to the
    // archive's size, still gives an empty file, while 101 throws, the same limits as
    // std::string_view::substr.
    data.entries["tail"] = {60, 100};
    data.entries["end"] = {100, 4};
    data.entries["beyond"] = {101, 1};
    return data;
}

TEST(LocalisationDataTest, FindsPackedFilesWithoutRegardToCaseOrSeparator) {
    const LocalisationData data = MakeArchive();
    const auto found = data.FindFile("MENU/texture\\savepoints/sp_01.DDS");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "hello");
    // The result points into the archive string and holds no copy, so it is valid only while data
    // lives unchanged.
    EXPECT_EQ(found->data(), data.archive.data() + 10);
    EXPECT_FALSE(data.FindFile(" menu/texture/savepoints/sp_01.dds"));
    EXPECT_FALSE(data.FindFile("menu//texture/savepoints/sp_01.dds"));
    EXPECT_FALSE(data.FindFile("missing"));
    EXPECT_EQ(data.FindFile("tail")->size(), 40u);
    const auto end = data.FindFile("END");
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->empty());
    EXPECT_THROW(data.FindFile("beyond"), std::out_of_range);
}

} // namespace

namespace {

using Karnwick::Testing::VurDataWriter;

std::string ArchiveBytes(const VurDataWriter& writer) {
    const std::vector<std::uint8_t> bytes = writer.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

struct DirectoryCase {
    const char* name;
    VurDataWriter archive;
};

// A sound archive of two entries. A case built on it changes one thing, so its failure can be put
// down to that change.
VurDataWriter WithIni(const char* text = "[General]\nLanguage=French\n") {
    VurDataWriter archive;
    archive.Entry("menu\\logo.dds", "LOGO");
    archive.Ini(text);
    return archive;
}

TEST(LocalisationDataTest, ADirectoryThatBreaksItsRulesFailsTheWholeRead) {
    std::vector<DirectoryCase> cases;
    {
        VurDataWriter a = WithIni();
        a.directorySize = 0;
        cases.push_back({"an empty directory, though data follows", a});
    }
    {
        VurDataWriter a = WithIni();
        a.Entry("other", "x").reserved = 1;
        cases.push_back({"a reserved field of 1", a});
    }
    {
        VurDataWriter a = WithIni();
        a.Entry(std::string(256, 'n'), "x");
        cases.push_back({"a name of 256 bytes", a});
    }
    {
        VurDataWriter a = WithIni();
        a.Entry("other", "xy").size = 3;
        cases.push_back({"data past the end", a});
    }
    {
        VurDataWriter a = WithIni();
        a.Entry("other", "").offset = 1000;
        cases.push_back({"an offset past the end", a});
    }
    {
        VurDataWriter a = WithIni();
        a.directorySize = static_cast<std::uint32_t>(a.Bytes().size());
        cases.push_back({"a directory larger than the file", a});
    }
    {
        VurDataWriter a = WithIni();
        // The directory's records are what remains of the file without the 4 bytes that lead it,
        // the 4 of "LOGO" and the INI text. One byte less makes the last record run over the
        // stated end.
        const std::size_t records = a.Bytes().size() - 4 - 4 - std::strlen("[General]\nLanguage=French\n");
        a.directorySize = static_cast<std::uint32_t>(records - 1);
        cases.push_back({"a record crossing the directory's end", a});
    }
    {
        VurDataWriter a;
        // This archive has no other INI entry. The name does not count under a folder, and an
        // archive without its INI entry does not parse.
        a.Entry("menu/vur4pclocal.dat", "[General]\n");
        cases.push_back({"the INI entry under a folder", a});
    }
    for (const DirectoryCase& c : cases)
        EXPECT_FALSE(LocalisationData::Parse(ArchiveBytes(c.archive))) << c.name;
    // The explicit length keeps the 0 bytes; built from the bare literal, the string would be
    // empty.
    EXPECT_FALSE(LocalisationData::Parse(std::string("\0\0\0", 3))) << "shorter than 4 bytes";

    const std::string good = ArchiveBytes(WithIni());
    const std::optional<LocalisationData> data = LocalisationData::Parse(good);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->archive, good);
    EXPECT_EQ(data->FindFile("MENU/LOGO.DDS"), "LOGO");
}

TEST(LocalisationDataTest, NamesAreLowerCasedAndTheLaterDuplicateWins) {
    VurDataWriter archive;
    archive.Entry("VUR4PCLOCAL.DAT", "[General]\nLanguage=German\n");
    archive.Entry("Menu\\Pic.dds", "first");
    // The name is stored with a closing 0 byte and must still become "menu/pic.dds"; otherwise a
    // third entry would remain beside "first".
    VurDataEntry& nul = archive.Entry("menu/pic.DDS", "second");
    nul.nameEndsInNul = true;
    const std::optional<LocalisationData> data = LocalisationData::Parse(ArchiveBytes(archive));
    ASSERT_TRUE(data);
    EXPECT_EQ(Engine::Text::DefaultLanguageSetting(*data), "German") << "found in capitals";
    EXPECT_EQ(data->FindFile("menu/pic.dds"), "second");
    EXPECT_EQ(data->entries.size(), 2u);
}

TEST(LocalisationDataTest, IniLinesFollowTheirRules) {
    using namespace std::string_literals;
    // Blanks around keys and values go, and text before the first section is dropped. A ';' opens
    // a comment only as the line's first byte, so "  ;x=1" gives the key ";x". "[Unclosed" opens
    // no section, which leaves "still" in General. A line splits at its first '=', a repeated key
    // takes the later value, and a repeated section adds to the earlier one. An empty key is
    // dropped, an empty value kept. The 0 byte ends the text after "here"; the s suffix keeps the
    // bytes behind it in the literal.
    const std::string text = "Language=ignored before any section\r\n"
                             "[General]\r\n"
                             "  Language  =  Italian  \r\n"
                             "\r\n"
                             "; a comment=1\n"
                             "  ;x=1\n"
                             "[Unclosed\n"
                             "still=General\n"
                             "[ Keys ] trailing words\n"
                             "IOD_1_0=Left = Button\n"
                             "IOD_1_0=Left Mouse\n"
                             "no equals sign\n"
                             " = no key\n"
                             "empty=\n"
                             "[   ]\n"
                             "[General]\n"
                             "Merged=yes\n"
                             "Cut=here\0[After]\nx=1\n"s;
    const LocalisationData::Sections sections = Engine::Text::ParseLocalIni(text);
    const LocalisationData::Sections expected = {
        {"General",
         {{"Language", "Italian"}, {";x", "1"}, {"still", "General"}, {"Merged", "yes"}, {"Cut", "here"}}},
        {"Keys", {{"IOD_1_0", "Left Mouse"}, {"empty", ""}}},
    };
    EXPECT_EQ(sections, expected);
}

TEST(LocalisationDataTest, ReadLogsItsOutcomeAndTheLanguageDefaultsToEnglish) {
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    EXPECT_FALSE(LocalisationData::Read(folder / "VURData.bf"));
    VurDataWriter damaged = WithIni();
    damaged.directorySize = 0;
    damaged.Write(folder.Path() / "damaged");
    EXPECT_FALSE(LocalisationData::Read(folder / "damaged/VURData.bf"));
    WithIni("[General]\nLanguage=\n").Write(folder.Path() / "empty");
    const std::optional<LocalisationData> empty = LocalisationData::Read(folder / "empty/VURData.bf");
    ASSERT_TRUE(empty);
    EXPECT_EQ(Engine::Text::DefaultLanguageSetting(*empty), "") << "an existing empty value";
    // This is the path that failed to open above, so the log names it first in an error and last
    // as loaded.
    WithIni("[general]\nLanguage=French\n").Write(folder.Path());
    const std::optional<LocalisationData> other = LocalisationData::Read(folder / "VURData.bf");
    ASSERT_TRUE(other);
    EXPECT_EQ(Engine::Text::DefaultLanguageSetting(*other), "English") << "section names are case-sensitive";
    Engine::Log::Close();
    const std::string path = (folder / "VURData.bf").string();
    EXPECT_EQ(Karnwick::Testing::ReadLog(folder.Path()),
              "[error] Failed to open " + path + "\n[error] Failed to parse " +
                  (folder / "damaged/VURData.bf").string() + "\n[info] Loaded " +
                  (folder / "empty/VURData.bf").string() + "\n[info] Loaded " + path + "\n");
}

} // namespace
