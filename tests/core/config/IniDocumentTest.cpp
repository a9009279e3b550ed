/*
 * Checks the ini layer from single lines up to whole files: normalising names, classifying lines,
 * reading, writing, and merging changed values into an existing file's lines. On reading, each
 * line is classified and its key goes into the section opened last. The reader also keeps the
 * lines it used, and a merge works from those lines, the document parsed from them and the
 * document to be saved. Output uses CR LF line ends with none after the last line, unless a merged
 * file already ended in one. The tests build their own documents and temporary folders and share
 * no state.
 */
#include "core/config/IniDocument.h"

#include "support/IniFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Engine::Config;
using Karnwick::Testing::DescribeIniDocument;
using Karnwick::Testing::MakeIniDocument;
using Karnwick::Testing::ReadFileBytes;
using Karnwick::Testing::TempFolder;

namespace {

TEST(IniDocumentTest, NamesAndKeysAreTrimmedAndLowerCased) {
    IniDocument document;
    document.GetOrCreateSection(" Video\t").GetOrCreate("Width ") = "800";
    // Both names normalise to those used one line up, so this overwrites 800 and adds no second
    // key.
    document.GetOrCreateSection("video").GetOrCreate("WIDTH") = "1024";
    // A section without keys still exists and is listed.
    document.GetOrCreateSection("Sound");
    EXPECT_EQ(DescribeIniDocument(document), "[video]{width=1024,}[sound]{}");
    EXPECT_TRUE(document.HasSection("VIDEO"));
    EXPECT_EQ(document.GetSection("video ").Get("Width"), "1024");
    // Asking for a missing section gives an empty one, and a missing key gives empty text, so
    // callers can chain the two without checking.
    EXPECT_EQ(document.GetSection("absent").Size(), 0u);
    EXPECT_EQ(document.GetSection("video").Get("absent"), "");
    // Only ASCII letters change case.
    EXPECT_EQ(NormalizeIniName("\xC3\x84"
                               "Bc"),
              "\xC3\x84"
              "bc");
}

// The order of keys does not count, but every byte of a value does, so "2" and "2 " differ.
TEST(IniDocumentTest, SectionEqualityComparesKeysAndBytes) {
    const IniDocument a = MakeIniDocument({{"s", {{"a", "1"}, {"b", "2"}}}});
    const IniDocument b = MakeIniDocument({{"s", {{"b", "2"}, {"a", "1"}}}});
    const IniDocument c = MakeIniDocument({{"s", {{"a", "1"}, {"b", "2 "}}}});
    const IniDocument d = MakeIniDocument({{"s", {{"a", "1"}}}});
    EXPECT_TRUE(a.GetSection("s").Equals(b.GetSection("s")));
    EXPECT_FALSE(a.GetSection("s").Equals(c.GetSection("s")));
    EXPECT_FALSE(a.GetSection("s").Equals(d.GetSection("s")));
    // Checked in both directions, because a comparison that only walked the smaller section's keys
    // would miss the extra one.
    EXPECT_FALSE(d.GetSection("s").Equals(a.GetSection("s")));
}

// The field first holds a section name or a key and second holds a value; both stay empty for the
// other kinds.
struct ClassifyCase {
    const char* line;
    IniLineKind kind;
    const char* first;
    const char* second;
};

TEST(IniDocumentTest, ClassifiesLines) {
    // A semicolon starts a comment line, but a hash does not. A line opening with a bracket is cut
    // at its semicolon: "[a=b ; c]" becomes "[a=b" and so a key "[a", while "[a;b]" becomes "[a"
    // and fits nothing. Other values keep their semicolons. The first equals sign without a
    // backslash splits key from value, so "a\=b" alone has no split. Names are trimmed here but
    // keep their letter case; lower-casing is left to the document.
    const ClassifyCase cases[] = {
        {"", IniLineKind::Blank, "", ""},
        {" \t\v\f", IniLineKind::Blank, "", ""},
        {"  ; note", IniLineKind::Comment, "", ""},
        {"# note", IniLineKind::Other, "", ""},
        {"#a=1", IniLineKind::KeyValue, "#a", "1"},
        {"[Video]", IniLineKind::Section, "Video", ""},
        {"[ video ]", IniLineKind::Section, "video", ""},
        {"[fonts.menu] ; note", IniLineKind::Section, "fonts.menu", ""},
        {"[a]b]", IniLineKind::Section, "a]b", ""},
        {"[]", IniLineKind::Section, "", ""},
        {"[a;b]", IniLineKind::Other, "", ""},
        {"[a=b ; c]", IniLineKind::KeyValue, "[a", "b"},
        {"[open", IniLineKind::Other, "", ""},
        {"Width=800", IniLineKind::KeyValue, "Width", "800"},
        {"  width  =  800  ", IniLineKind::KeyValue, "width", "800"},
        {"a\\=b = c", IniLineKind::KeyValue, "a=b", "c"},
        {"path = C:\\x=1", IniLineKind::KeyValue, "path", "C:\\x=1"},
        {"text = hello ; world", IniLineKind::KeyValue, "text", "hello ; world"},
        {"= value", IniLineKind::KeyValue, "", "value"},
        {"key =", IniLineKind::KeyValue, "key", ""},
        {"a\\=b", IniLineKind::Other, "", ""},
        {"just text", IniLineKind::Other, "", ""},
    };
    for (const ClassifyCase& c : cases) {
        const IniLine line = ClassifyIniLine(c.line);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.first, c.first) << c.line;
        EXPECT_EQ(line.second, c.second) << c.line;
    }
}

