// The output service: starting and stopping, the facades' fallbacks, the bounded queue, the stop that
// runs what is queued, calls made on the device thread, and the pump of an idle service.
#include "audio/output/Output.h"
#include "audio/output/Service.h"
#include "core/Log.h"
#include "support/DeviceThreadPark.h"
#include "support/FakeAlDispatch.h"
#include "support/OutputLoopback.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Engine::Audio::Output;
using Karnwick::Testing::DeviceThreadPark;
using Karnwick::Testing::LoopbackSettings;
using Karnwick::Testing::OutputLoopback;

// Checks the life of the output service and its bounded command queue through the public calls,
// which answer with a fallback when the service cannot serve them. OutputLoopback starts a service
// and stops it when it goes out of scope. DeviceThreadPark holds the device thread, so that
// commands pile up and the queue can be filled to an exact length before anything runs. Calls that
// would block meanwhile are made on other threads, because the test's own thread has to release
// the park. The last test uses the default settings instead and lets real time pass.
struct RefusedSettingsCase {
    const char* name;
    std::function<void(Settings&)> spoil;
};

void PrintTo(const RefusedSettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputServiceThreadedSettings : public ::testing::TestWithParam<RefusedSettingsCase> {};

// The fake dispatch is in place before the start, so its count of zero shows that the settings are
// checked before OpenAL is touched. The error text is filled beforehand to show that a refusal
// replaces it and does not append to it.
TEST_P(OutputServiceThreadedSettings, AreRefusedBeforeAnyOpenAlCall) {
    const Karnwick::Testing::FakeAlDispatch fake(Karnwick::Testing::FakeAlDispatch::Options{});
    Settings settings = LoopbackSettings();
    GetParam().spoil(settings);
    std::string error = "left over";
    EXPECT_FALSE(StartService(settings, error));
    EXPECT_EQ(error, "Invalid audio output settings");
    EXPECT_EQ(fake.Calls(), 0u);
    EXPECT_FALSE(IsRunning());
}

// Each case spoils one field of settings that are otherwise valid. Several sit just past a bound:
// 255 sources are one fewer than the 256 slots, 2147483648 is one more than an int32 holds, and -1
// and 3 lie on either side of the virtualization modes. The device name is built with an explicit
// length of 7, since a plain literal would end at the NUL and leave the valid name "Out".
INSTANTIATE_TEST_SUITE_P(
    Tables, OutputServiceThreadedSettings,
    ::testing::Values(
        RefusedSettingsCase{"FrequencyZero", [](Settings& s) { s.frequency = 0; }},
        RefusedSettingsCase{"NoActiveSlots", [](Settings& s) { s.activeSlotLimit = 0; }},
        RefusedSettingsCase{"FewerSourcesThanSlots", [](Settings& s) { s.sourceLimit = 255; }},
        RefusedSettingsCase{"SourcesBeyondInt32", [](Settings& s) { s.sourceLimit = 2147483648u; }},
        RefusedSettingsCase{"StreamFramesZero", [](Settings& s) { s.streamFrames = 0; }},
        RefusedSettingsCase{"StreamFrames65537", [](Settings& s) { s.streamFrames = 65537; }},
        RefusedSettingsCase{"ByteBudgetZero", [](Settings& s) { s.byteBudget = 0; }},
        RefusedSettingsCase{"VirtualizationMode3", [](Settings& s) { s.virtualizationMode = 3; }},
        RefusedSettingsCase{"VirtualizationModeNegative", [](Settings& s) { s.virtualizationMode = -1; }},
        RefusedSettingsCase{"DeviceNameWithNul",
                            [](Settings& s) { s.deviceName = std::string("Out\0put", 7); }}),
    [](const ::testing::TestParamInfo<RefusedSettingsCase>& info) { return std::string(info.param.name); });

// The settings of the second start are valid, so only the running service can be the reason for
// the refusal. The connection of 1 is an answer from that service; the fallback would be 0.
TEST(OutputServiceThreaded, ASecondStartIsRefusedAndTheFirstServiceKeepsRunning) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    std::string error;
    EXPECT_FALSE(StartService(LoopbackSettings(), error));
    EXPECT_EQ(error, "Audio output is already initialized");
    EXPECT_TRUE(IsRunning());
    EXPECT_EQ(QueryInformation().connection, 1);
}

