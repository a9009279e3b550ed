// The request scheduler without the playback service: starts and their statuses, the frame stack of
// switches and waits, stopping, fading, pausing, and the category, key and theme layer levels.
#include "audio/requests/Scheduler.h"
#include "audio/requests/Levels.h"
#include "support/EventGraphKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Requests;
using namespace Karnwick::Testing;

// The first number is the object key and the second the category, which is why the level tests
// look for key 7 in category 1.
constexpr Identity GraphOwner{7, 1, 0};
constexpr std::uint32_t GraphNoTarget = 0xFFFFFFFFu;

// The id depends on the type alone, so two nodes of one type share an id. What the index points at
// depends on the type: an item for some nodes, an event for others.
Vusk::Event GraphNode(std::uint32_t type, std::uint32_t index) {
    Vusk::Event e;
    e.eventId = 40 + type;
    e.nodeType = type;
    e.index = index;
    return e;
}

// The offset and count select entries of the case table in the bank's payload. The fallback is the
// index of an event in the same bank, or -1 for no default.
Vusk::Event GraphSwitch(std::int32_t offset, std::int32_t count, std::int32_t fallback) {
    Vusk::Event e = GraphNode(11, 0);
    e.caseTableOffset = offset;
    e.caseCount = count;
    e.defaultTargetIndex = fallback;
    return e;
}

// The fade is stored in 16.16 seconds, so 1.0 becomes 65536. The next index names the event to run
// after the wait, with -1 for none. The flag makes the node act on all requests of the identity
// and not on a single target.
Vusk::Event GraphSequence(std::int32_t next, double fade, bool all) {
    Vusk::Event e = GraphNode(4, GraphNoTarget);
    e.nextIndex = next;
    e.fadeTime = static_cast<std::int32_t>(fade * 65536.0);
    e.allEvents = all;
    return e;
}

Vusk::Event GraphSequenceTo(std::uint32_t target, bool all) {
    Vusk::Event e = GraphSequence(-1, 1.0, all);
    e.index = target;
    return e;
}

// A bank of the given events together with a scheduler whose project has the same format. The bank
// is declared before the scheduler because members are initialized in that order and the
// scheduler's lookup is built from the bank; swapping them would pass on an empty pointer.
struct GraphScheduler {
    std::shared_ptr<const Assets::Bank> bank;
    Scheduler scheduler;

    GraphScheduler(int format, std::vector<Vusk::Event> events, std::vector<std::uint8_t> payload = {},
                   SchedulerCallbacks callbacks = {})
        : bank(EventGraphBank(format, std::move(events), std::move(payload))),
          scheduler(GraphProject(format), WithLookup(std::move(callbacks), bank)) {}

    // Event ids are looked up in the bank.
    static SchedulerCallbacks WithLookup(SchedulerCallbacks callbacks, std::shared_ptr<const Assets::Bank> bank) {
        // This replaces any lookup the test supplied. The pointer is captured by value, so the
        // bank lives as long as the callback does.
        callbacks.eventLookup = [bank](std::uint32_t id) -> std::optional<EventReference> {
            if (const auto index = bank->FindEventIndex(id))
                return EventReference{bank, *index};
            return std::nullopt;
        };
        return callbacks;
    }

    Scheduler::StartResult Start(std::uint64_t event, Identity identity = GraphOwner) {
        return scheduler.StartRequest({bank, event}, identity, {});
    }
    // A request put in place by hand, for running one node of the graph.
    Request& Bare(std::uint64_t event) {
        // StartRequest is bypassed: no graph runs, no handle is drawn and no status is produced.
        // The test has to fill in whatever else its node needs.
        Request& request = scheduler.requests[1];
        request.rootEvent = {bank, event};
        request.identity = GraphOwner;
        return request;
    }
};

// One graph and what starting its first event has to give. The status and the end at the next
// update are the same in every format.
struct GraphStartCase {
    const char* name;
    std::vector<Vusk::Event> events;
    std::vector<std::uint8_t> payload;
    std::uint32_t random; // above 0xFFFF: no random source
    std::int32_t status;
    bool endsAtNextUpdate;
};

void PrintTo(const GraphStartCase& c, std::ostream* out) {
    *out << c.name;
}

class SchedulerStart : public ::testing::TestWithParam<GraphStartCase> {};

