/*
 * Checks the file helpers against real files in a temporary folder: path joining, the two writers,
 * InputFile, whole-file reads and case-insensitive lookup. WriteFileReplacing writes a temporary
 * beside the target and moves it over, while WriteNewFile refuses a name that is taken. After a
 * write, the tests compare the folder's full listing as well as the contents, so a leftover
 * temporary fails them. The source of temporary names can be pinned to a time and counter, which
 * makes collisions repeatable.
 */
#include "core/Files.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace Engine::Files;
using Karnwick::Testing::ReadFileBytes;
using Karnwick::Testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// Pinned as the time part of temporary names, so a test can work out in advance which names a
// writer will try.
constexpr std::int64_t FixedTime = 638400000000000000;

class FilesTest : public ::testing::Test {
protected:
    // The pinned name source is not part of the fixture and would otherwise carry over into later
    // tests.
    void TearDown() override { SetTemporaryNameSourceForTesting(std::nullopt, 0); }

    // The names in a folder, sorted.
    static std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
};

// The buffer only points at the characters, so the text must outlive it; the string literals
// passed here do.
WriteBuffer Text(std::string_view text) {
    return {text.data(), text.size()};
}

// ---- ResolvePath ----

TEST_F(FilesTest, ResolvePathJoinsTheWorkingFolder) {
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* argument;
        std::string expected;
    } const cases[] = {
        {"settings.ini", cwd + "/settings.ini"},
        {"", cwd + "/"},
        {"Profiles/VUR3Profiles", cwd + "/Profiles/VUR3Profiles"},
        {"a/../b", cwd + "/a/../b"}, // joined, not normalised
        {"/absolute/path.bin", "/absolute/path.bin"},
    };
    // Compared as strings, so separators and ".." parts must match character for character.
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePath(c.argument).string(), c.expected) << '"' << c.argument << '"';
}

// ---- Writers ----

TEST_F(FilesTest, ZeroBuffersWriteAnEmptyFile) {
    EXPECT_TRUE(WriteFileReplacing(folder / "replaced.bin", WriteRequest{}));
    EXPECT_TRUE(fs::is_regular_file(folder / "replaced.bin"));
    EXPECT_EQ(fs::file_size(folder / "replaced.bin"), 0u);

    folder.Write("old.bin", "previous contents");
    EXPECT_TRUE(WriteFileReplacing(folder / "old.bin", WriteRequest{}));
    EXPECT_EQ(fs::file_size(folder / "old.bin"), 0u);

    EXPECT_EQ(WriteNewFile(folder / "new.bin", WriteRequest{}), WriteResult::Written);
    EXPECT_TRUE(fs::is_regular_file(folder / "new.bin"));
    EXPECT_EQ(fs::file_size(folder / "new.bin"), 0u);
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"new.bin", "old.bin", "replaced.bin"}));
}

TEST_F(FilesTest, BuffersAreWrittenBackToBack) {
    // A null pointer is accepted when its size is 0 and adds nothing; with a size above 0 it makes
    // the write fail, as FailedWritesLeaveNothingBehind shows.
    const WriteBuffer buffers[] = {Text("abc"), {nullptr, 0}, Text(""), Text("defg"), Text("\0h")};
    EXPECT_TRUE(WriteFileReplacing(folder / "a.bin", buffers));
    EXPECT_EQ(ReadFileBytes(folder / "a.bin"), std::string("abcdefg", 7));
    EXPECT_EQ(WriteNewFile(folder / "b.bin", buffers), WriteResult::Written);
    EXPECT_EQ(ReadFileBytes(folder / "b.bin"), std::string("abcdefg", 7));

    const std::vector<std::uint8_t> bytes = {1, 2, 0, 255};
    EXPECT_TRUE(WriteFileReplacing(folder / "c.bin", bytes));
    // The length is given because the third byte is zero and would otherwise end the expected
    // string after two bytes.
    EXPECT_EQ(ReadFileBytes(folder / "c.bin"), std::string("\x01\x02\x00\xFF", 4));
}

