// The per-frame update of instance trees over the playback service on the loopback output: sequence
// steps and loops, switch re-evaluation, layered children, pausing, and layer fades that follow play time.
#include "audio/playback/Aliases.h"
#include "audio/requests/Scheduler.h"
#include "support/PlaybackKit.h"
#include "support/RequestKit.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Requests;
using namespace Karnwick::Testing;

constexpr std::size_t FrameSamples = 800; // 1/60 s at 48 kHz

// The items the request's first leaf starts, frame by frame, until the request ends.
std::vector<std::uint64_t> PlayedLeaves(RequestKit& kit, PlaybackKit& playback, Request& request, int frames) {
    std::vector<std::uint64_t> played;
    std::uint64_t serial = 0;
    for (int i = 0; i < frames && request.root; ++i) {
        // Looked up again on each pass, because a frame can replace the leaf or release the whole
        // tree.
        ItemNode& leaf = request.root->FirstLeaf();
        // The serial tells two plays of the same item apart, which the item index could not do
        // when a loop starts an entry again. A leaf without an input is not counted until it has
        // one.
        if (leaf.serial != serial && leaf.inputKey != 0) {
            serial = leaf.serial;
            played.push_back(leaf.itemIndex);
        }
        // The samples are rendered before the update, so the frame sees how far the input has
        // played.
        playback.Render(FrameSamples);
        kit.Frame();
    }
    return played;
}

TEST(NodeUpdateThreaded, SequenceLoopPlaysItsEntriesInOrder) {
    PlaybackKit playback;
    ASSERT_TRUE(playback.Started()) << playback.Error();
    RequestBankBuilder builder(1);
    std::vector<std::uint32_t> tones;
    // At 0.03 s a tone lasts less than two frames. The eight plays need about a quarter of a
    // second, well within the 200 frames allowed.
    for (int i = 0; i < 4; ++i)
        tones.push_back(builder.Tone(400.0 + 200.0 * i, 0.03));
    // Entries 1 and 2 form the loop and are repeated twice after their first pass, so they play
    // three times before entry 3 follows.
    const auto sequence = builder.Sequence(tones, RequestBankBuilder::Loop{1, 2, 2});
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    ASSERT_EQ(kit.Start(request, sequence), 0);
    kit.Scheduler().ArbitrateVoices();
    const std::vector<std::uint64_t> played = PlayedLeaves(kit, playback, request, 200);
    EXPECT_EQ(played, (std::vector<std::uint64_t>{tones[0], tones[1], tones[2], tones[1], tones[2], tones[1], tones[2],
                                                  tones[3]}));
    EXPECT_FALSE(request.root);
}

TEST(NodeUpdateThreaded, ZeroLengthSilencesFinishInOneCallInVersion0) {
    RequestBankBuilder builder(0);
    const auto s = builder.Silence(0.0);
    const auto sequence = builder.Sequence({s, s, s});
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    ASSERT_EQ(kit.Start(request, sequence), 0);
    std::vector<std::uint64_t> path;
    std::uint64_t budget = 8;
    // One call has to walk through all three steps, since a silence of zero frames leaves nothing
    // to wait for. No playback service is needed, and the path must be empty again afterwards.
    const AdvanceResult result = kit.Scheduler().AdvanceNode(request, *request.root, {}, {}, true, path, budget);
    EXPECT_EQ(result.code, 0);
    EXPECT_FALSE(result.alive);
    EXPECT_TRUE(path.empty());
}

