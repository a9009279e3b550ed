// The movie decoder over small movies written by the fixture writer: pictures, frame counts, the Bink
// prefix, seeks, stills, bad input and what it posts to the movie audio service.
#include "core/Log.h"
#include "core/config/GameSettings.h"
#include "movies/MovieDecoder.h"
#include "support/MovieAudioDouble.h"
#include "support/MovieWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace Engine::Movies;
using Karnwick::Testing::BinkSpec;
using Karnwick::Testing::ColourMovieSpec;
using Karnwick::Testing::MovieAudioDouble;
using Karnwick::Testing::ReadLog;
using Karnwick::Testing::Rgb;
using Karnwick::Testing::TempFolder;

// Picture n of the movie has the colour at index n - 1, because seeks count pictures from one.
// Neighbouring colours differ in some channel by far more than the tolerance of 6, so a decoder
// that is one picture early or late fails the colour check.
const std::vector<Rgb> TenColours = {{200, 30, 30}, {30, 200, 30},  {30, 30, 200},   {200, 200, 30},
                                     {30, 200, 200}, {200, 30, 200}, {120, 120, 120}, {240, 240, 240},
                                     {16, 16, 16},   {90, 160, 60}};

// Size and rate stay at the spec's defaults, which the tests below expect to be 64 x 48 and ten
// pictures a second. Changing those defaults changes the expected sizes, durations and frame
// counts here.
std::vector<std::uint8_t> TenColourMovie() {
    ColourMovieSpec movie;
    movie.frames = TenColours;
    return Karnwick::Testing::WriteColourMp4(movie);
}

// The picture's centre pixel is the colour within the YUV round trip's error.
void ExpectColour(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, Rgb colour) {
    // A fatal assertion in a helper returns from the helper alone, so the null check protects the
    // reads below while the calling test goes on.
    ASSERT_NE(pixels, nullptr);
    // Four bytes a pixel in the order blue, green, red, alpha, with no padding between rows. For
    // 64 x 48 the centre is pixel 24 * 64 + 32 = 1568, byte 6272.
    const std::uint8_t* p = pixels + (std::size_t{height / 2} * width + width / 2) * 4;
    EXPECT_NEAR(p[0], colour.b, 6);
    EXPECT_NEAR(p[1], colour.g, 6);
    EXPECT_NEAR(p[2], colour.r, 6);
    EXPECT_EQ(p[3], 255);
}

// The decoder is one global object, so each test has to leave it closed for the next. TearDown
// runs before the members are destroyed, which releases the movie file before its folder goes
// away.
class MovieDecoder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Engine::Log::Open()); }
    void TearDown() override {
        CloseDecoder();
        Engine::Log::Close();
    }
    // Closes the log so that everything written so far can be read back, then opens it again
    // because the test and TearDown still expect an open one.
    std::string Log() {
        Engine::Log::Close();
        std::string log = ReadLog();
        Engine::Log::Open();
        return log;
    }
    TempFolder folder;
    MovieAudioDouble audio;
};

TEST_F(MovieDecoder, Mp4PicturesAreTheEncodedColoursInOrder) {
    // The flag says whether the source is Bink, and the last argument is the audio track handed to
    // the audio service.
    ASSERT_TRUE(OpenVideoSource(folder.Write("colours.mp4", TenColourMovie()), false, 2));
    const auto& decoder = Decoder();
    EXPECT_EQ(decoder.width, 64u);
    EXPECT_EQ(decoder.height, 48u);
    EXPECT_EQ(decoder.frameCount, 10u);
    // The rate is a fraction of two integers; the factor 1.0 makes the division a floating-point
    // one, so a rate such as 25/2 would not be cut to 12.
    EXPECT_EQ(decoder.rateNum * 1.0 / decoder.rateDen, 10.0);
    // 64 * 48 * 4 is 12288 bytes of picture; the slack on top depends on the width and is part of
    // the same allocation.
    EXPECT_EQ(decoder.pixels.size(), 64u * 48u * 4u + FrameBufferSlack(64));
    const std::uint8_t* buffer = decoder.pixels.data();
    for (const Rgb& colour : TenColours) {
        std::uint32_t width = 0, height = 0;
        double duration = 0;
        const std::uint8_t* pixels = CurrentFrame(width, height, duration);
        // Since each picture lands in the same memory, a pointer from one call shows the next
        // picture after the following call. A caller that needs the old one has to copy it first.
        EXPECT_EQ(pixels, buffer) << "one frame buffer for the whole movie";
        EXPECT_EQ(width, 64u);
        EXPECT_EQ(height, 48u);
        EXPECT_NEAR(duration, 0.1, 1e-9);
        ExpectColour(pixels, width, height, colour);
    }
    std::uint32_t width = 0, height = 0;
    double duration = 0;
    // The eleventh request finds no picture left, and null is how the decoder reports the end of
    // the movie.
    EXPECT_EQ(CurrentFrame(width, height, duration), nullptr);
}