TEST_P(SchedulerStart, GivesTheStatusOfItsGraph) {
    const GraphStartCase& c = GetParam();
    SchedulerCallbacks callbacks;
    // Without this callback the scheduler has no source of random numbers, which is a case of its
    // own: a node with a pitch variation then fails to start.
    if (c.random <= 0xFFFFu || c.random == 40000)
        callbacks.random = [value = c.random] { return value; };
    // Each format gets a fresh scheduler, so no handle, level or ended request carries over from
    // the previous round.
    for (int format = 0; format < 3; ++format) {
        GraphScheduler graph(format, c.events, c.payload, callbacks);
        const Scheduler::StartResult started = graph.Start(0);
        EXPECT_EQ(started.status, c.status) << "format " << format;
        EXPECT_EQ(started.handle != 0, c.status == 0) << "format " << format;
        // A graph that finishes during its start is not reported there. Its request waits for this
        // first update, which returns it and removes it.
        const std::vector<Scheduler::EndedRequest> ended = graph.scheduler.Update(1.0 / 60.0);
        if (c.endsAtNextUpdate) {
            ASSERT_EQ(ended.size(), 1u);
            EXPECT_EQ(ended[0].handle, started.handle);
            // Reason 0 means that the graph came to its own end; a request that was stopped or
            // faded out ends with reason 1.
            EXPECT_EQ(ended[0].reason, 0u);
            EXPECT_EQ(ended[0].rootEventId, c.events[0].eventId);
        } else {
            EXPECT_TRUE(ended.empty());
        }
        EXPECT_EQ(graph.scheduler.RequestCount(), c.status == 0 && !c.endsAtNextUpdate ? 1u : 0u);
    }
}

// 16384 is 0.25 in 16.16, so the factor can lie between 0.75 and 1.25. Drawing it needs a random
// number, which makes this node fail without a usable source.
Vusk::Event GraphPitchVaried() {
    Vusk::Event e = PlayNode(9, 0);
    e.pitchVariation = 16384;
    return e;
}

// The level and the two-second fade are usable, so the failure can only come from curve 12.
Vusk::Event GraphBadLevelFade() {
    Vusk::Event e = KeyLevelNode(9, -6.0f);
    e.fadeTime = 2 * 65536;
    e.fadeCurve = 12;
    return e;
}

Vusk::Event GraphThemeLayer(std::int32_t layer) {
    Vusk::Event e = KeyLevelNode(9, -6.0f);
    e.layerIndex = layer;
    e.themeId = 3;
    return e;
}

// Status 0 is a start, 1 a reference outside the bank, 2 a broken switch, 3 an unknown node type
// and 4 an unusable value. The item is checked before the type: type 0 gives 3 with item 0, but 1
// with item 2. A case entry takes 8 bytes, so one entry at offset 1 ends at byte 9 of an 8-byte
// payload. The sequence with the far target fails only when it uses that target; acting on all
// requests it starts and ends normally.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerStart,
    ::testing::Values(
        GraphStartCase{"LevelOnlyGraph", {KeyLevelNode(9, -6.0f)}, {}, 0x10000, 0, true},
        GraphStartCase{"SequenceWithNothingToWaitFor", {GraphSequence(-1, 1.0, false)}, {}, 0x10000, 0, true},
        GraphStartCase{"SwitchLeadingBackToItself", {GraphSwitch(0, 0, 0)}, {}, 0x10000, 2, false},
        GraphStartCase{"CaseTableOneBytePastThePayload",
                       {GraphSwitch(1, 1, -1)},
                       std::vector<std::uint8_t>(8),
                       0x10000,
                       2,
                       false},
        GraphStartCase{"CaseCountBelowZero", {GraphSwitch(0, -1, -1)}, {}, 0x10000, 2, false},
        GraphStartCase{"SwitchMatchingNothingWithoutDefault",
                       {GraphSwitch(0, 1, -1)},
                       CaseTable({{1, 5}}),
                       0x10000,
                       0,
                       true},
        GraphStartCase{"SwitchDefaultPastTheEvents", {GraphSwitch(0, 0, 4)}, {}, 0x10000, 2, false},
        GraphStartCase{"LiveSwitchHolds", {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)}, {}, 0x10000, 0, false},
        GraphStartCase{"NodeType0", {GraphNode(0, 0)}, {}, 0x10000, 3, false},
        GraphStartCase{"NodeType12", {GraphNode(12, 1)}, {}, 0x10000, 3, false},
        GraphStartCase{"NodeType0PastTheItems", {GraphNode(0, 2)}, {}, 0x10000, 1, false},
        GraphStartCase{"PlayNodePastTheItems", {PlayNode(9, 2)}, {}, 0x10000, 1, false},
        GraphStartCase{"ZeroSilenceFinishesAtOnce", {PlayNode(9, 0)}, {}, 0x10000, 0, true},
        GraphStartCase{"RandomOf40000", {GraphPitchVaried()}, {}, 40000, 4, false},
        GraphStartCase{"NoRandomSource", {GraphPitchVaried()}, {}, 0x20000, 4, false},
        GraphStartCase{"EnvironmentNotInTheTable", {GraphNode(8, 9)}, {}, 0x10000, 0, true},
        GraphStartCase{"LevelFadeWithCurve12", {GraphBadLevelFade()}, {}, 0x10000, 4, false},
        GraphStartCase{"ThemeLayer8", {GraphThemeLayer(8)}, {}, 0x10000, 4, false},
        GraphStartCase{"ThemeLayerBelowMinusOne", {GraphThemeLayer(-2)}, {}, 0x10000, 4, false},
        GraphStartCase{"StopTargetPastTheEvents", {GraphNode(2, 5)}, {}, 0x10000, 1, false},
        GraphStartCase{"SequenceTargetFarPastTheEvents", {GraphSequenceTo(0x80000000u, false)}, {}, 0x10000, 1, false},
        GraphStartCase{"SequenceOfAllWithATargetFarPast", {GraphSequenceTo(0x80000000u, true)}, {}, 0x10000, 0,
                       true}),
    [](const ::testing::TestParamInfo<GraphStartCase>& info) { return std::string(info.param.name); });