// The bytes are a std::string so that a case can contain NUL, and kept lists the lines the reader
// should hold on to afterwards.
struct ReadCase {
    const char* name;
    std::string bytes;
    const char* document;
    std::vector<std::string> kept;
};

TEST(IniDocumentTest, ReadsFiles) {
    // Repeated sections and keys combine: x=1 followed later by X=3 under [A] leaves x in first
    // place with value 3. Kept lines still show both, without their line ends. The NUL case passes
    // the length 11, since building the string from the literal alone would stop at the NUL.
    const ReadCase cases[] = {
        {"empty", "", "", {}},
        {"byte-order mark only", "\xEF\xBB\xBF", "", {}},
        {"plain",
         "\xEF\xBB\xBF[Video]\r\nWidth = 800\r\n\r\n; c\r\n[sound]\r\nmusic=0.5",
         "[video]{width=800,}[sound]{music=0.5,}",
         {"[Video]", "Width = 800", "", "; c", "[sound]", "music=0.5"}},
        {"final line end gives a final empty line", "[a]\nk=v\n", "[a]{k=v,}", {"[a]", "k=v", ""}},
        {"keys before any section and other lines are dropped",
         "top=1\n# hash\n[a]\nnot a key\nk=v",
         "[a]{k=v,}",
         {"[a]", "k=v"}},
        {"duplicate keys keep the first position and the last value",
         "[a]\nx=1\ny=2\n[b]\n[A]\nX=3",
         "[a]{x=3,y=2,}[b]{}",
         {"[a]", "x=1", "y=2", "[b]", "[A]", "X=3"}},
        {"NUL and CR bytes are dropped anywhere",
         std::string("[a]\r\nk=v\0w\r", 11),
         "[a]{k=vw,}",
         {"[a]", "k=vw"}},
    };
    for (const ReadCase& c : cases) {
        TempFolder folder;
        const auto path = folder.Write("test.ini", c.bytes);
        IniReader reader(path, true);
        // Read adds to the document it is given, so this section must still be there afterwards.
        IniDocument document = MakeIniDocument({{"stale", {}}});
        ASSERT_TRUE(reader.Read(document)) << c.name;
        EXPECT_EQ(DescribeIniDocument(document),
                  std::string(c.document).empty() ? "[stale]{}" : "[stale]{}" + std::string(c.document))
            << c.name;
        EXPECT_EQ(reader.KeptLines(), c.kept) << c.name;
        // LoadIniFile, unlike Read, starts by emptying the document, so "stale" is gone from the
        // result.
        ASSERT_TRUE(LoadIniFile(path, document));
        EXPECT_EQ(DescribeIniDocument(document), c.document) << c.name;
    }
}

