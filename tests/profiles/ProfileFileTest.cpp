/*
 * Checks profile files byte by byte, from creation through parsing to the rewriting of progress,
 * for the game and campaign chosen with SelectGame. A file is 26 bytes of tag and name followed by
 * chunks, which have a 12-byte header and a checked CRC; progress lives in chunk 16. SaveProgress
 * works on the active profile, so SetActiveProfile has to come first. When a rewrite is refused or
 * fails, the old file must stay as it was.
 */
#include "profiles/ProfileFile.h"

#include <gtest/gtest.h>

#include "ProfileTestBase.h"
#include "core/config/Settings.h"
#include "profiles/Crc32.h"
#include "support/FileSizeLimit.h"
#include "support/ProfileFixtures.h"

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::Profiles;

using ProfileFileTest = ProfileTest;

ByteVector AsBytes(const std::string& text) {
    return ByteVector(text.begin(), text.end());
}

TEST_F(ProfileFileTest, CreatedFilesHaveTheLayoutOfEachGame) {
    // The sizes add up from the parts. For game 0 they are 26 bytes of file header, three chunk
    // headers of 12, and payloads of 126, 26 and 26, which gives 240. The later games add a
    // progress chunk: 12 + 2 + 4 * 4 = 30 bytes make 270 for game 1, and 12 + 2 + 7 * 4 = 42 make
    // 282 for game 2.
    struct Case {
        int game;
        int campaign;
        std::size_t size;
        const char* path;
        const char* tag;
    } cases[] = {
        {0, 0, 240, "Profiles/Ann/Profile.DAT", "VUR4"},
        {1, 0, 270, "VURVTHProfiles/Ann/Profile.DAT", "VUR4"},
        {1, 1, 270, "VURMaelithProfiles/Ann/Profile.DAT", "KML4"},
        {2, 0, 282, "VUR3Profiles/Ann/Profile.DAT", "VUR4"},
        {2, 2, 282, "VURDuskvaneProfiles/Ann/Profile.DAT", "KDW4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SelectGame(c.game, c.campaign);
        ASSERT_EQ(P::CreateProfileArchive("Ann", P::CurrentLayout()), 0);
        const std::string bytes = ReadFileBytes(folder / c.path);
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytes.substr(0, 4), c.tag);
        // The name field is 22 bytes, 11 units of two bytes, so ten letters still leave a zero
        // unit at the end. The explicit length is needed because the text contains zero bytes.
        EXPECT_EQ(bytes.substr(4, 22), std::string("A\0n\0n\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22));
        const P::ProfileArchive archive = P::ParseProfileArchive(AsBytes(bytes));
        ASSERT_TRUE(archive.valid);
        // The first game has no progress chunk, yet its file reads as valid with zero words below.
        ASSERT_EQ(archive.chunks.size(), c.game == 0 ? 3u : 4u);
        EXPECT_EQ(archive.chunks[0].id, 2u);
        EXPECT_EQ(archive.chunks[0].payload.size(), 126u);
        EXPECT_EQ(archive.chunks[1].id, 4u);
        EXPECT_EQ(archive.chunks[2].id, 8u);
        const P::Progress progress = P::ReadProfileFile(folder / c.path);
        EXPECT_TRUE(progress.valid);
        EXPECT_EQ(progress.words, P::UnlockWords{});
    }
}

TEST_F(ProfileFileTest, ChunkPayloadsAreByteExact) {
    // A reference to the global settings. They are copied first and put back as soon as the chunk
    // is built, so that later tests do not see these values.
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    const Engine::Config::VideoSettings saved = video;
    video.width = 1920;
    video.height = 1080;
    video.gamma = 90;
    video.contrast = 110;
    video.brightness = 120;
    video.vsyncEnabled = true;
    const ByteVector settings = P::BuildSettingsChunk();
    video = saved;
    ByteWriter expected;
    // Two single bytes come first and 32-bit words follow: 2 + 11 * 4 + 20 * 4 = 126, the payload
    // size checked in the test above.
    expected.U8(5).U8(1);
    for (const std::uint32_t w : {1920u, 1080u, 0u, 90u, 110u, 120u, 2u, 2u, 2u, 2u, 1u})
        expected.U32(w);
    for (int i = 0; i < 20; ++i)
        expected.U32(i == 9 ? 0 : 1);
    EXPECT_EQ(settings, expected.Data());

    ByteWriter chunk4;
    chunk4.U8(0).U8(1).F32(1.0f).F32(1.0f).F32(1.0f).U32(1).U32(1).U32(0);
    EXPECT_EQ(P::BuildChunk4(), chunk4.Data());
    ByteWriter chunk8;
    chunk8.U8(2).U8(1).U32(1).U32(1).U32(2).U32(1).U32(1).U32(1);
    EXPECT_EQ(P::BuildChunk8(), chunk8.Data());

    // Seven different words show which ones are written. The layout of game 2 stores all seven
    // under 0x0101, while that of game 1 stores the first four under 0x0100 and drops the rest.
    const P::UnlockWords words = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(P::BuildProgressChunk(words, P::LayoutFor(2, 0)),
              ProgressPayload(0x0101, {1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(P::BuildProgressChunk(words, P::LayoutFor(1, 0)), ProgressPayload(0x0100, {1, 2, 3, 4}));
}

TEST_F(ProfileFileTest, DamagedFilesAreInvalid) {
    // The empty last field lets the fixture write the right CRC; a value there, as in the bad CRC
    // case below, is written in its place.
    const ProfileChunkFixture good{16, ProgressPayload(0x0101, {1, 2, 3, 4, 5, 6, 7}), {}};
    const ByteVector valid = ProfileFileBytes("VUR4", "Ann", {good});
    // Shows that the undamaged file parses, so that each case below fails because of its damage.
    ASSERT_TRUE(P::ParseProfileArchive(valid).valid);

    struct Case {
        const char* what;
        ByteVector bytes;
    };
    // One byte short of the 26-byte file header.
    ByteVector shortFile(valid.begin(), valid.begin() + 25);
    ByteVector badCrc = ProfileFileBytes("VUR4", "Ann", {{16, good.payload, 0x12345678u}});
    ByteVector cutHeader = valid;
    // Leaves 11 of the 12 bytes of the first chunk header.
    cutHeader.resize(26 + 11);
    ByteVector pastEnd = valid;
    // The chunk header still gives the full length, which now reaches one byte beyond the end of
    // the file.
    pastEnd.pop_back();
    std::vector<Case> cases = {
        {"25 bytes", shortFile},          {"another campaign's tag", ProfileFileBytes("KDW4", "Ann", {good})},
        {"bad chunk CRC", badCrc},        {"chunk header cut short", cutHeader},
        {"length past the end", pastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const P::ProfileArchive archive = P::ParseProfileArchive(c.bytes);
        EXPECT_FALSE(archive.valid);
        // A failed parse hands out no chunks, not even those read before the fault.
        EXPECT_TRUE(archive.chunks.empty());
    }
    // A header without chunks is a valid archive; whether progress is required is decided later,
    // by ReadProfileFile.
    EXPECT_TRUE(P::ParseProfileArchive(ProfileFileBytes("VUR4", "Ann", {})).valid);
}

TEST_F(ProfileFileTest, ProgressChunkVersions) {
    EXPECT_TRUE(P::ParseProgressChunk(ProgressPayload(0x0100, {1, 2, 3, 4})).valid);
    // Version 0x0101 needs at least seven words. The eighth, 99, is ignored, while six words are
    // refused below.
    P::Progress seven = P::ParseProgressChunk(ProgressPayload(0x0101, {1, 2, 3, 4, 5, 6, 7, 99}));
    EXPECT_TRUE(seven.valid);
    EXPECT_EQ(seven.words, (P::UnlockWords{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(P::ParseProgressChunk(ProgressPayload(0x0101, {1, 2, 3, 4, 5, 6})).valid);
    EXPECT_FALSE(P::ParseProgressChunk(ProgressPayload(0x0102, {1, 2, 3, 4, 5, 6, 7})).valid);
    // Too short even for the two-byte version.
    EXPECT_FALSE(P::ParseProgressChunk(ByteVector{1}).valid);
}

TEST_F(ProfileFileTest, ReadingNeedsAProgressChunkOutsideTheFirstGame) {
    const ByteVector noProgress = ProfileFileBytes("VUR4", "Ann", {{2, {1, 2}, {}}});
    const auto path = folder.Write("p/Profile.DAT", noProgress);
    EXPECT_FALSE(P::ReadProfileFile(path).valid);
    EXPECT_NE(LogText().find("[error] Failed to parse profile '" + path.string() + "'"), std::string::npos);
    // The same file becomes valid for the first game, so the demand for a progress chunk comes
    // from the selected game and not from the file.
    SelectGame(0, 0);
    EXPECT_TRUE(P::ReadProfileFile(path).valid);
    SelectGame(2, 0);
    EXPECT_FALSE(P::ReadProfileFile(folder / "none/Profile.DAT").valid);
    EXPECT_NE(LogText().find("Failed to open profile"), std::string::npos);
}

TEST_F(ProfileFileTest, TwoProgressChunksReadTheLastAndRewriteBoth) {
    SelectGame(1, 0);
    const ByteVector unknown = {9, 9, 9};
    const auto path = folder.Write("VURVTHProfiles/Ann/Profile.DAT",
                                   ProfileFileBytes("VUR4", "Ann",
                                                    {{16, ProgressPayload(0x0101, {1, 1, 1, 1, 1, 1, 1}), {}},
                                                     {77, unknown, {}},
                                                     {16, ProgressPayload(0x0100, {2, 2, 2, 2}), {}}}));
    // The last chunk replaces the result as a whole: it has four words, so the other three are 0
    // and not the 1s of the first chunk.
    EXPECT_EQ(P::ReadProfileFile(path).words, (P::UnlockWords{2, 2, 2, 2, 0, 0, 0}));

    P::SetActiveProfile("Ann", path, 0);
    P::SaveProgress({5, 6, 7, 8, 9, 10, 11});
    const std::string after = ReadFileBytes(path);
    // Both progress chunks take the form of the current game, so the first shrinks from seven
    // words to four. The chunk with the unknown id keeps its place and its bytes.
    const ByteVector expected = ProfileFileBytes("VUR4", "Ann",
                                                 {{16, ProgressPayload(0x0100, {5, 6, 7, 8}), {}},
                                                  {77, unknown, {}},
                                                  {16, ProgressPayload(0x0100, {5, 6, 7, 8}), {}}});
    EXPECT_EQ(AsBytes(after), expected);
}

TEST_F(ProfileFileTest, RewriteRefusesMissingOrInvalidProgress) {
    const auto path =
        folder.Write("VUR3Profiles/Ann/Profile.DAT", ProfileFileBytes("VUR4", "Ann", {{2, {1}, {}}}));
    const std::string before = ReadFileBytes(path);
    P::SaveProgress({1, 2, 3, 4, 5, 6, 7});
    EXPECT_NE(LogText().find("player profile: unable to save progress without an active profile"),
              std::string::npos);
    P::SetActiveProfile("Ann", path, 0);
    P::SaveProgress({1, 2, 3, 4, 5, 6, 7});
    EXPECT_NE(
        LogText().find("profile archive: progress chunk is missing or invalid in '" + path.string() + "'"),
        std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), before);
    // The payload claims version 0x0101 but has one byte after it, far less than seven words. An
    // invalid chunk is reported with another message than an absent one.
    folder.Write("VUR3Profiles/Ann/Profile.DAT", ProfileFileBytes("VUR4", "Ann", {{16, {1, 1, 0}, {}}}));
    const std::string invalid = ReadFileBytes(path);
    P::SaveProgress({1, 2, 3, 4, 5, 6, 7});
    EXPECT_NE(LogText().find("profile archive: progress chunk is invalid in"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), invalid);
}

TEST_F(ProfileFileTest, RewriteFailingPartWayKeepsTheOldFile) {
    // A profile file large enough that the size limit cuts its rewrite short.
    const ProfileChunkFixture big{77, ByteVector(6000, 0xAB), {}};
    const auto path = folder.Write(
        "VUR3Profiles/Ann/Profile.DAT",
        ProfileFileBytes("VUR4", "Ann", {{16, ProgressPayload(0x0101, {1, 1, 1, 1, 1, 1, 1}), {}}, big}));
    const std::string before = ReadFileBytes(path);
    P::SetActiveProfile("Ann", path, 0);
    {
        // Lives in its own block so that the limit is lifted before the files and the log are
        // examined.
        FileSizeLimit limit(4096);
        P::SaveProgress({2, 2, 2, 2, 2, 2, 2});
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    // Counts what is in the profile folder: the profile file should be alone there, without a
    // partly written copy beside it.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
    EXPECT_NE(LogText().find("profile archive: unable to write"), std::string::npos);
}

TEST_F(ProfileFileTest, CreationRefusesBadNamesAndExistingFolders) {
    EXPECT_EQ(P::CreateProfileArchive("", P::CurrentLayout()), 1);
    EXPECT_EQ(P::CreateProfileArchive("a_b", P::CurrentLayout()), 1);
    EXPECT_EQ(P::CreateProfileArchive("Ann", P::CurrentLayout()), 0);
    EXPECT_EQ(P::CreateProfileArchive("Ann", P::CurrentLayout()), 2);
    // A plain file now has the name of the first game's root folder, so no profile folder can be
    // made under it. The result is 2, the same as for an existing profile.
    folder.Write("Profiles", "a file where the root should be");
    SelectGame(0, 0);
    EXPECT_EQ(P::CreateProfileArchive("Bob", P::CurrentLayout()), 2);
    EXPECT_NE(LogText().find("profile archive: unable to create '"), std::string::npos);
}

} // namespace