TEST(Scheduler, RefusesTheRequestPast1024AndChangesNothing) {
    GraphScheduler graph(1, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)});
    // The live switch keeps each request going, so all of them still hold their places when the
    // next start is tried.
    for (std::size_t i = 0; i < Scheduler::MostRequests; ++i)
        ASSERT_EQ(graph.Start(0).status, 0);
    const Scheduler::StartResult refused = graph.Start(0);
    EXPECT_EQ(refused.handle, 0u);
    EXPECT_EQ(refused.status, 5);
    EXPECT_EQ(graph.scheduler.RequestCount(), Scheduler::MostRequests);
    // A step of zero is usable, and it shows that the refused start left no ended request behind.
    EXPECT_TRUE(graph.scheduler.Update(0.0).empty());
}

TEST(Scheduler, FailedStartConsumesAHandle) {
    // Event 2 has the unknown type 0 and serves as the failing start between two good ones.
    GraphScheduler graph(1, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f), GraphNode(0, 0)});
    const std::uint64_t first = graph.Start(0).handle;
    EXPECT_EQ(graph.Start(2).status, 3);
    // The failed start in between has used up a number, so the next handle is at least two further
    // on. A handle is therefore not given out twice because a start failed.
    EXPECT_GE(graph.Start(0).handle, first + 2);
    // The project has format 1. The bank of format 2 is refused although its only event would be a
    // usable one.
    const auto other = EventGraphBank(2, {KeyLevelNode(9, 0.0f)});
    EXPECT_EQ(graph.scheduler.StartRequest({other, 0}, GraphOwner, {}).status, 1) << "another bank format";
    EXPECT_EQ(graph.scheduler.StartRequest({graph.bank, 3}, GraphOwner, {}).status, 1) << "past the events";
}

TEST(Scheduler, PausesNestAndEachNeedsAResume) {
    GraphScheduler graph(1, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)});
    const std::uint64_t handle = graph.Start(0).handle;
    EXPECT_FALSE(graph.scheduler.ResumeRequest(handle, {}));
    // Two pauses need two resumes: after the first one below, the request still counts as paused.
    EXPECT_TRUE(graph.scheduler.PauseRequest(handle));
    EXPECT_TRUE(graph.scheduler.PauseRequest(handle));
    EXPECT_TRUE(graph.scheduler.ResumeRequest(handle, {}));
    EXPECT_TRUE(graph.scheduler.requests.at(handle).Paused());
    // A resume with an unusable curve is refused before it lifts the pause, so the usable one that
    // follows still finds a pause to remove.
    EXPECT_FALSE(graph.scheduler.ResumeRequest(handle, {1.0, 12}));
    EXPECT_TRUE(graph.scheduler.ResumeRequest(handle, {1.0, 2}));
    const Request& request = graph.scheduler.requests.at(handle);
    EXPECT_FALSE(request.Paused());
    // The last resume sets up its fade, but the fade is not armed yet; lifting the pause and
    // running the fade are separate steps.
    EXPECT_TRUE(request.resumeFade.active);
    EXPECT_FALSE(request.resumeFade.armed);
    EXPECT_FALSE(graph.scheduler.ResumeRequest(handle, {}));
    EXPECT_FALSE(graph.scheduler.PauseRequest(handle + 1000));
}

// A fade-out request and the stop fade it has to leave behind. A refused one leaves length and
// curve at 0.
struct GraphFadeOutCase {
    const char* name;
    Fade fade;
    bool accepted;
    double length; // of the stop fade
    std::int32_t curve;
    bool stoppedAtOnce;
};

void PrintTo(const GraphFadeOutCase& c, std::ostream* out) {
    *out << c.name;
}

class SchedulerFadeOut : public ::testing::TestWithParam<GraphFadeOutCase> {};

// The expected length doubles as the time step, so one update just past it has to end an accepted
// fade. For a refused one the step is only 0.001 seconds and the request has to live on.
TEST_P(SchedulerFadeOut, StartsTheStopFade) {
    const GraphFadeOutCase& c = GetParam();
    GraphScheduler graph(1, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)});
    const std::uint64_t handle = graph.Start(0).handle;
    EXPECT_EQ(graph.scheduler.FadeOutRequest(handle, c.fade), c.accepted);
    const Request& request = graph.scheduler.requests.at(handle);
    EXPECT_EQ(request.stopRequested, c.stoppedAtOnce);
    // A fade of zero length marks the request as stopped and starts no fade, so exactly one of the
    // two marks is set after an accepted call.
    EXPECT_EQ(request.stopFade.active, c.accepted && !c.stoppedAtOnce);
    EXPECT_DOUBLE_EQ(request.stopFade.length, c.length);
    EXPECT_EQ(request.stopFade.curve, c.curve);
    const auto ended = graph.scheduler.Update(c.length + 0.001);
    ASSERT_EQ(ended.size(), c.accepted ? 1u : 0u);
    if (c.accepted)
        EXPECT_EQ(ended[0].reason, 1u);
}