TEST(IniDocumentTest, UnreadableFilesGiveAnEmptyDocumentAndFalse) {
    TempFolder folder;
    // A folder with a file's name covers a path that exists but cannot be read as a file.
    std::filesystem::create_directory(folder / "dir.ini");
    IniDocument document = MakeIniDocument({{"a", {{"k", "v"}}}});
    // A failed load also clears the document, so old values cannot be taken for the file's
    // content.
    EXPECT_FALSE(LoadIniFile(folder / "missing.ini", document));
    EXPECT_EQ(document.SectionCount(), 0u);
    // Filled again so that the next check can see it being emptied.
    document = MakeIniDocument({{"a", {}}});
    EXPECT_FALSE(LoadIniFile(folder / "dir.ini", document));
    EXPECT_EQ(document.SectionCount(), 0u);
    EXPECT_FALSE(LoadIniFile("", document));
    // A reader that could not open its file can still be called: Read reports failure and
    // ReadLines gives nothing.
    IniReader reader(folder / "missing.ini", true);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Read(document));
    EXPECT_TRUE(reader.ReadLines().empty());
}

TEST(IniDocumentTest, WritesWholeDocuments) {
    const IniDocument document =
        MakeIniDocument({{"video", {{"a", " 1 "}, {"b=c", "2"}}}, {"sound", {}}, {"game", {{"x", ""}}}});
    // The true asks for the spaced layout: blanks around the equals sign and an empty line between
    // sections. Both layouts trim the value " 1 " to 1 and write the equals sign inside a key as
    // "\=". The empty value of x still gets the blank after its equals sign.
    EXPECT_EQ(FormatIniDocument(true, document),
              "[video]\r\na = 1\r\nb\\=c = 2\r\n\r\n[sound]\r\n\r\n[game]\r\nx = ");
    EXPECT_EQ(FormatIniDocument(false, document), "[video]\r\na=1\r\nb\\=c=2\r\n[sound]\r\n[game]\r\nx=");
    EXPECT_EQ(FormatIniDocument(true, IniDocument()), "");

    std::ostringstream stream;
    EXPECT_TRUE(IniWriter::Write(stream, true, MakeIniDocument({{"a", {{"k", "v"}}}})));
    EXPECT_EQ(stream.str(), "[a]\r\nk = v");
    std::ostringstream broken;
    // With badbit set each write to the stream fails, which stands for a full or broken disk.
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(IniWriter::Write(broken, true, document));
}

// The key goes to disk as "a\=b", so reading splits at the next equals sign. The one in the value
// needs no backslash, since only the first unescaped sign splits the line.
TEST(IniDocumentTest, WrittenKeysWithEqualsReadBack) {
    TempFolder folder;
    const IniDocument document = MakeIniDocument({{"s", {{"a=b", "c = d"}, {"e", "f"}}}});
    ASSERT_TRUE(SaveIniFile(folder / "x.ini", document));
    IniDocument read;
    ASSERT_TRUE(LoadIniFile(folder / "x.ini", read));
    EXPECT_EQ(DescribeIniDocument(read), DescribeIniDocument(document));
}

