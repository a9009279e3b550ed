/*
 * Writes to the process-wide log and compares the file's text, with time moved by hand. Routine
 * lines may wait in a buffer, while an error is written out at once together with what came before
 * it. Many tests therefore end on an error or critical line, which lets them read the file while
 * the log is still open.
 */
#include "core/Log.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

using Karnwick::Testing::ReadLog;
using Karnwick::Testing::TempFolder;

namespace {

// Each test gets a fresh folder, a fake monotonic clock and an open log.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before Open, because the flush at Open starts the one-second interval. The lambda
        // holds this, so TearDown has to remove it before the fixture goes away.
        Engine::Log::SetClockForTesting([this] { return now; });
        ASSERT_TRUE(Engine::Log::Open());
    }
    void TearDown() override {
        Engine::Log::Close();
        Engine::Log::SetClockForTesting({});
    }

    TempFolder folder;
    // Nanoseconds, so the clock starts at five seconds.
    std::int64_t now = 5'000'000'000;
};

TEST_F(LogTest, LineBytesPerLevel) {
    // An empty message still writes its level, a space and a line feed.
    Engine::Log::Write(0, "");
    Engine::Log::Write(1, "configuration: hello");
    Engine::Log::Warn("w");
    Engine::Log::Error("e");
    Engine::Log::Critical("c");
    EXPECT_EQ(ReadLog(), "[debug] \n[info] configuration: hello\n[warn] w\n[error] e\n[critical] c\n");
}

TEST_F(LogTest, LevelsOutsideTheRangeWriteNothing) {
    Engine::Log::Write(5, "five");
    Engine::Log::Write(-1, "minus");
    // The error forces a flush, so a line written by the two calls above would show up in the
    // file.
    Engine::Log::Error("after");
    EXPECT_EQ(ReadLog(), "[error] after\n");
}

TEST_F(LogTest, RoutineLinesFlushAtMostOncePerSecond) {
    now += 100'000'000;
    Engine::Log::Write(1, "a");
    now += 200'000'000;
    Engine::Log::Write(1, "b");
    // The two writes came 0.1 and 0.3 seconds after Open.
    EXPECT_EQ(ReadLog(), "") << "routine lines within a second stay buffered";
    now = 5'000'000'000 + 1'000'000'000; // exactly one second after the flush at Open
    Engine::Log::Write(1, "c");
    EXPECT_EQ(ReadLog(), "[info] a\n[info] b\n[info] c\n");
}

TEST_F(LogTest, ErrorLinesReachTheDiskAtOnce) {
    Engine::Log::Write(2, "buffered");
    Engine::Log::Write(3, "now");
    EXPECT_EQ(ReadLog(), "[warn] buffered\n[error] now\n");
}

TEST_F(LogTest, EmbeddedLineFeedBreaksTheLine) {
    // Only the first line gets the level, as the message is not split or escaped.
    Engine::Log::Error("first\nsecond");
    EXPECT_EQ(ReadLog(), "[error] first\nsecond\n");
}

TEST_F(LogTest, SecondOpenKeepsWhatWasWritten) {
    Engine::Log::Error("kept");
    // Opening an open log succeeds and does not empty the file.
    EXPECT_TRUE(Engine::Log::Open());
    Engine::Log::Error("more");
    EXPECT_EQ(ReadLog(), "[error] kept\n[error] more\n");
}

TEST_F(LogTest, WriteAfterCloseIsDropped) {
    Engine::Log::Write(1, "before");
    // Close writes the buffered line out. After it even an error leaves no trace.
    Engine::Log::Close();
    Engine::Log::Error("after");
    EXPECT_EQ(ReadLog(), "[info] before\n");
}

TEST_F(LogTest, FormattedWrappers) {
    Engine::Log::ErrorFormatted("Texture %08X: bad", 0xABCu);
    Engine::Log::ErrorFormatted2("%s=%d", "x", 3);
    EXPECT_EQ(ReadLog(), "[error] Texture 00000ABC: bad\n[error] x=3\n");
    EXPECT_EQ(Engine::Log::Format("%s-%u", "a", 7u), "a-7");
    EXPECT_EQ(Engine::Log::Format(nullptr), "");
}

TEST_F(LogTest, LinesFromManyThreadsNeverInterleave) {
    // Each thread repeats one letter of its own, so a line mixed from two threads shows a foreign
    // letter.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Engine::Log::Error(std::string(50, static_cast<char>('a' + t)));
        });
    for (auto& thread : threads)
        thread.join();
    const std::string log = ReadLog();
    std::size_t lines = 0, start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        const std::string line = log.substr(start, end - start);
        // The prefix "[error] " takes 8 characters and the message 50, so the letters start at
        // index 8.
        ASSERT_EQ(line.size(), 8u + 50u);
        EXPECT_EQ(line.find_first_not_of(line[8], 8), std::string::npos);
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 800u);
}

} // namespace