// A length of exactly -1 asks for the project's default, here 0.5 seconds with curve 1, and the
// curve passed along is ignored. Any other negative length, such as -2, is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerFadeOut,
    ::testing::Values(GraphFadeOutCase{"ProjectDefault", {-1.0, 0}, true, 0.5, 1, false},
                      GraphFadeOutCase{"Zero", {0.0, 0}, true, 0.0, 0, true},
                      GraphFadeOutCase{"TwoSecondsCurve3", {2.0, 3}, true, 2.0, 3, false},
                      GraphFadeOutCase{"Curve12", {2.0, 12}, false, 0.0, 0, false},
                      GraphFadeOutCase{"Negative", {-2.0, 0}, false, 0.0, 0, false},
                      GraphFadeOutCase{"NotFinite", {std::nan(""), 0}, false, 0.0, 0, false}),
    [](const ::testing::TestParamInfo<GraphFadeOutCase>& info) { return std::string(info.param.name); });

TEST(Scheduler, StopFadeIsLoudnessContinuousAndEndsTheRequest) {
    GraphScheduler graph(1, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)});
    const std::uint64_t handle = graph.Start(0).handle;
    ASSERT_TRUE(graph.scheduler.FadeOutRequest(handle, {1.0, 0}));
    EXPECT_TRUE(graph.scheduler.Update(0.5).empty());
    const Request& request = graph.scheduler.requests.at(handle);
    // Halfway through a fade of one second the position is 32768 in 16.16. CurveLevel gives its
    // level in the same format, so dividing by 65536 yields decibels.
    EXPECT_FLOAT_EQ(request.stopFade.currentLevel, static_cast<float>(CurveLevel(32768, 0) / 65536.0));
    EXPECT_FALSE(graph.scheduler.FadeOutRequest(handle + 1, {1.0, 0}));
    // An outright stop overrides the running fade: the request ends at the next short update and
    // not after the half second that was left.
    EXPECT_TRUE(graph.scheduler.StopRequest(handle));
    const auto ended = graph.scheduler.Update(0.01);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].reason, 1u);
}

TEST(Scheduler, UpdateWithAnUnusableStepChangesNothing) {
    // The first event finishes during its start and the second holds, so there is one ended
    // request to report and one fade to advance.
    GraphScheduler graph(1, {KeyLevelNode(9, -6.0f), HoldSwitch(10, 0)});
    graph.Start(0);
    const std::uint64_t held = graph.Start(1).handle;
    ASSERT_TRUE(graph.scheduler.FadeOutRequest(held, {1.0, 0}));
    // Neither effect of an update may happen on such a step: the ended start has to stay
    // unreported and the fade of the held request must not advance.
    for (const double step : {std::nan(""), -0.5, std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(graph.scheduler.Update(step).empty());
    EXPECT_DOUBLE_EQ(graph.scheduler.requests.at(held).stopFade.elapsed, 0.0);
    // A quarter of a second reports the first start but does not complete the fade of one second,
    // so only one request comes back.
    EXPECT_EQ(graph.scheduler.Update(0.25).size(), 1u) << "the ended start is still reported";
}

TEST(Scheduler, QueryAnswersForMissingHandles) {
    GraphScheduler graph(1, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)});
    // State 2 answers for handle 0, state 3 for a handle that is not known, and state 1 for a
    // running request.
    EXPECT_EQ(graph.scheduler.QueryRequest(0).state, 2);
    EXPECT_EQ(graph.scheduler.QueryRequest(12345).state, 3);
    const std::uint64_t handle = graph.Start(0).handle;
    EXPECT_EQ(graph.scheduler.QueryRequest(handle).state, 1);
    ASSERT_TRUE(graph.scheduler.DescribeRequest(handle));
    EXPECT_EQ(graph.scheduler.DescribeRequest(handle)->rootEventId, 9u);
    EXPECT_FALSE(graph.scheduler.DescribeRequest(12345));
    // Without a project the scheduler gives state 2 even for a handle that is nonzero, and refuses
    // every start with status 1.
    Scheduler none(nullptr, {});
    EXPECT_EQ(none.QueryRequest(handle).state, 2);
    EXPECT_EQ(none.StartRequest({graph.bank, 0}, GraphOwner, {}).status, 1);
}