TEST_F(MovieDecoder, SeeksClampToTheMovieAndReuseTheLastPicture) {
    ASSERT_TRUE(OpenVideoSource(folder.Write("colours.mp4", TenColourMovie()), false, 0));
    // Picture numbers start at one and are clamped to 1..10, so the index shown is clamp(asked) -
    // 1: 0 gives index 0, 99 gives index 9 and 4 gives index 3. The second 4 asks for the picture
    // already decoded, and the 1 after it has to go backwards.
    const struct {
        std::uint32_t asked;
        std::size_t shown;
    } cases[] = {{0, 0}, {99, 9}, {4, 3}, {4, 3}, {1, 0}, {10, 9}};
    for (const auto& c : cases) {
        std::uint32_t width = 0, height = 0;
        ExpectColour(SeekToFrame(c.asked, width, height), width, height, TenColours[c.shown]);
    }
    // After a seek the pictures go on from there.
    std::uint32_t width = 0, height = 0;
    // The seek itself uses up picture 3, so the next plain request returns picture 4, at index 3.
    ExpectColour(SeekToFrame(3, width, height), width, height, TenColours[2]);
    double duration = 0;
    ExpectColour(CurrentFrame(width, height, duration), width, height, TenColours[3]);
    // The log holds the clamped number, not the 99 that was asked for.
    EXPECT_NE(Log().find("[info] movie-dec: seeked to frame 10/10"), std::string::npos);
}