TEST(NodeUpdateThreaded, SwitchKeepsAnUnchangedPickAndRestartsAChangedOne) {
    PlaybackKit playback;
    ASSERT_TRUE(playback.Started()) << playback.Error();
    RequestBankBuilder builder(1);
    const auto a = builder.Tone(500.0, 1.0);
    const auto b = builder.Tone(900.0, 1.0);
    // The switch reads value 3 of the context: 1 picks the first tone and 2 the second. Both last
    // a full second, so neither can end by itself during the test.
    const auto sw = builder.Switch(3, {{static_cast<std::int32_t>(a), 1}, {static_cast<std::int32_t>(b), 2}}, -1, true);
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    GraphContext context;
    context.valid = true;
    context.switchValues[3] = 1;
    ASSERT_EQ(kit.Start(request, sw, 64, context), 0);
    Scheduler& scheduler = kit.Scheduler();
    // The serial belongs to the node, not to the item. If it is unchanged after an update, the
    // child was kept and not started again with the same pick.
    const std::uint64_t first = request.root->children[0]->serial;
    std::vector<std::uint64_t> path;
    std::uint64_t budget = 8;
    AdvanceResult result = scheduler.AdvanceNode(request, *request.root, {}, context, false, path, budget);
    EXPECT_TRUE(result.alive);
    EXPECT_EQ(request.root->children[0]->serial, first);
    context.switchValues[3] = 2;
    result = scheduler.AdvanceNode(request, *request.root, {}, context, false, path, budget);
    EXPECT_TRUE(result.alive);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(request.root->children[0]->itemIndex, b);
    EXPECT_EQ(budget, 8u); // the old child went back and the new one took its place
}

TEST(NodeUpdateThreaded, LayeredNodeOutlivesAFailedChildAndEndsWithItsLast) {
    PlaybackKit playback;
    ASSERT_TRUE(playback.Started()) << playback.Error();
    RequestBankBuilder builder(1);
    const auto shortTone = builder.Tone(500.0, 0.03);
    const auto longTone = builder.Tone(700.0, 0.2);
    const auto layered = builder.Layered({shortTone, longTone});
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    ASSERT_EQ(kit.Start(request, layered), 0);
    // Plants the error directly. The next frame drops this child and leaves its slot null, so the
    // other child keeps its index.
    request.root->children[0]->errorCode = 2; // as if the short one failed
    kit.Frame();
    ASSERT_TRUE(request.root);
    EXPECT_FALSE(request.root->children[0]);
    EXPECT_TRUE(request.root->children[1]);
    int frames = 0;
    for (; frames < 100 && request.root; ++frames) {
        playback.Render(FrameSamples);
        kit.Frame();
    }
    EXPECT_FALSE(request.root);
    // The long tone lasts 0.2 s, or 12 frames. More than 5 shows that it went on playing and was
    // not ended along with the failed child.
    EXPECT_GT(frames, 5);
}

TEST(NodeUpdateThreaded, PausedRequestPausesOnceStartsNothingAndResumes) {
    PlaybackKit playback;
    ASSERT_TRUE(playback.Started()) << playback.Error();
    RequestBankBuilder builder(1);
    const auto a = builder.Tone(500.0, 0.05);
    const auto b = builder.Tone(900.0, 0.05);
    const auto sequence = builder.Sequence({a, b});
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    ASSERT_EQ(kit.Start(request, sequence), 0);
    kit.Frame();
    // This reference stays usable only while the sequence remains on its first step, which is just
    // what the pause has to ensure.
    ItemNode& leaf = request.root->FirstLeaf();
    EXPECT_EQ(leaf.playbackState, 4u);
    request.pauseCount = 1;
    kit.Frame();
    // The node changes to 5 (paused) in the same frame, but the service carries out the pause on
    // its own time. Hence the wait below for its input to report 5 as well.
    EXPECT_EQ(leaf.playbackState, 5u);
    ASSERT_TRUE(playback.PassUntil([&] { return Playback::QueryResidentInput(leaf.inputKey).state == 5; }));
    // Twenty frames are a third of a second, far longer than the 0.05 s tone. Without a working
    // pause the sequence would have moved on to its second entry.
    for (int i = 0; i < 20; ++i) {
        playback.Render(FrameSamples);
        kit.Frame();
    }
    EXPECT_EQ(&request.root->FirstLeaf(), &leaf); // no new step while paused
    EXPECT_EQ(leaf.itemIndex, a);
    request.pauseCount = 0;
    kit.Frame();
    EXPECT_EQ(leaf.playbackState, 4u);
    const std::vector<std::uint64_t> played = PlayedLeaves(kit, playback, request, 60);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back(), b);
}

