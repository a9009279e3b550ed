// Markers of version-2 items as the play position moves, and a node whose input is lost.
#include "audio/requests/Scheduler.h"
#include "support/RequestKit.h"

#include <gtest/gtest.h>

#include <bit>
#include <ostream>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Requests;
using namespace Karnwick::Testing;

// Positions in seconds. Negative targets are commands rather than positions: -2 plays out to the
// end, and -1 resets without firing.
struct Move {
    double from;
    double to;
};

struct MarkerCase {
    const char* name;
    std::vector<Move> moves;
    bool looping;
    double loopPoint;
    std::vector<std::string> fired;
};

void PrintTo(const MarkerCase& c, std::ostream* out) {
    *out << c.name;
}

class Markers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(Markers, FireAsThePositionPassesThem) {
    const MarkerCase& c = GetParam();
    Scheduler scheduler;
    std::vector<std::string> fired;
    scheduler.markerCallback = [&](const Identity& who, const std::string& name) {
        EXPECT_EQ(who.objectKey, 9u);
        fired.push_back(name);
    };
    Request request;
    request.identity = {9, 0};
    Vusk::Item item;
    item.kind = 1;
    // A marker's time is a float kept as raw bits in a 32-bit word, so it needs a bit cast; a
    // numeric conversion would store 1 and 2 instead.
    item.strings = {{"one", std::bit_cast<std::uint32_t>(1.0f)}, {"two", std::bit_cast<std::uint32_t>(2.0f)}};
    ItemNode node;
    for (const Move& move : c.moves) {
        // The node remembers the last position in 16.16 fixed point. Setting it before each call
        // makes the moves independent of what the previous call stored.
        node.markerPosition = static_cast<std::int32_t>(move.from * 65536.0);
        NotifyMarkers(scheduler, request, node, item, move.to, c.looping,
                      static_cast<std::int32_t>(c.loopPoint * 65536.0));
    }
    EXPECT_EQ(fired, c.fired);
}

// A backward move counts as a wrap only when looping, and then covers the stretch from the loop
// point to the new position. From 2.5 to 1.5 with loop point 0 that passes the marker at 1.0. With
// loop point 1.2 the marker lies before the stretch and stays silent.
INSTANTIATE_TEST_SUITE_P(
    Cases, Markers,
    ::testing::Values(MarkerCase{"Forward", {{0.5, 1.5}}, false, 0.0, {"one"}},
                      MarkerCase{"ForwardOverBoth", {{0.5, 2.5}}, false, 0.0, {"one", "two"}},
                      MarkerCase{"WrapFromTheLoopPoint", {{2.5, 1.5}}, true, 0.0, {"one"}},
                      MarkerCase{"WrapPastALaterLoopPoint", {{2.5, 1.5}}, true, 1.2, {}},
                      MarkerCase{"WrapWithoutALoop", {{2.5, 1.5}}, false, 0.0, {}},
                      MarkerCase{"UpToTheEnd", {{1.5, -2.0}}, false, 0.0, {"two"}},
                      MarkerCase{"Reset", {{1.5, -1.0}}, false, 0.0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Markers, ToTheEndFiresTheRestAndResets) {
    Scheduler scheduler;
    std::vector<std::string> fired;
    scheduler.markerCallback = [&](const Identity&, const std::string& name) { fired.push_back(name); };
    Request request;
    Vusk::Item item;
    item.strings = {{"one", std::bit_cast<std::uint32_t>(1.0f)}, {"two", std::bit_cast<std::uint32_t>(2.0f)}};
    ItemNode node;
    // Marker "one" at 1.0 is already behind this position, so only "two" may fire. Afterwards the
    // position returns to 0 for the next run.
    node.markerPosition = static_cast<std::int32_t>(1.5 * 65536);
    NotifyMarkersToEnd(scheduler, request, node, item);
    EXPECT_EQ(fired, std::vector<std::string>{"two"});
    EXPECT_EQ(node.markerPosition, 0);
}

TEST(NodeUpdate, LostInputEndsTheNodeWith5) {
    RequestBankBuilder builder(1);
    const auto tone = builder.Tone(440.0);
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    // The node is put together by hand because starting a tone needs the playback service, which
    // is absent here.
    request.root = NewItemNode();
    request.root->itemIndex = tone;
    request.root->inputKey = 12345; // the service holds no such input
    std::vector<std::uint64_t> path;
    std::uint64_t budget = 4;
    const AdvanceResult result = kit.Scheduler().AdvanceNode(request, *request.root, {}, {}, false, path, budget);
    EXPECT_EQ(result.code, 5);
    EXPECT_FALSE(result.alive);
    EXPECT_TRUE(path.empty());
    // A pause must not hide the loss: a paused node whose input has gone ends with the same code.
    request.pauseCount = 1;
    EXPECT_EQ(kit.Scheduler().AdvanceNode(request, *request.root, {}, {}, false, path, budget).code, 5);
}

TEST(NodeUpdate, TreeCountsAndFirstLeaf) {
    ItemNode root;
    // Child 0 stays null. CountNodes skips it and gets four from the root, two children and one
    // grandchild; FirstLeaf passes over it and descends through child 1.
    root.children.resize(3);
    root.children[1] = NewItemNode();
    root.children[1]->children.push_back(NewItemNode());
    root.children[2] = NewItemNode();
    EXPECT_EQ(root.CountNodes(), 4u);
    EXPECT_EQ(&root.FirstLeaf(), root.children[1]->children[0].get());
}

} // namespace