// Every facade, and whether it gave its fallback for an absent or stopping service.
struct FacadeCase {
    const char* name;
    // True when the call gave its fallback. It takes no arguments, so the same list can be run
    // before the start and after the stop.
    std::function<bool()> fallsBack;
};

// The arguments are static because the lambdas outlive this function, and statics need no capture.
// SubmitStreamFrames appears twice, once for each sample type. Its fallback is Invalid, which
// keeps an absent service apart from a full queue, where it gives NoRoom.
std::vector<FacadeCase> EveryFacade() {
    static const std::int16_t frames16[2] = {0, 0};
    static const float framesFloat[2] = {0.0f, 0.0f};
    static const Handle pair[2] = {1, 2};
    static const HandOverPair handOver[1] = {{1, 2}};
    static const ParameterUpdate update[1] = {{1, SourceParameters{}}};
    return {
        {"QueryInformation",
         [] {
             const Information information = QueryInformation();
             return information.connection == 0 && information.renderer.empty() && information.frequency == 0;
         }},
        {"SetVirtualizationMode", [] { return !SetVirtualizationMode(0); }},
        {"CreateStream", [] { return CreateStream(1, 48000, SampleInt16, QueuedMode) == 0; }},
        {"SubmitInt16", [] { return SubmitStreamFrames(1, frames16, 1) == Submission::Invalid; }},
        {"SubmitFloat", [] { return SubmitStreamFrames(1, framesFloat, 1) == Submission::Invalid; }},
        {"EndStream", [] { return !EndStream(1); }},
        {"ReopenStream", [] { return !ReopenStream(1); }},
        {"AcquireVoiceSlot", [] { return !AcquireVoiceSlot(1); }},
        {"FreeVoiceSlots", [] { return FreeVoiceSlots() == 0; }},
        {"PlaySource", [] { return !PlaySource(1); }},
        {"PauseSource", [] { return !PauseSource(1); }},
        {"StopSource", [] { return !StopSource(1); }},
        {"SuspendSource", [] { return !SuspendSource(1); }},
        {"DestroySource", [] { return !DestroySource(1); }},
        {"QuerySnapshot",
         [] {
             const Snapshot snapshot = QuerySnapshot(1);
             return snapshot.state == StreamState::None && snapshot.written == 0;
         }},
        {"ControlSources", [] { return !ControlSources(pair, GroupOperation::Start); }},
        {"CreateGroup", [] { return !CreateGroup(std::span(pair, 1), std::span(pair + 1, 1), 0.0); }},
        {"HandOverStreams", [] { return !HandOverStreams(handOver, 0.0); }},
        {"SetSourceParameters", [] { return !SetSourceParameters(1, SourceParameters{}); }},
        {"SetSourceParametersBatch", [] { return !SetSourceParametersBatch(update); }},
        {"SetListener", [] { return !SetListener(ListenerParameters{}); }},
        {"SetEnvironment", [] { return !SetEnvironment(EnvironmentParameters{}); }},
    };
}

// The calls use handles that no stream was created for, so a fallback before the start could not
// be told from an ordinary refusal for some of them. What all of them show is that a call without
// a service returns at once with a defined value.
TEST(OutputServiceThreaded, EveryFacadeFallsBackBeforeStartAndAfterStop) {
    const std::vector<FacadeCase> facades = EveryFacade();
    // Guards the table: a facade added to or dropped from it has to be counted here too.
    ASSERT_EQ(facades.size(), 22u);
    for (const FacadeCase& facade : facades)
        EXPECT_TRUE(facade.fallsBack()) << facade.name << " before the start";
    {
        OutputLoopback output;
        ASSERT_TRUE(output.Started()) << output.Error();
        // While the service runs the answer is not the fallback, so the zero before and after
        // comes from its absence.
        EXPECT_NE(FreeVoiceSlots(), 0u);
    }
    EXPECT_FALSE(IsRunning());
    for (const FacadeCase& facade : facades)
        EXPECT_TRUE(facade.fallsBack()) << facade.name << " after the stop";
}