TEST(NodeUpdateThreaded, LayerFadeFollowsPlayTimeNotWallTime) {
    PlaybackKit playback;
    ASSERT_TRUE(playback.Started()) << playback.Error();
    RequestBankBuilder builder(1);
    const auto item = builder.ToneMultichannel({500.0, 700.0}, 3.0, 7);
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    ASSERT_EQ(kit.Start(request, item), 0);
    kit.Frame();
    ItemNode& node = *request.root;
    // Addresses the layers by the number 7 given to the item above and fades layer 1 to -20 dB
    // over two seconds. Layer 0 has to keep its target of 0.
    kit.Scheduler().SetLayerLevelAll(nullptr, 7, 1, -20.0f, {2.0, 0});
    EXPECT_TRUE(request.changed);
    EXPECT_TRUE(node.partLayers[1].own.Query().running);
    EXPECT_EQ(node.partLayers[0].own.Query().target, 0.0f);
    request.pauseCount = 1;
    kit.Frame();
    for (int i = 0; i < 30; ++i) // half a second of wall time, paused
        playback.Render(FrameSamples);
    kit.Frame();
    // The fade has hardly moved although half a second was rendered, because the paused input's
    // play time stood still.
    EXPECT_GT(node.partLayers[1].own.current, -1.0f);
    request.pauseCount = 0;
    // 150 frames are 2.5 s, enough for the two-second fade but short of the three-second tone, so
    // the node is still there to be read afterwards.
    for (int i = 0; i < 150 && node.partLayers[1].own.Query().running; ++i) {
        playback.Render(FrameSamples);
        kit.Frame();
    }
    EXPECT_FALSE(node.partLayers[1].own.Query().running);
    EXPECT_EQ(node.partLayers[1].own.current, -20.0f);
    // The fade ends only when about two seconds have really been played. The margin allows for
    // play time being read once a frame.
    EXPECT_GE(node.partLayers[1].lastPlayTime, 1.9);
}

} // namespace

namespace {

TEST(NodeUpdateThreaded, ProgressAndReportFollowThePlayingLeaf) {
    PlaybackKit playback;
    ASSERT_TRUE(playback.Started()) << playback.Error();
    RequestBankBuilder builder(1);
    const auto a = builder.Tone(500.0, 0.5);
    const auto layered = builder.Layered({a});
    const auto sequence = builder.Sequence({a});
    RequestKit kit(builder.Build());
    Request& one = kit.Add(1);
    Request& two = kit.Add(2);
    ASSERT_EQ(kit.Start(one, layered), 0);
    ASSERT_EQ(kit.Start(two, sequence), 0);
    // Twelve frames are 0.2 s, which leaves the half-second tone in the middle of playing.
    for (int i = 0; i < 12; ++i) {
        kit.Frame();
        playback.Render(FrameSamples);
    }
    const Progress progress = one.root->QueryProgress(*kit.Bank());
    EXPECT_EQ(progress.status, Progress::Known) << "a layered item of one child reports its child";
    EXPECT_GT(progress.seconds, 0.05);
    EXPECT_LT(progress.seconds, 0.5);
    // The position is a 16.16 value turned into seconds, so it must be a whole multiple of
    // 1/65536.
    EXPECT_EQ(progress.seconds, std::trunc(progress.seconds * 65536.0) / 65536.0);
    EXPECT_EQ(two.root->QueryProgress(*kit.Bank()).status, Progress::Unknown) << "a sequence has no position";
    Report report;
    one.root->CollectReport(*kit.Bank(), report);
    // Only the playing leaf adds an entry. The layered node above it adds none, although
    // CountNodes counts both.
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].status.state, Playback::State::Playing);
    EXPECT_EQ(report.waiting, 0u);
    EXPECT_EQ(one.root->CountNodes(), 2u);
}

} // namespace