TEST_F(FilesTest, ReplacingOverwritesAndLeavesNoTemporary) {
    // The old contents are longer than the new ones, so a writer that overwrote in place without
    // truncating would leave a tail.
    folder.Write("records.dat", "old and longer contents");
    const WriteBuffer buffers[] = {Text("new")};
    EXPECT_TRUE(WriteFileReplacing(folder / "records.dat", buffers));
    EXPECT_EQ(ReadFileBytes(folder / "records.dat"), "new");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"records.dat"});
}

TEST_F(FilesTest, WriteNewFileRefusesAnExistingFile) {
    folder.Write("shot.jpg", "keep me");
    const WriteBuffer buffers[] = {Text("other")};
    EXPECT_EQ(WriteNewFile(folder / "shot.jpg", buffers), WriteResult::AlreadyExists);
    EXPECT_EQ(ReadFileBytes(folder / "shot.jpg"), "keep me");
    // A folder takes the name just as a file does, and the result is AlreadyExists, not Failed.
    fs::create_directory(folder / "dir");
    EXPECT_EQ(WriteNewFile(folder / "dir", buffers), WriteResult::AlreadyExists);
}

TEST_F(FilesTest, FailedWritesLeaveNothingBehind) {
    // The first buffer is good and the second claims 5 bytes at a null pointer, so the failure
    // comes after writing may have begun.
    const WriteBuffer broken[] = {Text("abc"), {nullptr, 5}};
    EXPECT_EQ(WriteNewFile(folder / "new.bin", broken), WriteResult::Failed);
    EXPECT_FALSE(fs::exists(folder / "new.bin")) << "a partly written file is removed";

    folder.Write("target.bin", "intact");
    // The target survives because it is replaced only once the temporary has been written in full.
    EXPECT_FALSE(WriteFileReplacing(folder / "target.bin", broken));
    EXPECT_EQ(ReadFileBytes(folder / "target.bin"), "intact");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"target.bin"});

    // A missing parent folder is an error; the writer does not create it.
    const WriteBuffer buffers[] = {Text("x")};
    EXPECT_EQ(WriteNewFile(folder / "missing" / "new.bin", buffers), WriteResult::Failed);
}

TEST_F(FilesTest, FailedReplaceOverAFolderKeepsItAndLeavesNoTemporary) {
    // The target is a non-empty folder: the move fails after the temporary was written.
    folder.Write("target/inside.txt", "inside");
    const WriteBuffer buffers[] = {Text("data")};
    EXPECT_FALSE(WriteFileReplacing(folder / "target", buffers));
    EXPECT_TRUE(fs::is_directory(folder / "target"));
    EXPECT_EQ(ReadFileBytes(folder / "target/inside.txt"), "inside");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"target"});

    // The parent is a file: the temporary cannot even be created.
    folder.Write("parent", "a file");
    EXPECT_FALSE(WriteFileReplacing(folder / "parent" / "child.bin", buffers));
    EXPECT_EQ(ReadFileBytes(folder / "parent"), "a file");
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"parent", "target"}));
}

// The name is the target's full path with the time, the counter and ".tmp" added, so the temporary
// lies in the target's own folder. The time is signed, and the counter prints up to the largest
// 64-bit value.
TEST_F(FilesTest, TemporaryNames) {
    EXPECT_EQ(TemporaryName("/x/ChariotRaces.dat", 123, 7).string(), "/x/ChariotRaces.dat.123.7.tmp");
    EXPECT_EQ(TemporaryName("a.bin", -5, 0).string(), "a.bin.-5.0.tmp");
    EXPECT_EQ(TemporaryName("a.bin", FixedTime, 18446744073709551615u).string(),
              "a.bin.638400000000000000.18446744073709551615.tmp");
}