// The key level of an identity is dropped at once by ReleaseObject in format 0, and in formats 1 and 2
// when its last request has ended.
TEST(Scheduler, KeyLevelOutlivesReleaseUntilTheLastRequestEnds) {
    for (int format = 0; format < 3; ++format) {
        GraphScheduler graph(format, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)});
        // Two requests share the identity, so the release has to stop both and the level has to
        // wait for the last of them.
        graph.Start(0);
        graph.Start(0);
        ASSERT_TRUE(graph.scheduler.SetKeyLevel(GraphOwner, -6.0f, {0.0, 0}));
        ASSERT_TRUE(graph.scheduler.ReleaseObject(GraphOwner));
        // A negative category is not a usable identity, and the call reports that by returning
        // false.
        EXPECT_FALSE(graph.scheduler.ReleaseObject({7, -1, 0}));
        // A category entry can be gone altogether when nothing is left in it, which counts as no
        // key here and must not be an error.
        const auto keys = [&] {
            const auto it = graph.scheduler.Categories().find(GraphOwner.category);
            return it == graph.scheduler.Categories().end() ? 0u
                                                            : it->second.keys.count(GraphOwner.objectKey);
        };
        EXPECT_EQ(keys(), format == 0 ? 0u : 1u) << "format " << format;
        // The release stops the requests in every format; only the moment at which the level goes
        // differs.
        EXPECT_EQ(graph.scheduler.Update(0.01).size(), 2u);
        EXPECT_EQ(keys(), 0u) << "format " << format;
    }
}

// A sequence node stops the identity's other requests with a fade and waits: in format 2 for all of them,
// in formats 0 and 1 for the first to end; then it runs its next node.
TEST(Scheduler, SequenceWaitsForAllInFormat2AndForOneBefore) {
    for (int format = 0; format < 3; ++format) {
        // Events 0 and 1 make the two requests to be stopped. Event 2 is the sequence and event 3
        // its next node, whose key level shows later whether the sequence has moved on.
        GraphScheduler graph(format, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f), GraphSequence(3, 1.0, true),
                                      KeyLevelNode(11, -3.0f)});
        const std::uint64_t a = graph.Start(0).handle;
        const std::uint64_t b = graph.Start(0).handle;
        const Scheduler::StartResult s = graph.Start(2);
        ASSERT_EQ(s.status, 0);
        EXPECT_EQ(graph.scheduler.QueryRequest(s.handle).state, 0) << "waiting";
        EXPECT_TRUE(graph.scheduler.requests.at(b).stopFade.active);
        // One request is stopped outright while the other stays in its fade of one second, which
        // separates waiting for the first from waiting for all.
        graph.scheduler.StopRequest(a);
        const auto ended = graph.scheduler.Update(0.1);
        const bool all = format == 2;
        // In formats 0 and 1 the end of the first request releases the sequence within the same
        // update, so both are reported together. In format 2 the second request still fades, so
        // only the first is reported.
        ASSERT_EQ(ended.size(), all ? 1u : 2u) << "format " << format;
        EXPECT_EQ(ended[0].handle, a);
        const auto category = graph.scheduler.Categories().find(GraphOwner.category);
        const bool set = category != graph.scheduler.Categories().end() &&
                         category->second.keys.count(GraphOwner.objectKey) == 1;
        EXPECT_EQ(set, !all) << "the next node ran";
        if (all) {
            // The fade has now run for 1.1 seconds in total, past its length of 1. Requests are
            // reported in the order of their ends, so the sequence comes last.
            const auto later = graph.scheduler.Update(1.0);
            ASSERT_EQ(later.size(), 2u) << "b's fade ends, then the sequence moves on and finishes";
            EXPECT_EQ(later[0].handle, b);
            EXPECT_EQ(later[0].reason, 1u);
            EXPECT_EQ(later[1].handle, s.handle);
            EXPECT_EQ(later[1].reason, 0u);
        }
    }
}

// The random numbers run from 0 to 32767 and are spread over the whole range of 0.75 to 1.25. The
// middle value 16384 gives 0.75 + 0.5 x 16384 / 32767, just above 1, which is why the comparison
// allows 1/256.
TEST(Scheduler, PitchVariationSpansItsRange) {
    struct Case {
        std::uint32_t random;
        float factor;
    };
    for (const Case c : {Case{0, 0.75f}, Case{32767, 1.25f}, Case{16384, 1.0f}}) {
        SchedulerCallbacks callbacks;
        callbacks.random = [&c] { return c.random; };
        GraphScheduler graph(1, {GraphPitchVaried()}, {}, callbacks);
        Request& request = graph.Bare(0);
        // The graph is run directly on a request made by hand, so the factor can be read from the
        // request without starting a playback.
        ASSERT_EQ(graph.scheduler.RunEventGraph(request, {graph.bank, 0}), 0);
        EXPECT_NEAR(request.pitchMultiplier, c.factor, 1.0f / 256.0f) << c.random;
    }
}

