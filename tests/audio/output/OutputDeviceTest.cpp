// The output device: what it reports, its virtualization mode, a device that disconnects, and a driver
// that cannot open one (in a child process, as OpenAL reads its drivers once per process).
#include "audio/output/Output.h"
#include "core/Log.h"
#include "support/ChildTestRun.h"
#include "support/FakeAlDispatch.h"
#include "support/OutputLoopback.h"
#include "support/ProcessCounts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace Engine::Audio::Output;
using namespace Karnwick::Testing;

TEST(OutputDeviceThreaded, ReportsTheLoopbackDevice) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle handle = CreateStream(2, 44100, SampleFloat32, QueuedMode);
    ASSERT_TRUE(AcquireVoiceSlot(handle));
    const Information information = QueryInformation();
    EXPECT_EQ(information.renderer, "OpenAL Soft");
    EXPECT_FALSE(information.version.empty());
    EXPECT_EQ(information.frequency, 48000);
    EXPECT_EQ(information.sourcesInUse, 1u);
    EXPECT_EQ(information.virtualizationMode, 0);
    EXPECT_EQ(information.connection, 1);
    // The installed OpenAL cannot reopen a device nor hold its sources when it disconnects.
    EXPECT_FALSE(information.reopenAvailable);
    EXPECT_FALSE(information.holdOnDisconnect);
    // 131072 bytes in all; the factors include the stream's two channels and the four bytes of a
    // float sample.
    EXPECT_EQ(information.bytesInUse, 8192u * 2 * 4 * 2);
    EXPECT_EQ(information.activeSlotsInUse, 1u);
    EXPECT_EQ(information.activeSlotLimit, 256u);
    EXPECT_TRUE(information.clockValid);
    EXPECT_FALSE(information.hrtfOn);
    // The loopback clock moves by what is rendered: 4800 frames at 48000 Hz are 0.1 seconds.
    output.Render(4800);
    EXPECT_NEAR(QueryInformation().deviceClock, 0.1, 1e-6);
}

TEST(OutputDeviceThreaded, ResetsOnlyForANewVirtualizationMode) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    // 0 is the mode already in use and is accepted; 3 and -1 are refused, and 2 is then taken
    // over.
    EXPECT_TRUE(SetVirtualizationMode(0));
    EXPECT_FALSE(SetVirtualizationMode(3));
    EXPECT_FALSE(SetVirtualizationMode(-1));
    EXPECT_TRUE(SetVirtualizationMode(2));
    EXPECT_EQ(QueryInformation().virtualizationMode, 2);
    EXPECT_FALSE(QueryInformation().hrtfOn);
}

TEST(OutputDeviceThreaded, ADisconnectedDeviceFailsItsStreamsAndIsLoggedOnce) {
    TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    // Counted before the output starts. The inner block ends with the output and its threads gone,
    // so the count after it has to match.
    const std::size_t threadsBefore = SettledThreadCount();
    {
        // Declared before the output, so that it is in place when the device is opened and goes
        // away after the output does.
        FakeAlDispatch fake(FakeAlDispatch::Options{});
        OutputLoopback output;
        ASSERT_TRUE(output.Started()) << output.Error();
        const Handle handle = CreateStream(1, 48000, SampleInt16, CallbackMode);
        // Three renders of 1024 frames take at most 3072 of these 4000, so the stream cannot
        // simply have run dry when it is found Failed.
        const std::vector<std::int16_t> frames(4000, 100);
        ASSERT_EQ(SubmitStreamFrames(handle, frames.data(), 4000), Submission::Accepted);
        ASSERT_TRUE(PlaySource(handle));
        output.Render(1024);
        fake.Disconnect();
        output.Render(1024);
        output.Render(1024);
        EXPECT_EQ(QuerySnapshot(handle).state, StreamState::Failed);
        EXPECT_EQ(SubmitStreamFrames(handle, frames.data(), 10), Submission::Ended);
        EXPECT_FALSE(PlaySource(handle));
        EXPECT_EQ(QueryInformation().connection, 2);
        // A new stream on the gone device fails as soon as it is looked at.
        const Handle late = CreateStream(1, 48000, SampleInt16, QueuedMode);
        EXPECT_EQ(QuerySnapshot(late).state, StreamState::Failed);
    }
    EXPECT_EQ(ThreadCount(threadsBefore), threadsBefore);
    Engine::Log::Close();
    const std::string log = ReadLog();
    const std::string line = "[warn] audio output: device disconnected\n";
    const std::size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    // The second search starts behind the first match, so a single repeated line fails the test;
    // two renders follow the disconnect to give it the chance to appear.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST(OutputDeviceThreaded, AnUnwritableWaveFileFailsTheStartAndLeavesNoThread) {
    // The test runs itself again in a child process with this variable set. The child takes this
    // branch alone, and its OpenAL reads the driver settings afresh.
    if (std::getenv("KARNWICK_OUTPUT_DRIVER_CHILD")) {
        const std::size_t threadsBefore = SettledThreadCount();
        std::string error;
        EXPECT_FALSE(StartService(Settings{}, error));
        EXPECT_EQ(error, "Cannot open the OpenAL output device");
        EXPECT_FALSE(IsRunning());
        EXPECT_EQ(ThreadCount(threadsBefore), threadsBefore);
        return;
    }
    TempFolder folder(false);
    // The folder named missing is not created, so the wave driver cannot open its file and the
    // device cannot start.
    const std::filesystem::path configuration = folder.Write(
        "openal.conf", "[wave]\nfile = " + (folder.Path() / "missing" / "out.wav").string() + "\n");
    const std::filesystem::path output = folder / "child.txt";
    // The text must match the suite and test name above and change with them. The child's own
    // output is shown when its result is not 0.
    EXPECT_EQ(RunTestInChild("OutputDeviceThreaded.AnUnwritableWaveFileFailsTheStartAndLeavesNoThread",
                             {"KARNWICK_OUTPUT_DRIVER_CHILD=1", "ALSOFT_DRIVERS=wave",
                              "ALSOFT_CONF=" + configuration.string()},
                             output),
              0)
        << ReadFileBytes(output);
}

} // namespace