TEST(IniDocumentTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    TempFolder folder;
    // A folder already has the target name, so the save cannot put its file there.
    std::filesystem::create_directory(folder / "taken.ini");
    const IniDocument document = MakeIniDocument({{"a", {{"k", "v"}}}});
    EXPECT_FALSE(SaveIniFile(folder / "taken.ini", document));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.ini"));
    // Saving does not create missing parent folders.
    EXPECT_FALSE(SaveIniFile(folder / "no-such-folder" / "x.ini", document));
    EXPECT_FALSE(SaveIniFile("", document));
    // Nothing but the folder itself is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// The field file holds the bytes on disk before the merge, wanted the document to save, and
// expected the bytes that should result.
struct MergeCase {
    const char* name;
    std::string file;
    IniDocument wanted;
    std::string expected;
};

// Runs a merge the way a save over an existing file would, but returns the bytes instead of
// writing them.
std::string Merge(const std::string& file, const IniDocument& wanted, bool pretty = true) {
    TempFolder folder;
    const auto path = folder.Write("merge.ini", file);
    IniReader reader(path, true);
    IniDocument fileDocument;
    // Must run before the merge: it fills both the kept lines and the document they stand for, and
    // notes whether the file began with a byte-order mark.
    EXPECT_TRUE(reader.Read(fileDocument));
    return JoinIniLines(MergeIniLines(pretty, reader.KeptLines(), wanted, fileDocument),
                        reader.HadByteOrderMark());
}

TEST(IniDocumentTest, MergesIntoExistingLines) {
    // A changed line keeps its text up to the value: "b=1" becomes "b= 2", but "c=" with no old
    // value becomes "c=2". The note " ; x" belonged to the old value and goes with it. Each line
    // is compared by itself, so of k=1 and k=2 with 2 wanted only the first is rewritten. For the
    // dropped section, the line of two blanks does not count as empty; of the two empty lines
    // after it, the first goes and the second stays.
    const MergeCase cases[] = {
        {"unchanged values keep their lines byte for byte",
         "; top\r\n[Video]\r\n  Width\t=   800  \r\nb=2\r\n",
         MakeIniDocument({{"video", {{"width", "800"}, {"b", "2"}}}}),
         "; top\r\n[Video]\r\n  Width\t=   800  \r\nb=2\r\n"},
        {"changed values are rewritten after the old value's start",
         "[a]\na = 1\nb=1\nc=\nd = \ne\\=f = 1 ; x\n",
         MakeIniDocument({{"a", {{"a", "2"}, {"b", "2"}, {"c", "2"}, {"d", "2"}, {"e=f", " 2 "}}}}),
         "[a]\r\na = 2\r\nb= 2\r\nc=2\r\nd = 2\r\ne\\=f = 2\r\n"},
        {"missing keys go after the section's last key line, before its comments",
         "[a]\r\nx=1\r\n; about b\r\n\r\n[b]\r\n; nothing yet\r\n",
         MakeIniDocument({{"a", {{"x", "1"}, {"y", "2"}, {"z", "3"}}}, {"b", {{"k", "v"}}}}),
         "[a]\r\nx=1\r\ny = 2\r\nz = 3\r\n; about b\r\n\r\n[b]\r\nk = v\r\n; nothing yet\r\n"},
        {"keys the new document lacks are dropped", "[a]\nold=1\nkeep=2\nold=3",
         MakeIniDocument({{"a", {{"keep", "2"}}}}), "[a]\r\nkeep=2"},
        {"a dropped section loses its header, keys and first empty line, not its comments",
         "[old]\nk=v\n; remark\n  \n\n\n[a]\nx=1", MakeIniDocument({{"a", {{"x", "1"}}}}),
         "; remark\r\n  \r\n\r\n[a]\r\nx=1"},
        {"new sections are appended after a blank line", "[a]\nx=1",
         MakeIniDocument({{"a", {{"x", "1"}}}, {"n", {{"k", "v"}}}, {"m", {}}}),
         "[a]\r\nx=1\r\n\r\n[n]\r\nk = v\r\n\r\n[m]"},
        {"a final line end stands in for the blank line", "[a]\r\nx=1\r\n",
         MakeIniDocument({{"a", {{"x", "1"}}}, {"n", {{"k", "v"}}}}), "[a]\r\nx=1\r\n\r\n[n]\r\nk = v"},
        {"an empty file becomes the whole document", "", MakeIniDocument({{"a", {{"k", "v"}}}, {"b", {}}}),
         "[a]\r\nk = v\r\n\r\n[b]"},
        {"the byte-order mark stays", "\xEF\xBB\xBF[a]\r\nk=1\r\n", MakeIniDocument({{"a", {{"k", "2"}}}}),
         "\xEF\xBB\xBF[a]\r\nk= 2\r\n"},
        {"other lines and keys before the first section disappear", "top=1\n# hash\n[a]\nk=1",
         MakeIniDocument({{"a", {{"k", "1"}}}}), "[a]\r\nk=1"},
        {"a repeated section gets its missing keys once", "[a]\nx=1\n[b]\n[a]\ny=2",
         MakeIniDocument({{"a", {{"x", "1"}, {"y", "2"}, {"z", "3"}}}, {"b", {}}}),
         "[a]\r\nx=1\r\nz = 3\r\n[b]\r\n[a]\r\ny=2"},
        {"duplicate key lines are each rewritten", "[a]\nk=1\nk=2", MakeIniDocument({{"a", {{"k", "2"}}}}),
         "[a]\r\nk= 2\r\nk=2"},
    };
    for (const MergeCase& c : cases)
        EXPECT_EQ(Merge(c.file, c.wanted), c.expected) << c.name;
}

TEST(IniDocumentTest, CompactMergeAddsNoBlanks) {
    // The blank in "j =1" was typed in the file and stays, while the new key n and the new section
    // [b] get neither blanks nor an empty line before them.
    EXPECT_EQ(Merge("[a]\nk=1\nj =1",
                    MakeIniDocument({{"a", {{"k", "2"}, {"j", "2"}, {"n", "3"}}}, {"b", {}}}), false),
              "[a]\r\nk=2\r\nj =2\r\nn=3\r\n[b]");
}

} // namespace