// With the device thread parked nothing leaves the queue, so it stays exactly full until the
// release. Calls that can be repeated give up at once, queries included: the connection of 0 is
// the fallback although the service runs. DestroySource waits instead, so a full queue does not
// make it drop the request.
TEST(OutputServiceThreaded, AFullQueueRefusesAtOnceWhileDestroyWaitsForRoom) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle handle = CreateStream(1, 48000, SampleInt16, QueuedMode);
    ASSERT_NE(handle, 0u);
    const std::int16_t frames[4] = {1, 2, 3, 4};

    DeviceThreadPark park;
    ASSERT_EQ(park.Queue(CommandQueueLimit), CommandQueueLimit);
    EXPECT_FALSE(PlaySource(handle));
    EXPECT_EQ(SubmitStreamFrames(handle, frames, 4), Submission::NoRoom);
    EXPECT_EQ(CreateStream(1, 48000, SampleInt16, QueuedMode), 0u);
    EXPECT_EQ(QueryInformation().connection, 0);
    // On a thread of its own, because the call blocks until there is room and only this thread can
    // make room by releasing the park.
    std::future<bool> destroyed = std::async(std::launch::async, [handle] { return DestroySource(handle); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    park.Release();
    EXPECT_TRUE(destroyed.get());
    EXPECT_EQ(QuerySnapshot(handle).state, StreamState::None);
}

// One place is left free on purpose. A call that posted a command before checking its size would
// take it, and the last Queue(1) would then report 0 instead of 1. The sizes tried are one and
// nine handles for a control call, and none and nine entries for a batch.
TEST(OutputServiceThreaded, ControlAndBatchesOfTheWrongSizeAreRefusedWithoutPosting) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle handles[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const ParameterUpdate updates[9] = {};
    DeviceThreadPark park;
    ASSERT_EQ(park.Queue(CommandQueueLimit - 1), CommandQueueLimit - 1);
    EXPECT_FALSE(ControlSources(std::span(handles, 1), GroupOperation::Start));
    EXPECT_FALSE(ControlSources(std::span(handles, 9), GroupOperation::PauseAndRelease));
    EXPECT_FALSE(SetSourceParametersBatch(std::span(updates, 0)));
    EXPECT_FALSE(SetSourceParametersBatch(std::span(updates, 9)));
    // None of them took the last place in the queue.
    EXPECT_EQ(park.Queue(1), 1u);
}

// The number of commands queued on the running service.
std::size_t QueuedCommands() {
    // The device thread and the callers change the queue too, so its size is read under the
    // service's mutex. The pointer is used without a check: call this only while a service runs.
    const auto service = RunningService();
    std::lock_guard lock(service->mutex);
    return service->queue.size();
}

// The 40 commands count themselves on the device thread, hence the atomic. Three callers then wait
// for answers behind them, which makes 43 queued commands when the stop begins.
TEST(OutputServiceThreaded, StopRunsEveryQueuedCommandAndAnswersEveryWaitingCaller) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    DeviceThreadPark park;
    std::atomic<int> ran{0};
    ASSERT_EQ(park.Queue(40, [&ran] { ++ran; }), 40u);
    std::vector<std::future<std::uint64_t>> callers;
    for (int i = 0; i < 3; ++i)
        callers.push_back(std::async(std::launch::async, [] { return FreeVoiceSlots(); }));
    // All three calls must be in the queue before the stop starts. One arriving later would get
    // the fallback of 0, and the test would fail by chance.
    while (QueuedCommands() < 43)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // StopService returns only once the device thread has finished, so calling it here with the
    // thread still parked would never reach the release.
    std::thread stopper([] { StopService(); });
    park.Release();
    stopper.join();
    EXPECT_EQ(ran.load(), 40);
    // 256 is the real count of free slots, so the callers were served and not merely woken with
    // the fallback of 0.
    for (auto& caller : callers)
        EXPECT_EQ(caller.get(), 256u);
    EXPECT_FALSE(IsRunning());
}

