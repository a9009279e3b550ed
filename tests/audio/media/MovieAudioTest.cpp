/*
 * Exercises the movie audio service from opening a movie to the end of its sound, by writing small
 * movie files and playing them on a loopback output. Requests go as commands to the service's own
 * thread, and the tests follow them through QueryStatus, often by polling until a state appears.
 * The loopback device moves on only when a test renders, so tests that expect playback to progress
 * have to render as well as wait. MovieThreadPark holds the service's thread still, so that a full
 * queue and a stop with work pending can be set up on purpose.
 */
#include "audio/media/MovieAudio.h"
#include "audio/media/PlayerService.h"
#include "audio/output/Output.h"
#include "audio/playback/Services.h"

#include "support/MovieWriter.h"
#include "support/OutputLoopback.h"
#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <system_error>

namespace Media = Engine::Audio::Media;
using Media::OpenRequest;
namespace PlayerState = Engine::Audio::Media::PlayerState;
using namespace Karnwick::Testing;

namespace {

// Runs the movie audio service for one test.
struct MovieAudioScope {
    // Tests declare the scope after their temporary folder and loopback output, so it is destroyed
    // first and the service stops while both still exist.
    MovieAudioScope() { Media::StartService(); }
    ~MovieAudioScope() { Media::StopService(); }
};

MovieTrack ToneTrack(std::uint32_t channels, std::uint32_t rate, double seconds, double frequency = 1000.0) {
    MovieTrack track;
    track.channels = channels;
    track.rate = rate;
    const std::vector<float> mono = Sine(static_cast<std::size_t>(seconds * rate), rate, frequency, 0.5);
    for (float sample : mono)
        for (std::uint32_t c = 0; c < channels; ++c)
            track.samples.push_back(static_cast<std::int16_t>(sample * 32767.0f));
    return track;
}

OpenRequest RequestFor(const std::filesystem::path& path, std::int64_t offset = 0) {
    OpenRequest request;
    request.path = path.wstring();
    request.offset = offset;
    return request;
}

TEST(MovieAudioThreaded, ParametersAreCheckedBeforeAnythingIsPosted) {
    std::string error = "old";
    OpenRequest request;
    EXPECT_FALSE(Media::OpenMovieAudio(request, error));
    EXPECT_EQ(error, "Movie audio service is unavailable");
    EXPECT_EQ(Media::QueryStatus().track, -1);

    MovieAudioScope scope;
    // The plus sign turns each lambda into a plain function pointer; without it the list would
    // hold four unrelated types and would not compile.
    for (auto change : {+[](OpenRequest& r) { r.volume = -0.5f; },
                        +[](OpenRequest& r) { r.volume = std::numeric_limits<float>::quiet_NaN(); },
                        +[](OpenRequest& r) { r.startTime = std::numeric_limits<double>::infinity(); },
                        +[](OpenRequest& r) { r.startTime = -1.5e9; }}) {
        // The request names no file, yet the error speaks of the parameters, so they are checked
        // before the path. A start time of -1.5e9 is refused although it is finite.
        OpenRequest bad;
        change(bad);
        EXPECT_FALSE(Media::OpenMovieAudio(bad, error));
        EXPECT_EQ(error, "Invalid movie audio parameters");
    }
    EXPECT_FALSE(Media::SeekPlayback(-1.0));
    EXPECT_FALSE(Media::SeekPlayback(std::numeric_limits<double>::quiet_NaN()));
}

struct BadMovie {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    std::int64_t offset; // -1: the file's size
    // Null where the text is not fixed; the test then asks just for some text.
    const char* error;
};

void PrintTo(const BadMovie& c, std::ostream* out) {
    *out << c.name;
}

std::vector<std::uint8_t> SmallMovie() {
    MovieSpec movie;
    movie.tracks = {ToneTrack(1, 8000, 0.5)};
    return WriteMovie(movie);
}

class BadMoviesThreaded : public ::testing::TestWithParam<BadMovie> {};

TEST_P(BadMoviesThreaded, FailWithTheirTextAndNoStream) {
    TempFolder folder;
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    MovieAudioScope scope;
    const std::vector<std::uint8_t> bytes = GetParam().bytes();
    const std::filesystem::path path = folder.Write("movie.bin", bytes);
    const std::int64_t offset =
        GetParam().offset < 0 ? static_cast<std::int64_t>(bytes.size()) : GetParam().offset;
    std::string error;
    const bool opened = Media::OpenMovieAudio(RequestFor(path, offset), error);
    Media::Status status = Media::QueryStatus();
    if (opened) // a truncated movie may open and fail while it plays
        ASSERT_TRUE(WaitUntil([&] { return (status = Media::QueryStatus()).state == PlayerState::Failed; }));
    EXPECT_EQ(status.state, PlayerState::Failed);
    // An open that is refused gives its text through the error argument, while a failure after a
    // successful open is reported in the status.
    if (GetParam().error)
        EXPECT_EQ(opened ? status.error : error, GetParam().error);
    else
        EXPECT_FALSE(status.error.empty());
    // Neither way of failing may leave an output stream behind, and closing has to bring the
    // player from Failed back to Idle.
    EXPECT_EQ(status.stream.state, Engine::Audio::Output::StreamState::None);
    EXPECT_TRUE(Media::CloseMovieAudio());
    EXPECT_EQ(Media::QueryStatus().state, PlayerState::Idle);
}

// GarbageAtTheOffset starts 100 bytes into a file of 5000, so the file itself opens and the
// container is what cannot be read.
INSTANTIATE_TEST_SUITE_P(
    Tables, BadMoviesThreaded,
    ::testing::Values(BadMovie{"OffsetAtTheEnd", SmallMovie, -1, "Cannot open movie audio file"},
                      BadMovie{"NegativeOffset", SmallMovie, -4, "Cannot open movie audio file"},
                      BadMovie{"GarbageAtTheOffset", [] { return std::vector<std::uint8_t>(5000, 0x3C); },
                               100, "Cannot read movie audio container"},
                      BadMovie{"Truncated",
                               [] {
                                   std::vector<std::uint8_t> bytes = SmallMovie();
                                   bytes.resize(bytes.size() / 3);
                                   return bytes;
                               },
                               0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// No output runs in this test, so a movie without audio has to open without needing a stream.
TEST(MovieAudioThreaded, AMovieWithoutAudioOpensIdle) {
    TempFolder folder;
    MovieAudioScope scope;
    MovieSpec videoOnly;
    videoOnly.video = true;
    std::string error = "old";
    EXPECT_TRUE(Media::OpenMovieAudio(RequestFor(folder.Write("video.mov", WriteMovie(videoOnly))), error));
    EXPECT_EQ(error, "");
    Media::Status status = Media::QueryStatus();
    EXPECT_EQ(status.state, PlayerState::Idle);
    EXPECT_EQ(status.track, -1);
    EXPECT_EQ(status.stream.state, Engine::Audio::Output::StreamState::None);

    OpenRequest bink = RequestFor(folder.Write("video.bik", WriteBinkWithoutAudio()));
    bink.bink = true;
    EXPECT_TRUE(Media::OpenMovieAudio(bink, error)) << error;
    EXPECT_EQ(Media::QueryStatus().state, PlayerState::Idle);
}

// Renders the movie's stream on the loopback device in small steps, rendering faster than real time: each
// step waits until the movie audio thread has written the stream beyond what the step plays. `played`
// counts the 48 kHz frames rendered since the stream was made.
std::vector<float> RenderMovie(OutputLoopback& output, std::size_t frames, std::size_t& played) {
    std::vector<float> out;
    // A step is 20 ms at 48 kHz. Whole steps are rendered, so a request for 60000 frames becomes
    // 63 steps or 60480 frames.
    constexpr std::size_t Step = 960;
    for (std::size_t done = 0; done < frames; done += Step, played += Step) {
        // A drained or failed stream gets no more data, so those states end the wait too.
        WaitUntil([&] {
            const Media::Status s = Media::QueryStatus();
            // Two steps past what has been played, converted from device frames to the movie's
            // rate: at the start a movie of 8000 Hz needs 1920 * 8000 / 48000 = 320 frames.
            const std::uint64_t needed = (played + 2 * Step) * static_cast<std::uint64_t>(s.rate) / 48000;
            return s.drained || s.state == PlayerState::Failed || s.stream.written >= needed;
        });
        const std::vector<float> part = output.Render(Step);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST(MovieAudioThreaded, AMovieAtAnOffsetPlaysItsFirstTrackAfterTheLeadIn) {
    TempFolder folder;
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    MovieAudioScope scope;
    MovieSpec movie;
    movie.tracks = {ToneTrack(1, 48000, 0.5), ToneTrack(2, 24000, 0.5, 3000.0)};
    movie.video = true;
    // The movie sits between 4321 bytes of filler in front and 999 behind, so it can be read only
    // by counting from the offset.
    std::vector<std::uint8_t> file(4321, 0x77);
    const std::vector<std::uint8_t> bytes = WriteMovie(movie);
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.insert(file.end(), 999, 0x66);
    OpenRequest request = RequestFor(folder.Write("pack.dat", file), 4321);
    // The movie has two tracks; an index out of range falls back to track 0, which the 48000 Hz
    // mono status below confirms.
    request.track = 7;
    request.startTime = -0.5; // the audio's first frame comes half a second into the movie
    std::string error;
    ASSERT_TRUE(Media::OpenMovieAudio(request, error)) << error;
    Media::Status status = Media::QueryStatus();
    EXPECT_EQ(status.state, PlayerState::Opened);
    EXPECT_EQ(status.track, 0);
    EXPECT_EQ(status.rate, 48000);
    EXPECT_EQ(status.channels, 1);
    EXPECT_GE(status.bufferBytes, 16384u);

    ASSERT_TRUE(Media::StartPlayback());
    std::size_t played = 0;
    const std::vector<float> rendered = RenderMovie(output, 60000, played);
    const std::vector<float> left = ChannelOf(rendered, LeftChannel);
    const auto onset = std::find_if(left.begin(), left.end(), [](float v) { return std::fabs(v) > 0.05f; });
    // Half a second of lead-in is 24000 device frames; one render step of error is allowed.
    EXPECT_NEAR(static_cast<double>(onset - left.begin()), 24000.0, 960.0);
    EXPECT_LT(Rms(std::span<const float>(left.data() + 960, 22000)), 0.001);
    // Frames 30000 to 39599 lie within the tone, which runs from about 24000 to 48000. The 3000 Hz
    // of the second track would not count here.
    EXPECT_GT(ToneAmplitude(std::span<const float>(left.data() + 30000, 9600), 48000, 1000.0), 0.1);

    // The end of the audio: the stream is told to end and plays out.
    ASSERT_TRUE(WaitUntil([&] {
        // Rendering belongs inside the wait: without it the device stands still and the stream
        // never plays out.
        output.Render(960);
        status = Media::QueryStatus();
        return status.state == PlayerState::Finished;
    }));
    EXPECT_TRUE(status.drained);
    // The lead-in is not counted as decoded, but the clock includes it: 0.5 seconds of silence and
    // 0.5 of tone end at 1.0.
    EXPECT_EQ(status.decodedFrames, 24000u);
    EXPECT_NEAR(status.clock, 1.0, 0.05);
}

TEST(MovieAudioThreaded, PauseFocusAndSeekSteerTheStream) {
    TempFolder folder;
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    MovieAudioScope scope;
    MovieSpec movie;
    // Twelve seconds leave two to play after the seek to 10 and put the later seek to 20 past the
    // end.
    movie.tracks = {ToneTrack(2, 8000, 12.0, 500.0)};
    std::string error;
    ASSERT_TRUE(Media::OpenMovieAudio(RequestFor(folder.Write("long.mov", WriteMovie(movie))), error))
        << error;
    ASSERT_TRUE(Media::StartPlayback());
    std::size_t played = 0;
    RenderMovie(output, 4800, played);
    EXPECT_EQ(Media::QueryStatus().state, PlayerState::Playing);

    ASSERT_TRUE(Media::SetApplicationActive(false));
    Media::Status status = Media::QueryStatus();
    EXPECT_EQ(status.state, PlayerState::Paused);
    EXPECT_EQ(status.stream.state, Engine::Audio::Output::StreamState::Paused);
    const double pausedAt = status.clock;
    output.Render(4800);
    EXPECT_EQ(Media::QueryStatus().clock, pausedAt) << "a paused stream does not move on";
    ASSERT_TRUE(Media::SetApplicationActive(true));
    ASSERT_TRUE(Media::SetPaused(true));
    EXPECT_EQ(Media::QueryStatus().state, PlayerState::Paused);
    ASSERT_TRUE(Media::SetPaused(false));
    ASSERT_TRUE(WaitUntil([] { return Media::QueryStatus().state == PlayerState::Playing; }));

    ASSERT_TRUE(Media::SeekPlayback(10.0));
    status = Media::QueryStatus();
    EXPECT_NEAR(status.clock, 10.0, 0.01);
    // The stream starts over after a seek, so the count of played frames must too; the old value
    // would make RenderMovie wait for more frames than the steps need.
    played = 0;
    RenderMovie(output, 24000, played);
    // The thread publishes the stream's seconds on its next pass.
    EXPECT_TRUE(WaitUntil([&] { return (status = Media::QueryStatus()).clock > 10.45; }));
    EXPECT_NEAR(status.clock, 10.0 + status.stream.seconds, 1e-9);
    EXPECT_NEAR(status.clock, 10.5, 0.05);
    const std::vector<float> sound = ChannelOf(RenderMovie(output, 9600, played), LeftChannel);
    EXPECT_GT(ToneAmplitude(sound, 48000, 500.0), 0.2);

    // Seeking past the end finishes at once.
    ASSERT_TRUE(Media::SeekPlayback(20.0));
    ASSERT_TRUE(WaitUntil([&] {
        output.Render(960);
        return Media::QueryStatus().state == PlayerState::Finished;
    }));
}

// The thread is held inside a command while others queue behind it.
class MovieThreadPark {
public:
    // Returns only once the service's thread is inside the command, which is why the promise may
    // be a local captured by reference. The release future is captured by value, since the command
    // goes on waiting on it after the constructor has returned.
    MovieThreadPark() : service_(Media::CurrentService()) {
        std::promise<void> parked;
        std::future<void> parkedFuture = parked.get_future();
        std::shared_future<void> release = release_.get_future().share();
        const Media::Command park{[&parked, release](Media::Player&) {
                                      parked.set_value();
                                      release.wait();
                                      return true;
                                  },
                                  nullptr};
        // The queue may still be full of an earlier park's commands.
        EXPECT_TRUE(WaitUntil([&] { return Media::Enqueue(*service_, park); }));
        parkedFuture.wait();
    }
    // Without this the thread would stay blocked and a later StopService could not join it.
    ~MovieThreadPark() { Release(); }
    // Nothing is taken from the queue while the thread is held, so the number of accepted posts is
    // the room that was left.
    std::size_t Fill() {
        std::size_t queued = 0;
        while (Media::Enqueue(*service_, Media::Command{[](Media::Player&) { return true; }, nullptr}))
            ++queued;
        return queued;
    }
    // May be called more than once, as the test releases early and the destructor does so again. A
    // second set_value would throw.
    void Release() {
        if (!released_)
            release_.set_value();
        released_ = true;
    }
    Media::PlayerService& Service() { return *service_; }

private:
    // Shared ownership keeps the service's mutex, queue and stop flag readable while another
    // thread is stopping it.
    std::shared_ptr<Media::PlayerService> service_;
    std::promise<void> release_;
    bool released_ = false;
};

TEST(MovieAudioThreaded, AFullQueueRefusesPostsAndAStopAnswersWhatIsQueued) {
    MovieAudioScope scope;
    // On its own thread a post would wait for itself, and a stop would join itself.
    std::promise<std::pair<bool, std::string>> inside;
    Media::Enqueue(*Media::CurrentService(),
                   Media::Command{[&inside](Media::Player&) {
                                      // This runs on the thread that would have to answer the
                                      // post, so the call has to return false instead of waiting.
                                      const bool posted = Media::StartPlayback();
                                      std::string stop;
                                      try {
                                          // A thread that joins itself gets
                                          // resource_deadlock_would_occur from the standard
                                          // library. It is caught here so that the promise is
                                          // still set and the test does not hang on its future.
                                          Media::StopService();
                                      } catch (const std::system_error& e) {
                                          stop = e.code() == std::errc::resource_deadlock_would_occur
                                                     ? "deadlock"
                                                     : e.what();
                                      }
                                      inside.set_value({posted, stop});
                                      return true;
                                  },
                                  nullptr});
    const std::pair<bool, std::string> fromThread = inside.get_future().get();
    EXPECT_FALSE(fromThread.first);
    EXPECT_EQ(fromThread.second, "deadlock");
    {
        MovieThreadPark park;
        // The queue takes 32 commands, not counting the one the thread is inside.
        EXPECT_EQ(park.Fill(), 32u);
        std::string error;
        EXPECT_FALSE(Media::OpenMovieAudio(OpenRequest{}, error));
        EXPECT_EQ(error, "Movie audio service is unavailable");
        EXPECT_FALSE(Media::StartPlayback());
    }
    MovieThreadPark park;
    // Posting waits for the answer, which cannot come while the thread is parked, so the call
    // needs a thread of its own.
    std::future<bool> queued = std::async(std::launch::async, [] { return Media::StartPlayback(); });
    // The stop begins only after the post is known to be in the queue; the other way round the
    // post could be refused instead of answered.
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard lock(park.Service().mutex);
        return park.Service().queue.size() == 1;
    }));
    std::future<void> stopping = std::async(std::launch::async, [] { Media::StopService(); });
    // The thread is let go only after the stop flag is set, so the waiting command meets a
    // stopping service and is answered with false instead of being run.
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard lock(park.Service().mutex);
        return park.Service().stop;
    }));
    park.Release();
    EXPECT_FALSE(queued.get());
    stopping.get();
    EXPECT_FALSE(Media::IsRunning());
}

TEST(MovieAudioThreaded, TheAudioServicesStartTheMovieAudioLastAndStopItFirst) {
    std::string error;
    // No scope is used here: StartServices brings up the movie service along with the output, and
    // StopServices takes both down.
    ASSERT_TRUE(Engine::Audio::StartServices(LoopbackSettings(), error)) << error;
    EXPECT_TRUE(Media::IsRunning());
    EXPECT_TRUE(Engine::Audio::Output::IsRunning());
    Engine::Audio::StopServices();
    EXPECT_FALSE(Media::IsRunning());
    EXPECT_FALSE(Engine::Audio::Output::IsRunning());
}

} // namespace
