/*
 * Checks how the game index is derived from a folder or from an archive name and version.
 * DetectGame returns 2 as soon as a file named vur3.bf exists, without reading it; otherwise it
 * reads the start of tovrin.bf, where version 37 means 0 and version 38 means 1.
 * GameForArchiveVersion makes the choice from a path and a version alone. Both ignore case in file
 * names and report failure by throwing std::runtime_error with a full message.
 */
#include "archive/GameDetection.h"

#include "support/ByteWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Karnwick::Testing;
using vur::Archive::DetectGame;
using vur::Archive::GameForArchiveVersion;

namespace {

struct FolderFile {
    std::string name;
    std::string bytes; // a name ending in "/" is a folder
};

// One folder to build and the outcome expected from it. The two archive names are tried as files
// only, so a folder with such a name counts as absent.
struct DetectionCase {
    const char* what;
    std::vector<FolderFile> files;
    int game;            // when no message
    std::string message; // "" for success; the folder path is appended to a message ending in " in "
};

// Magic, version and 36 filler bytes make up a 44-byte header. Detection needs just the first
// eight, which the rows that shorten it to eight and seven bytes confirm.
std::string Header(std::uint32_t version, std::string_view magic = std::string_view("BIG\0", 4)) {
    ByteWriter writer;
    writer.Bytes(magic).U32(version).Fill(36);
    return writer.String();
}

TEST(GameDetection, FoldersAndMessages) {
    const std::string expected = "Cannot detect the game: expected vur3.bf or a readable tovrin.bf in ";
    const DetectionCase cases[] = {
        {"empty folder", {}, 0, expected},
        {"vur3.bf, never read", {{"vur3.bf", ""}}, 2, ""},
        {"vur3.bf in capitals", {{"VUR3.BF", "x"}}, 2, ""},
        {"both archives", {{"vur3.bf", ""}, {"tovrin.bf", "garbage"}}, 2, ""},
        {"a folder named vur3.bf", {{"vur3.bf/", ""}, {"tovrin.bf", Header(37)}}, 0, ""},
        {"version 37", {{"tovrin.bf", Header(37)}}, 0, ""},
        {"version 38", {{"tovrin.bf", Header(38)}}, 1, ""},
        {"version 38, mixed case", {{"Tovrin.BF", Header(38)}}, 1, ""},
        {"only the first eight bytes", {{"tovrin.bf", Header(37).substr(0, 8)}}, 0, ""},
        {"version 39",
         {{"tovrin.bf", Header(39)}},
         0,
         "Cannot detect the game: unsupported tovrin.bf version 39 (expected 37 or 38)."},
        {"seven bytes",
         {{"tovrin.bf", Header(37).substr(0, 7)}},
         0,
         "Cannot detect the game: tovrin.bf has an incomplete BIG header."},
        {"BUG magic",
         {{"tovrin.bf", Header(38, std::string_view("BUG\0", 4))}},
         0,
         "Cannot detect the game: tovrin.bf is not a BIG archive."},
        {"a folder named tovrin.bf", {{"tovrin.bf/", ""}}, 0, expected},
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so files from an earlier row can't affect the result.
        TempFolder folder(false);
        for (const FolderFile& file : c.files) {
            if (file.name.back() == '/')
                std::filesystem::create_directories(folder / file.name);
            else
                folder.Write(file.name, file.bytes);
        }
        if (c.message.empty()) {
            EXPECT_EQ(DetectGame(folder.Path()), c.game);
            continue;
        }
        try {
            DetectGame(folder.Path());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            // This message ends with the folder path, which is known only at run time, so it is
            // completed here; the others are compared as they stand in the table.
            const std::string want = c.message == expected ? expected + folder.Path().string() : c.message;
            EXPECT_EQ(error.what(), want);
        }
    }
}

TEST(GameDetection, GameForArchiveVersion) {
    EXPECT_EQ(GameForArchiveVersion("tovrin.bf", 37), 0);
    // Version 37 gives game 0 whatever the file is called; the name matters only for version 38.
    EXPECT_EQ(GameForArchiveVersion("data/vur3.bf", 37), 0);
    EXPECT_EQ(GameForArchiveVersion("tovrin.bf", 38), 1);
    EXPECT_EQ(GameForArchiveVersion("data/VUR3.Bf", 38), 2);
    // The whole file name has to match, so an extra ending makes it an ordinary version 38
    // archive.
    EXPECT_EQ(GameForArchiveVersion("vur3.bf.old", 38), 1);
    try {
        // The error names the file without its directories.
        GameForArchiveVersion("some/dir/vur3.bf", 36);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot detect the game: unsupported vur3.bf version 36 (expected 37 or 38).");
    }
}

} // namespace
