/*
 * Checks how names are brought to one spelling and how a name is resolved to bytes, either in a
 * loose file on disk or in an archive. The tests write real files and archives into temporary
 * folders, read the archive indexes back and hand both to Files, which is then asked name by name.
 * The loose folder comes first, then the archives in their listed order. Names that would lead
 * outside the folder must fall through to the archives.
 */
#include "audio/assets/Files.h"

#include "audio/assets/Names.h"
#include "support/AudioArchiveWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Engine::Audio::Assets;
using namespace Karnwick::Testing;

namespace {

// Writes the archive and its index under the folder, then reads the index back. A failed read is
// only an EXPECT, so the test goes on with the archive as it stands after the failure.
std::shared_ptr<const Archive> ReadArchive(const TempFolder& folder, std::string_view base,
                                           const AudioArchiveWriter& writer) {
    const auto [fat, big] = writer.Write(folder.Path(), base);
    auto archive = std::make_shared<Archive>();
    std::string error;
    EXPECT_TRUE(ReadArchiveIndex(*archive, fat, big, error)) << error;
    return archive;
}

TEST(AudioNames, NormalisingAndComposing) {
    EXPECT_EQ(NormalizeName("Sound\\English\\LINE.Wav"), "sound/english/line.wav");
    // Only the ASCII T is lowered: the UTF-8 bytes C3 89 stay as they are instead of becoming C3
    // A9.
    EXPECT_EQ(NormalizeName("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");
    // One .sb0 ending is taken off, in either case, so a.sb0.sb0 keeps its first one and .sb0
    // alone leaves an empty key.
    struct Bank {
        const char* name;
        const char* key;
    } const banks[] = {{"Common.SB0", "common"},
                       {".sb0", ""},
                       {"x.sb0", "x"},
                       {"a.sb0.sb0", "a.sb0"},
                       {"Music\\Deck", "music/deck"}};
    for (const Bank& bank : banks)
        EXPECT_EQ(NormalizeBankName(bank.name), bank.key) << bank.name;
    struct Path {
        const char* folder;
        const char* prefix;
        const char* name;
        const char* path;
    } const paths[] = {
        {"sound", "", "a.wav", "sound/a.wav"},
        {"", "", "A.WAV", "a.wav"},
        {"Sound\\", "ENGLISH", "LINES\\HELLO.WAV", "sound/english/lines/hello.wav"},
        {"sound/", "french", "x.wav", "sound/french/x.wav"},
        {"", "english", "x.wav", "english/x.wav"},
    };
    for (const Path& p : paths)
        EXPECT_EQ(ComposeAudioPath(p.folder, p.prefix, p.name), p.path) << p.folder << " " << p.name;
}

TEST(AudioFiles, LooseFilesComeFirstAndNeverLeaveTheFolder) {
    TempFolder outside(false);
    outside.Write("secret.wav", "outside the game folder");
    TempFolder game(false);
    const std::filesystem::path folder = game / "game";
    game.Write("game/Sound/Loose.WAV", "loose bytes");
    game.Write("sibling.wav", "beside the game folder");
    game.Write("game/\xFF.wav", "a name that is not UTF-8");
    // A folder that bears a file's name must not count as a loose file; the lookup goes on to the
    // first archive.
    std::filesystem::create_directories(folder / "Sound" / "dir.wav");
    // A loose file of 4 GiB (sparse) hides the archives' entry of its name.
    game.Write("game/huge.wav", "");
    std::filesystem::resize_file(folder / "huge.wav", std::uintmax_t{1} << 32);

    AudioArchiveWriter first, second;
    for (const char* name :
         {"sound/loose.wav", "../sibling.wav", "\xFF.wav", "huge.wav", "sound/dir.wav", "both"})
        first.Entry(name, "first archive");
    // Joining an absolute path to a folder with std::filesystem drops the folder, so such a name
    // would reach the real file outside if it were simply joined.
    first.Entry(outside.Path().string() + "/secret.wav", "first archive");
    second.Entry("both", "second archive").Entry("only-second", "second archive");
    Files files{folder, {ReadArchive(game, "first", first), ReadArchive(game, "second", second)}};

    struct Case {
        std::string name;
        const char* from; // "loose", "first", "second" or "none"
    } const cases[] = {
        {"SOUND\\LOOSE.wav", "loose"},
        {"sound/loose.wav", "loose"},
        {"../sibling.wav", "first"},
        {"\xFF.wav", "first"},
        {outside.Path().string() + "/secret.wav", "first"},
        {"huge.wav", "none"},
        {"sound/dir.wav", "first"},
        {"both", "first"},
        {"only-second", "second"},
        {"absent.wav", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Extent> found = files.Resolve(c.name);
        if (std::string(c.from) == "none") {
            EXPECT_FALSE(found);
            continue;
        }
        // Both checks leave the test on failure, since the lines below dereference the result and
        // its file.
        ASSERT_TRUE(found);
        ASSERT_TRUE(found->file);
        if (std::string(c.from) == "loose") {
            EXPECT_EQ(found->file->path, folder / "Sound" / "Loose.WAV");
            EXPECT_EQ(found->offset, 0u);
            EXPECT_EQ(found->size, 11u);
        } else {
            EXPECT_EQ(found->file->path.filename(), std::string(c.from) + ".BIG");
        }
    }
    // A loose file is a new File at every resolution; archive entries share theirs.
    EXPECT_NE(files.Resolve("sound/loose.wav")->file, files.Resolve("sound/loose.wav")->file);
    EXPECT_EQ(files.Resolve("both")->file, files.Resolve("BOTH")->file);
    // Without a folder only the archives answer.
    const Files archivesOnly{{}, files.archives};
    EXPECT_EQ(archivesOnly.Resolve("sound/loose.wav")->file->path.filename(), "first.BIG");
}

} // namespace