TEST(Scheduler, StopFadeKeepsARunningFadeOnlyWithItsCurve) {
    struct Case {
        std::int32_t curve;
        double length;
        double elapsed;
    };
    // The running fade has 0.5 of its 2 seconds left. A new request with the same curve would end
    // later, so the fade goes on as it is. With another curve it starts over, but with a length of
    // only the 0.5 seconds left, so the second call does not delay the stop.
    for (const Case c : {Case{1, 2.0, 1.5}, Case{3, 0.5, 0.0}}) {
        Request request;
        request.StartStopFade({2.0, 1});
        request.stopFade.elapsed = 1.5;
        request.StartStopFade({2.0, c.curve});
        EXPECT_DOUBLE_EQ(request.stopFade.length, c.length);
        EXPECT_DOUBLE_EQ(request.stopFade.elapsed, c.elapsed);
        EXPECT_EQ(request.stopFade.curve, c.curve);
    }
}

// One input value and the three voice values it must lead to; those its node type does not use
// have to stay neutral.
struct GraphInputCase {
    const char* name;
    std::uint32_t type;
    float input;
    float pan;    // expected, with panning
    float pitch;  // expected factor
    float volume; // expected dB
};

void PrintTo(const GraphInputCase& c, std::ostream* out) {
    *out << c.name;
}

class SchedulerInputs : public ::testing::TestWithParam<GraphInputCase> {};

TEST_P(SchedulerInputs, ShapeTheVoiceParameters) {
    const GraphInputCase& c = GetParam();
    Vusk::Event node = PlayNode(9, 0);
    node.nodeType = c.type;
    // 65536 is 1.0 in 16.16, so the input passes through unscaled and the expected values can be
    // read straight from the cases.
    node.panInputScale = node.volumeInputScale = node.pitchInputScale = 65536;
    node.basePitch = 0;
    GraphScheduler graph(1, {node});
    Request& request = graph.Bare(0);
    // No graph has run on this request, so the bank and the mark for an event, which a start would
    // have left, are set here.
    request.bank = graph.bank;
    request.hasEvent = true;
    // All three inputs get the same value. A node that read the wrong one, or more than one, would
    // shift a result that has to stay neutral.
    request.extra = {c.input, c.input, c.input};
    const VoiceSettings settings = graph.scheduler.EvaluateVoiceParameters(request);
    EXPECT_FLOAT_EQ(settings.pan, c.pan);
    EXPECT_EQ(settings.panning, c.type == 7);
    EXPECT_FLOAT_EQ(settings.pitch, c.pitch);
    EXPECT_FLOAT_EQ(settings.volume, c.volume);
}

// Type 5 uses the pitch input, type 6 the volume and type 7 the pan. A pan input of 64 is the
// middle, and inputs beyond the ends are held at -1 and 1. A negative pitch product is unusable
// and gives the neutral factor 1. The volume can only be lowered: it is capped at 0 dB and held at
// the floor of -96 dB.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerInputs,
    ::testing::Values(GraphInputCase{"Pan200", 7, 200.0f, 1.0f, 1.0f, 0.0f},
                      GraphInputCase{"PanBelowZero", 7, -5.0f, -1.0f, 1.0f, 0.0f},
                      GraphInputCase{"PanMiddle", 7, 64.0f, 0.0f, 1.0f, 0.0f},
                      GraphInputCase{"PitchHalf", 5, 0.5f, 0.0f, 0.5f, 0.0f},
                      GraphInputCase{"PitchProductNegative", 5, -1.0f, 0.0f, 1.0f, 0.0f},
                      GraphInputCase{"VolumeDown", 6, -12.0f, 0.0f, 1.0f, -12.0f},
                      GraphInputCase{"VolumeUpIsCapped", 6, 12.0f, 0.0f, 1.0f, 0.0f},
                      GraphInputCase{"VolumeBelowFloor", 6, -200.0f, 0.0f, 1.0f, -96.0f}),
    [](const ::testing::TestParamInfo<GraphInputCase>& info) { return std::string(info.param.name); });

TEST(Scheduler, FadeInWaitsAtTheFloorUntilThePlaybackPlays) {
    GraphScheduler graph(1, {PlayNode(9, 1)});
    Request& request = graph.Bare(0);
    // The fade has a length of one second but is not marked as started, so the voice stays at the
    // floor however long the playback takes to begin.
    request.fadeIn = {1.0, 0.0, 0, false};
    EXPECT_FLOAT_EQ(graph.scheduler.EvaluateVoiceParameters(request).volume, -96.0f);
    request.fadeIn.started = true;
    request.fadeIn.elapsed = 0.5;
    EXPECT_FLOAT_EQ(graph.scheduler.EvaluateVoiceParameters(request).volume,
                    static_cast<float>(CurveLevel(32768, 0) / 65536.0));
    // At its full length the fade adds nothing any more and the voice is back at its own level.
    request.fadeIn.elapsed = 1.0;
    EXPECT_FLOAT_EQ(graph.scheduler.EvaluateVoiceParameters(request).volume, 0.0f);
}