TEST_F(MovieDecoder, BinkOpensAtOffsetZeroOrBehindAThirtyBytePrefix) {
    // The prefix is found from the bytes and not from the extension, as .bik files open both with
    // and without it. A movie that starts at any offset other than 0 or 30, here 12, is refused.
    const struct {
        const char* name;
        std::uint32_t prefix;
        bool opens;
    } cases[] = {{"plain.bik", 0, true}, {"prefixed.int", 30, true}, {"PREFIXED.BIK", 30, true},
                 {"shifted.bik", 12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinkSpec spec;
        spec.frames = 7;
        spec.prefix = c.prefix;
        const auto path = folder.Write(c.name, Karnwick::Testing::WriteBink(spec));
        ASSERT_EQ(OpenVideoSource(path, IsBinkName(path), 0), c.opens);
        if (c.opens) {
            const auto& decoder = Decoder();
            // Offset and length describe the movie inside the file. The audio service gets the
            // same offset, because it opens the file by itself and has to skip the same prefix.
            EXPECT_EQ(decoder.input.baseOffset, c.prefix);
            EXPECT_EQ(static_cast<std::int64_t>(decoder.input.length), decoder.input.file.Size() - c.prefix);
            EXPECT_EQ(decoder.frameCount, 7u);
            EXPECT_EQ(decoder.width, 32u);
            ASSERT_EQ(audio.opens.size(), 1u);
            EXPECT_EQ(audio.opens[0].offset, c.prefix);
            EXPECT_TRUE(audio.opens[0].bink);
            std::uint32_t width = 0, height = 0;
            double duration = 0;
            const std::uint8_t* pixels = CurrentFrame(width, height, duration);
            ASSERT_NE(pixels, nullptr);
            // Frames of zero bytes decode to one flat dark colour.
            ASSERT_EQ(width * height, 32u * 32u);
            // Index i % 4 is the same channel of the first pixel, so the loop shows that all
            // pixels are equal to it.
            for (std::size_t i = 0; i < std::size_t{width} * height * 4; ++i)
                ASSERT_EQ(pixels[i], pixels[i % 4]) << i;
            EXPECT_LT(pixels[0] + pixels[1] + pixels[2], 3 * 64);
        }
        // Runs for the refused file as well, and the recorded opens are cleared so that the next
        // case again finds exactly one.
        CloseDecoder();
        audio.opens.clear();
    }
}

TEST_F(MovieDecoder, FileWindowCallbacksStayInsideTheWindow) {
    // The file is 48 bytes: 30 of padding and an 18-byte window that starts at "BIK". Positions
    // given to and returned by the callbacks count from the window's start, so 0 means byte 30 of
    // the file.
    const auto path = folder.Write("window.bin", std::string(30, 'p') + std::string("BIKdata-0123456789"));
    MovieInput input;
    ASSERT_TRUE(input.file.Open(path));
    input.baseOffset = 30;
    input.length = 18;
    ASSERT_TRUE(input.file.Seek(30));
    // The rows run in order and each starts where the last good seek ended. The size query answers
    // 18 without moving, then 4, 4 - 2 = 2 and 18 - 3 = 15. Position 19 lies past the end and is
    // refused with -22, leaving the position at 18, so -3 gives 15. From there -16 would reach -1
    // and is refused too. The last row's extra flag bit is ignored, and the position ends at 1.
    const struct {
        std::int64_t offset;
        int whence;
        std::int64_t result;
    } seeks[] = {{0, 0x10000 /* size */, 18}, {4, SEEK_SET, 4},   {-2, SEEK_CUR, 2},  {-3, SEEK_END, 15},
                 {0, SEEK_END, 18},          {19, SEEK_SET, -22}, {-3, SEEK_CUR, 15},  {-16, SEEK_CUR, -22}, {1, SEEK_END, -22},
                 {0, 7, -22},                {1, SEEK_SET | 0x20000, 1}};
    for (const auto& s : seeks)
        EXPECT_EQ(SeekInput(&input, s.offset, s.whence), s.result) << s.offset << " " << s.whence;
    std::uint8_t bytes[8] = {};
    // A read of zero bytes is an invalid argument and not an end of file, so it gets -22. The next
    // read starts at window position 1, which is why its text lacks the B.
    EXPECT_EQ(ReadPacket(&input, bytes, 0), -22);
    ASSERT_EQ(ReadPacket(&input, bytes, 8), 8);
    EXPECT_EQ(std::string(bytes, bytes + 8), "IKdata-0");
    ASSERT_EQ(SeekInput(&input, 0, SEEK_END), 18);
    EXPECT_EQ(ReadPacket(&input, bytes, 8), -541478725) << "AVERROR_EOF at the end";
}

TEST_F(MovieDecoder, BadSourcesFailToOpen) {
    const std::vector<std::uint8_t> movie = TenColourMovie();
    BinkSpec noFrames;
    noFrames.frames = 0; // no frame index: FFmpeg's Bink demuxer cannot seek it
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"garbage.mp4", std::vector<std::uint8_t>(4000, 0x5A)},
        {"truncated.mp4", std::vector<std::uint8_t>(movie.begin(), movie.begin() + movie.size() / 3)},
        {"empty.mp4", {}},
        {"nobik.bik", std::vector<std::uint8_t>(100, 'x')},
        {"short.bik", {'B', 'I'}},
        {"header-only.int", std::vector<std::uint8_t>{'B', 'I', 'K', 'i', 0, 0, 0, 0}},
        {"no-frames.bik", Karnwick::Testing::WriteBink(noFrames)},
        {"missing.mp4", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing file is only named and not written, while empty.mp4 does exist with zero
        // bytes; both have to fail in the same way.
        const auto path = std::string(c.name) == "missing.mp4" ? folder / "missing.mp4" : folder.Write(c.name, c.bytes);
        EXPECT_FALSE(OpenVideoSource(path, IsBinkName(path), 0));
        // A failed open may stop halfway, so closing after it has to be allowed and has to leave
        // neither a codec nor a frame buffer behind.
        CloseDecoder();
        EXPECT_EQ(Decoder().codec, nullptr);
        EXPECT_TRUE(Decoder().pixels.empty());
    }
    // The soundtrack is opened only for a source whose pictures open, so a bad file never reaches
    // the audio service.
    EXPECT_TRUE(audio.opens.empty());
    EXPECT_NE(Log().find("[warn] movie-dec: avformat_open_input failed for '"), std::string::npos);
}