TEST_F(FilesTest, CollidingTemporaryNameMovesOnToTheNextCounter) {
    const fs::path target = folder / "records.dat";
    // The write below first tries counter 40, finds the stale file there and succeeds with 41.
    SetTemporaryNameSourceForTesting(FixedTime, 40);
    const fs::path stale = TemporaryName(target, FixedTime, 40);
    folder.Write(stale.filename().string(), "another writer's temporary");

    const WriteBuffer buffers[] = {Text("fresh")};
    EXPECT_TRUE(WriteFileReplacing(target, buffers));
    EXPECT_EQ(ReadFileBytes(target), "fresh");
    EXPECT_EQ(ReadFileBytes(stale), "another writer's temporary") << "someone else's file is left alone";
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"records.dat", stale.filename().string()}));

    // Counter values 40 and 41 were used; the next write starts at 42.
    folder.Write(TemporaryName(target, FixedTime, 42).filename().string(), "x");
    folder.Write(TemporaryName(target, FixedTime, 43).filename().string(), "x");
    EXPECT_TRUE(WriteFileReplacing(target, buffers));
    // The target and the files at 40, 42 and 43 remain; the temporary at 44 became the target.
    EXPECT_EQ(Names(folder.Path()).size(), 4u);
}

TEST_F(FilesTest, ReplacingGivesUpAfter128TakenNames) {
    const fs::path target = folder / "records.dat";
    // Occupies counters 0 to 127, which are exactly the 128 names one write tries before it gives
    // up.
    for (std::uint64_t n = 0; n < 128; ++n)
        folder.Write(TemporaryName(target, FixedTime, n).filename().string(), "taken");
    SetTemporaryNameSourceForTesting(FixedTime, 0);
    const WriteBuffer buffers[] = {Text("data")};
    EXPECT_FALSE(WriteFileReplacing(target, buffers));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(Names(folder.Path()).size(), 128u);

    // With the 128th name free the last attempt succeeds.
    fs::remove(TemporaryName(target, FixedTime, 127));
    // The failed write used up the counter, so it is set back to 0; otherwise the next write would
    // start beyond the name just freed.
    SetTemporaryNameSourceForTesting(FixedTime, 0);
    EXPECT_TRUE(WriteFileReplacing(target, buffers));
    EXPECT_EQ(ReadFileBytes(target), "data");
    // 127 taken names and the target itself.
    EXPECT_EQ(Names(folder.Path()).size(), 128u);
}

// ---- InputFile ----

TEST_F(FilesTest, InputFileOpenSeekReadClose) {
    // Ten bytes whose values equal their offsets, so each read shows where it started.
    folder.Write("data.bin", "0123456789");
    InputFile file;
    char buffer[16] = {};

    EXPECT_EQ(file.Read(buffer, 4), 0u) << "closed";
    EXPECT_FALSE(file.Seek(0));
    EXPECT_FALSE(file.Open(folder / "missing.bin"));
    EXPECT_FALSE(file.IsOpen());

    ASSERT_TRUE(file.Open(folder / "data.bin"));
    EXPECT_EQ(file.Size(), 10);
    EXPECT_EQ(file.Position(), 0);
    EXPECT_EQ(file.Read(buffer, 0), 0u);
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file.Position(), 4);

    // Only two of the ten bytes lie past offset 8, so a request for 4 returns 2 and leaves the
    // position at the end.
    EXPECT_TRUE(file.Seek(8));
    EXPECT_EQ(file.Read(buffer, 4), 2u) << "short read at the end";
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(file.Position(), 10);
    EXPECT_EQ(file.Read(buffer, 4), 0u);

    EXPECT_TRUE(file.Seek(2)) << "a seek clears the end-of-file state";
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "234");
    // A refused seek leaves the position where the last read put it, at 2 + 3 = 5.
    EXPECT_FALSE(file.Seek(-1));
    EXPECT_EQ(file.Position(), 5);

    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0);
    EXPECT_EQ(file.Position(), 0);
    EXPECT_EQ(file.Read(buffer, 4), 0u);
}