TEST(Scheduler, CategoryFadeOutInFormat0KeepsTheLevelContinuous) {
    // The index makes this node set a level of the whole category, where 0 would leave it the
    // level of a single key.
    Vusk::Event faded = KeyLevelNode(10, -6.0f);
    faded.index = 1; // the category's faded level
    GraphScheduler graph(0, {HoldSwitch(9, 1), faded});
    const std::uint64_t handle = graph.Start(0).handle;
    // The update brings the category's level to the request, so the volume read next already
    // includes the -6 dB.
    graph.scheduler.Update(0.01);
    Request& request = graph.scheduler.requests.at(handle);
    const float before = graph.scheduler.EvaluateVoiceParameters(request).volume;
    EXPECT_FLOAT_EQ(before, -6.0f);
    // The fade-out resets the category's level to 0 and the request takes over the -6 dB as its
    // carried level. The sum stays the same, so the voice does not jump by 6 dB when the fade
    // begins.
    ASSERT_TRUE(graph.scheduler.FadeOutCategory(GraphOwner.category, {1.0, 0}));
    graph.scheduler.ApplyCategoryLevels(request);
    EXPECT_FLOAT_EQ(request.categoryFadedLevel, 0.0f);
    EXPECT_FLOAT_EQ(request.carriedLevel, -6.0f);
    EXPECT_FLOAT_EQ(graph.scheduler.EvaluateVoiceParameters(request).volume, before);
    // A negative category is refused here just as the level setter refuses it.
    EXPECT_FALSE(graph.scheduler.FadeOutCategory(-1, {1.0, 0}));
}

TEST(Scheduler, LevelSettersCheckTheirValues) {
    GraphScheduler graph(1, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)});
    Scheduler& s = graph.scheduler;
    // The value is finite but far out of range, so a check for finite numbers alone would not be
    // enough.
    EXPECT_FALSE(s.SetCategoryLevel(3, 1e10f));
    EXPECT_FALSE(s.SetCategoryLevel(-1, 0.0f));
    EXPECT_TRUE(s.SetCategoryLevel(3, -2.5f));
    EXPECT_FLOAT_EQ(s.Categories().at(3).base, -2.5f);
    EXPECT_TRUE(s.SetKeyLevel(GraphOwner, -6.0f, {0.0, 0}));
    EXPECT_FLOAT_EQ(s.Categories().at(1).keys.at(7).current, -6.0f);
    // A level of 0 dB reached without a fade changes nothing for a voice, so its entry is removed
    // and not kept at 0.
    EXPECT_TRUE(s.SetKeyLevel(GraphOwner, 0.0f, {0.0, 0}));
    EXPECT_EQ(s.Categories().at(1).keys.count(7), 0u);
    EXPECT_FALSE(s.SetKeyLevel(GraphOwner, -6.0f, {1.0, 12}));
    EXPECT_FALSE(s.SetThemeLayerValue(3, 8, 0.0f, {}));
    EXPECT_TRUE(s.SetThemeLayerValue(3, 2, -4.0f, {}));
    EXPECT_FLOAT_EQ(s.ThemeLayers().at(3)[2], -4.0f);
    // Theme 99 is not in the project. The call still succeeds, since its values are usable, but it
    // stores nothing.
    EXPECT_TRUE(s.SetThemeLayerValue(99, 2, -4.0f, {}));
    EXPECT_EQ(s.ThemeLayers().count(99), 0u);
    // Category 1 lost its only key above but stays in the map until an update clears out such
    // entries.
    s.Update(0.01);
    EXPECT_EQ(s.Categories().count(1), 0u) << "an entry with nothing left goes";
}

} // namespace