TEST_F(MovieDecoder, StillsOpenAsOnePremultipliedPictureWithinTheSizeLimit) {
    // The limit applies to each side by itself: 16385 x 1 is tiny in area and is still refused.
    const struct {
        const char* name;
        std::uint32_t width, height;
        bool opens;
    } cases[] = {{"art.png", 20, 10, true}, {"art.jpg", 16, 16, true}, {"wide.png", 16385, 1, false},
                 {"tall.png", 1, 16385, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        Karnwick::Testing::WriteStill(path, c.width, c.height, {10, 100, 250});
        ASSERT_EQ(OpenStillSource(path), c.opens);
        if (c.opens) {
            std::uint32_t width = 0, height = 0;
            double duration = 0;
            ExpectColour(CurrentFrame(width, height, duration), width, height, {10, 100, 250});
            EXPECT_EQ(width, c.width);
            EXPECT_TRUE(Decoder().still);
            EXPECT_EQ(Decoder().frameCount, 1u);
            // A still reports one thirtieth of a second like a short frame; keeping it on screen
            // is left to the caller.
            EXPECT_NEAR(duration, 1.0 / 30, 1e-9);
            EXPECT_EQ(CurrentFrame(width, height, duration), nullptr) << "a still is handed out once";
            EXPECT_NE(SeekToFrame(5, width, height), nullptr) << "a seek shows it again";
        }
        CloseDecoder();
    }
    // These bytes begin with a valid PNG signature, so the failure comes from the contents after
    // it and not from an unknown format.
    EXPECT_FALSE(OpenStillSource(folder.Write("bad.png", std::string("\x89PNG\r\n\x1a\n garbage"))));
    CloseDecoder();
    EXPECT_TRUE(audio.opens.empty());
}

TEST_F(MovieDecoder, SoundtrackFollowsThePictures) {
    // The volume is a global setting, so the old value is put back at the end of the test.
    const float savedVolume = Engine::Config::MusicVolume();
    Engine::Config::SetMusicVolume(0.25f);
    const auto path = folder.Write("colours.mp4", TenColourMovie());
    ASSERT_TRUE(OpenVideoSource(path, false, 3));
    ASSERT_EQ(audio.opens.size(), 1u);
    EXPECT_EQ(audio.opens[0].path, path.wstring());
    EXPECT_EQ(audio.opens[0].offset, 0);
    EXPECT_FALSE(audio.opens[0].bink);
    EXPECT_EQ(audio.opens[0].track, 3);
    EXPECT_FLOAT_EQ(audio.opens[0].volume, 0.25f);
    EXPECT_EQ(audio.opens[0].startTime, 0.0);
    EXPECT_EQ(audio.posts, (std::vector<std::string>{"open"})) << "no sound before the first picture";

    // Paused before the first picture: the sound starts with the resume.
    SetMovieAudioPaused(true);
    std::uint32_t width = 0, height = 0;
    double duration = 0;
    ASSERT_NE(CurrentFrame(width, height, duration), nullptr);
    SetMovieAudioPaused(false);
    SetMovieAudioPaused(false);
    ASSERT_NE(CurrentFrame(width, height, duration), nullptr);
    EXPECT_EQ(audio.PostsFrom(1), (std::vector<std::string>{"pause", "resume", "start"}));

    // A loop restarts the sound at 0 with the next picture; while paused, on the resume.
    const std::size_t mark = audio.posts.size();
    // The flag is set by hand in place of playing to the end. The first round seeks and starts at
    // once. In the second the movie is paused, so the picture posts only the seek and the resume
    // posts the start. That seek also fails, which logs a warning but still lets the sound start.
    Decoder().audioRestartPending = true;
    ASSERT_NE(CurrentFrame(width, height, duration), nullptr);
    Decoder().audioRestartPending = true;
    SetMovieAudioPaused(true);
    audio.seekSucceeds = false;
    ASSERT_NE(CurrentFrame(width, height, duration), nullptr);
    SetMovieAudioPaused(false);
    EXPECT_EQ(audio.PostsFrom(mark), (std::vector<std::string>{"seek 0.00", "start", "pause", "seek 0.00",
                                                               "resume", "start"}));

    // A failed player is reported once a movie.
    audio.status.state = Engine::Audio::Media::PlayerState::Failed;
    audio.status.error = "device lost";
    // Three pictures see the failed player, yet the search after the first message has to find no
    // second one.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(CurrentFrame(width, height, duration), nullptr);
    CloseDecoder();
    EXPECT_EQ(audio.posts.back(), "close");
    const std::string log = Log();
    EXPECT_NE(log.find("[warn] movie-audio: loop restart failed"), std::string::npos);
    const std::size_t first = log.find("movie-audio: device lost");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("movie-audio: device lost", first + 1), std::string::npos);
    Engine::Config::SetMusicVolume(savedVolume);
}

TEST_F(MovieDecoder, AFailedSoundtrackLeavesThePicturePlaying) {
    // The open still succeeds because sound is optional: a refused track costs a warning and
    // nothing else.
    audio.openSucceeds = false;
    ASSERT_TRUE(OpenVideoSource(folder.Write("colours.mp4", TenColourMovie()), false, 0));
    std::uint32_t width = 0, height = 0;
    double duration = 0;
    ExpectColour(CurrentFrame(width, height, duration), width, height, TenColours[0]);
    EXPECT_NE(Log().find("[warn] movie-audio: no such track"), std::string::npos);
}

} // namespace