TEST_F(FilesTest, InputFileReopensAndRefusesFolders) {
    folder.Write("a.bin", "aaaa");
    folder.Write("b.bin", "bb");
    InputFile file;
    ASSERT_TRUE(file.Open(folder / "a.bin"));
    char buffer[4];
    file.Read(buffer, 3);
    // Opening over an open file switches to the new one and starts at 0, not at the 3 reached in
    // a.bin.
    ASSERT_TRUE(file.Open(folder / "b.bin"));
    EXPECT_EQ(file.Size(), 2);
    EXPECT_EQ(file.Position(), 0);

    fs::create_directory(folder / "dir");
    // A failed Open does not fall back to the file opened before: b.bin is closed as well and the
    // size reads 0.
    EXPECT_FALSE(file.Open(folder / "dir"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0);

    folder.Write("empty.bin", "");
    // An empty file counts as open, unlike a missing one, although both have size 0.
    ASSERT_TRUE(file.Open(folder / "empty.bin"));
    EXPECT_EQ(file.Size(), 0);
    EXPECT_EQ(file.Read(buffer, 4), 0u);
}

TEST_F(FilesTest, ReadWholeFile) {
    // The explicit length of 10 keeps the zero byte and the text after it. Line endings must come
    // back untranslated.
    folder.Write("text.txt", std::string("line\r\n\0end", 10));
    EXPECT_EQ(ReadWholeFile(folder / "text.txt"), std::string("line\r\n\0end", 10));
    EXPECT_EQ(ReadWholeFile(folder / "missing.txt"), std::nullopt);
    fs::create_directory(folder / "dir");
    EXPECT_EQ(ReadWholeFile(folder / "dir"), std::nullopt);
    // Large enough to catch a read that stops after a first, partial chunk.
    const std::string big(200000, 'q');
    folder.Write("big.txt", big);
    EXPECT_EQ(ReadWholeFile(folder / "big.txt"), big);
}

// ---- FindCaseInsensitive ----

TEST_F(FilesTest, FindCaseInsensitive) {
    folder.Write("VUR3.BF", "");
    folder.Write("Sound/GameSnd.SP0", "");
    folder.Write("Movies/Intro.bik", "");
    // These two names differ only in case, so the test needs a file system that keeps them apart.
    folder.Write("readme.TXT", "");
    folder.Write("README.txt", "");
    const fs::path root = folder.Path();
    // Both slashes separate parts, and empty or "." parts are skipped: ".\\movies//INTRO.BIK" is
    // looked up as movies, then INTRO.BIK. In byte order 'R' (0x52) comes before 'r' (0x72), so
    // "Readme.Txt" finds README.txt.
    struct Case {
        const char* name;
        std::optional<fs::path> expected;
    } const cases[] = {
        {"vur3.bf", root / "VUR3.BF"},
        {"VUR3.BF", root / "VUR3.BF"},
        {"sound\\gamesnd.sp0", root / "Sound/GameSnd.SP0"},
        {"SOUND/GAMESND.SP0", root / "Sound/GameSnd.SP0"},
        {".\\movies//INTRO.BIK", root / "Movies/Intro.bik"},
        {"Sound/", root / "Sound"},
        {"", root},
        {"readme.TXT", root / "readme.TXT"}, // the exact spelling wins
        {"Readme.Txt", root / "README.txt"}, // otherwise the first in byte order
        {"missing.bin", std::nullopt},
        {"sound/missing.sp0", std::nullopt},
        {"vur3.bf/inside", std::nullopt}, // a file is not a folder
        {"..", std::nullopt},
        {"Sound/../VUR3.BF", std::nullopt}, // never climbs out
        {"/VUR3.BF", root / "VUR3.BF"},     // a leading separator stays below the folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindCaseInsensitive(root, c.name), c.expected) << '"' << c.name << '"';
}

} // namespace