namespace {

// What stops a live request, and what each leaves of the key levels.
struct GraphStopCase {
    // The stop function gets the handle of the live request and returns whether its call was
    // accepted, so a refused stop fails the test before the update.
    const char* name;
    std::function<bool(GraphScheduler&, std::uint64_t)> stop;
    bool keyKept;
};

void PrintTo(const GraphStopCase& c, std::ostream* out) {
    *out << c.name;
}

class SchedulerStops : public ::testing::TestWithParam<GraphStopCase> {};

TEST_P(SchedulerStops, EndTheRequestAtTheNextUpdate) {
    const GraphStopCase& c = GetParam();
    GraphScheduler graph(1, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)});
    const std::uint64_t handle = graph.Start(0).handle;
    // This request shares the category but has another object key, so it survives only if the stop
    // matches the key as well. Its handle directly follows the first one.
    const std::uint64_t other = graph.Start(0, {8, 1, 0}).handle;
    ASSERT_TRUE(graph.scheduler.SetKeyLevel(GraphOwner, -6.0f, {0.0, 0}));
    ASSERT_TRUE(c.stop(graph, handle));
    const auto ended = graph.scheduler.Update(0.01);
    // The search goes by handle because a stop can add ended requests of its own, such as the one
    // that ran a stop node.
    const auto it = std::find_if(ended.begin(), ended.end(), [&](const auto& e) { return e.handle == handle; });
    ASSERT_NE(it, ended.end());
    EXPECT_EQ(it->reason, 1u);
    EXPECT_EQ(graph.scheduler.requests.count(other), 1u) << "another identity plays on";
    const auto category = graph.scheduler.Categories().find(GraphOwner.category);
    const bool kept = category != graph.scheduler.Categories().end() &&
                      category->second.keys.count(GraphOwner.objectKey) == 1;
    // Stopping the requests and dropping the key level are separate effects: some calls clear the
    // key too, others leave it for the next request of the object.
    EXPECT_EQ(kept, c.keyKept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerStops,
    ::testing::Values(
        GraphStopCase{"StopRequest", [](GraphScheduler& g, std::uint64_t h) { return g.scheduler.StopRequest(h); },
                      true},
        GraphStopCase{"StopRequestsForKey",
                      [](GraphScheduler& g, std::uint64_t) {
                          g.scheduler.StopRequestsForKey(GraphOwner.objectKey);
                          return true;
                      },
                      false},
        GraphStopCase{"ReleaseObject",
                      [](GraphScheduler& g, std::uint64_t) { return g.scheduler.ReleaseObject(GraphOwner); },
                      false},
        GraphStopCase{"FadeOutCategoryOfZero",
                      [](GraphScheduler& g, std::uint64_t h) {
                          // Fading out a category reaches every request in it. The second request,
                          // found by the next handle, is moved to category 2 first so that it can
                          // play on.
                          g.scheduler.requests.at(h + 1).identity.category = 2;
                          return g.scheduler.FadeOutCategory(1, {0.0, 0});
                      },
                      false},
        GraphStopCase{"StopAllNodeOfTheSameIdentity",
                      [](GraphScheduler& g, std::uint64_t h) {
                          Vusk::Event stopAll = GraphNode(3, 0);
                          // Without a fade time the node stops the other requests during its own
                          // start, so the mark can be checked right after StartRequest returns.
                          stopAll.fadeTime = 0;
                          const auto bank = EventGraphBank(1, {stopAll});
                          return g.scheduler.StartRequest({bank, 0}, GraphOwner, {}).status == 0 &&
                                 g.scheduler.requests.at(h).stopRequested;
                      },
                      true}),
    [](const ::testing::TestParamInfo<GraphStopCase>& info) { return std::string(info.param.name); });

TEST(Scheduler, ForgottenBankStopsItsRequests) {
    GraphScheduler graph(1, {HoldSwitch(9, 1), KeyLevelNode(10, 0.0f)});
    // Both requests have the same identity and differ only in their bank, so the stop has to go by
    // the bank.
    const auto other = EventGraphBank(1, {HoldSwitch(19, 1), KeyLevelNode(20, 0.0f)});
    const std::uint64_t kept = graph.Start(0).handle;
    const std::uint64_t gone = graph.scheduler.StartRequest({other, 0}, GraphOwner, {}).handle;
    graph.scheduler.ForgetBank(other);
    const auto ended = graph.scheduler.Update(0.01);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].handle, gone);
    EXPECT_EQ(graph.scheduler.requests.count(kept), 1u);
}

// The switch reads the game value again on each update. It stays on its branch while paused, and
// ends its request once no case fits.
TEST(Scheduler, LiveSwitchWaitsForTheResumeToChangeBranch) {
    std::int32_t value = 0;
    SchedulerCallbacks callbacks;
    // The callback holds a reference to the value, so the assignments below reach the scheduler at
    // its next update.
    callbacks.gameValue = [&value](const Identity&, std::int32_t) { return value; };
    // The default target of -1 matters at the end: with no case for the value 2 there is nothing
    // to fall back to.
    Vusk::Event live = HoldSwitch(9, -1);
    live.caseTableOffset = 0;
    live.caseCount = 2;
    // Each pair of the case table is an event id and the game value that selects it, so value 0
    // leads to event 10 and value 1 to event 11. Their levels of -2 and -4 dB show which branch
    // has run.
    GraphScheduler graph(1, {live, KeyLevelNode(10, -2.0f), KeyLevelNode(11, -4.0f)}, CaseTable({{10, 0}, {11, 1}}),
                         callbacks);
    const std::uint64_t handle = graph.Start(0).handle;
    // The lookups throw when the category or key is absent, so a branch that has not set its level
    // cannot pass unnoticed.
    const auto key = [&graph] { return graph.scheduler.Categories().at(1).keys.at(GraphOwner.objectKey).current; };
    EXPECT_FLOAT_EQ(key(), -2.0f);
    ASSERT_TRUE(graph.scheduler.PauseRequest(handle));
    value = 1;
    graph.scheduler.Update(0.01);
    EXPECT_FLOAT_EQ(key(), -2.0f) << "paused: the new branch waits";
    ASSERT_TRUE(graph.scheduler.ResumeRequest(handle, {}));
    // The resume itself does not change the branch; the update after it reads the value 1 that was
    // set during the pause.
    graph.scheduler.Update(0.01);
    EXPECT_FLOAT_EQ(key(), -4.0f);
    value = 2;
    const auto ended = graph.scheduler.Update(0.01);
    ASSERT_EQ(ended.size(), 1u) << "no case and no default: the branch is over";
    EXPECT_EQ(ended[0].reason, 0u);
}

} // namespace