// The counterpart of the test before: this caller has not got its command into the queue when the
// stop comes, so it is turned away instead of served.
TEST(OutputServiceThreaded, ACallerWaitingForRoomGetsTheFallbackWhenTheServiceStops) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle handle = CreateStream(1, 48000, SampleInt16, QueuedMode);
    ASSERT_NE(handle, 0u);
    DeviceThreadPark park;
    ASSERT_EQ(park.Queue(CommandQueueLimit), CommandQueueLimit);
    // SuspendSource waits for room as DestroySource does. The timeout below shows that it is still
    // blocked when the stop begins.
    std::future<bool> suspended = std::async(std::launch::async, [handle] { return SuspendSource(handle); });
    EXPECT_EQ(suspended.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    std::thread stopper([] { StopService(); });
    // The stop wakes the caller before the device thread is released: it cannot have been served.
    EXPECT_FALSE(suspended.get());
    // Released only after the caller has its answer. Earlier, the draining queue could have made
    // room and let the call succeed.
    park.Release();
    stopper.join();
    EXPECT_FALSE(IsRunning());
}

// A call that waited for the device thread while running on it would wait for itself. Such calls
// therefore return their fallback, and the service goes on serving other threads.
TEST(OutputServiceThreaded, CallsOnTheDeviceThreadFallBackAndAreLogged) {
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    {
        OutputLoopback output;
        ASSERT_TRUE(output.Started()) << output.Error();
        const Handle handle = CreateStream(1, 48000, SampleInt16, QueuedMode);
        // Carries the results from the device thread back to the test. It is declared outside the
        // park's block because the command may run after that block has ended.
        std::promise<std::pair<bool, std::uint64_t>> inside;
        {
            // The park has no explicit release here; leaving the block lets the device thread go
            // on and run the queued command.
            DeviceThreadPark park;
            park.Queue(1, [&inside, handle] {
                const bool played = PlaySource(handle);
                const std::uint64_t free = FreeVoiceSlots();
                // Refused like the other two calls, which is why the service is still running
                // afterwards.
                StopService();
                inside.set_value({played, free});
            });
        }
        const auto [played, free] = inside.get_future().get();
        EXPECT_FALSE(played);
        EXPECT_EQ(free, 0u);
        EXPECT_TRUE(IsRunning());
        // Asked from the test's thread, the same question gets the real count instead of the 0 it
        // got inside.
        EXPECT_EQ(FreeVoiceSlots(), 256u);
    }
    // Closed before the file is read, and after the service has stopped, so that the whole log is
    // there.
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    const std::string line =
        "[error] audio output: an output call was made on the device thread and refused\n";
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    // One line for each call in the command: PlaySource, FreeVoiceSlots and StopService.
    EXPECT_EQ(count, 3u) << log;
}

TEST(OutputServiceThreaded, AnIdleServiceKeepsFeedingAPlayingStream) {
    // The null output device plays in real time; nothing is posted while the stream plays.
    std::string error;
    // Default settings, because the loopback device only advances when a test renders from it, and
    // this test needs a device that moves by itself.
    ASSERT_TRUE(StartService(Settings{}, error)) << error;
    const Handle handle = CreateStream(1, 48000, SampleInt16, CallbackMode);
    ASSERT_NE(handle, 0u);
    const std::vector<std::int16_t> frames(4800, 1000);
    ASSERT_EQ(SubmitStreamFrames(handle, frames.data(), 4800), Submission::Accepted);
    ASSERT_TRUE(EndStream(handle));
    ASSERT_TRUE(PlaySource(handle));
    // The 4800 frames last 100 ms, so 600 ms leave ample time. No call is made meanwhile that
    // could wake the device thread; it has to keep the stream fed on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Taken before the stop, since afterwards the state would be the fallback None.
    const Snapshot snapshot = QuerySnapshot(handle);
    StopService();
    EXPECT_EQ(snapshot.state, StreamState::Finished);
    EXPECT_EQ(snapshot.position, 4800u);
}

} // namespace
