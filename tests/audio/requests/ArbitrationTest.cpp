// Voice arbitration over nodes built by hand (the playback service is absent, so the inputs are keys
// only): who is heard, who runs on silently and who ends.
#include "audio/requests/Scheduler.h"
#include "audio/requests/VoiceParameters.h"
#include "support/RequestKit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Requests;
using namespace Karnwick::Testing;

struct Voice {
    double loss = 0.0;          // dB at the listener
    std::uint64_t cost = 1;     // voices
    bool looping = true;        // a looping item (a multichannel item with its looping flag)
    bool paused = false;        // its request
    bool hasInput = true;       // it holds an input
    // Larger is newer. It decides only between voices that tie on everything else.
    std::uint64_t serial = 1;
};

// The three flags together tell the fates apart: heard is admitted with an input, running on
// silently is an input without admission, and ended is finished with the input given up.
struct Outcome {
    bool admitted;
    bool hasInput;
    bool finished;
};

struct ArbitrationCase {
    const char* name;
    int format;
    std::uint64_t budget;
    std::vector<Voice> voices;
    std::vector<Outcome> outcomes;
};

void PrintTo(const ArbitrationCase& c, std::ostream* out) {
    *out << c.name;
}

class Arbitration : public ::testing::TestWithParam<ArbitrationCase> {};

TEST_P(Arbitration, RanksAndServes) {
    const ArbitrationCase& c = GetParam();
    RequestBankBuilder builder(c.format);
    // Both items are built alike and differ only in the flag set below, so a different outcome can
    // only come from looping.
    const auto looping = builder.Multichannel({{1, 48000}, {1, 48000}}, 480, true);
    const auto once = builder.Multichannel({{1, 48000}, {1, 48000}}, 480, true);
    // A copy of the built bank, changed here before the kit takes it over.
    auto bank = std::make_shared<Assets::Bank>(*builder.Build());
    bank->items[looping].kind6Flags[1] = true;
    RequestKit kit(bank);
    kit.Scheduler().voiceBudget = c.budget;
    std::vector<ItemNode*> nodes;
    for (std::size_t i = 0; i < c.voices.size(); ++i) {
        const Voice& v = c.voices[i];
        Request& request = kit.Add(i + 1);
        // The table gives the loss in dB, and the request is moved to the distance that produces
        // it, so the level comes out of the scheduler's own calculation.
        PlaceAt(request, DistanceForLoss(v.loss));
        request.pauseCount = v.paused ? 1 : 0;
        request.root = NewItemNode();
        ItemNode& node = *request.root;
        node.itemIndex = v.looping ? looping : once;
        // Set by hand because this test does not go through ClassifyVoice, which would otherwise
        // mark the node.
        node.arbitrated = true;
        node.positional = 1;
        node.voiceCost = v.cost;
        node.serial = node.arbitrationSerial = v.serial;
        // Keys are made up and only have to be non-zero, since 0 means no input. A voice that
        // holds one also counts as admitted before the pass.
        node.inputKey = v.hasInput ? 1000 + i : 0;
        node.admitted = v.hasInput;
        nodes.push_back(&node);
    }
    kit.Scheduler().ArbitrateVoices();
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i]->admitted, c.outcomes[i].admitted);
        EXPECT_EQ(nodes[i]->inputKey != 0, c.outcomes[i].hasInput);
        EXPECT_EQ(nodes[i]->finished, c.outcomes[i].finished);
    }
}

// Voices are served from the loudest down while the budget lasts. With a budget of 2 and losses of
// -10, -20 and -5, the -20 voice loses: it runs on silently if it loops and ends if it does not.
// With a budget of 3, the -5 voice leaves two, the next needs three and is passed over, and the
// -20 voice still fits. A paused request keeps an input it has but gets no new one, although its
// budget of 8 is hardly used.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arbitration,
    ::testing::Values(
        ArbitrationCase{"LoopingLoserRunsOnInaudible", 1, 2,
                        {{-10.0}, {-20.0}, {-5.0}},
                        {{true, true, false}, {false, true, false}, {true, true, false}}},
        ArbitrationCase{"OnceLoserEnds", 1, 2,
                        {{-10.0}, {-20.0, 1, false}, {-5.0}},
                        {{true, true, false}, {false, false, true}, {true, true, false}}},
        ArbitrationCase{"ExactlyMinus48LosesUnderTheFloor", 0, 8,
                        {{-48.0, 1, false}, {-47.5, 1, false}},
                        {{false, false, true}, {true, true, false}}},
        ArbitrationCase{"NoFloorInVersion1", 1, 8, {{-60.0, 1, false}}, {{true, true, false}}},
        ArbitrationCase{"ThreeVoiceThemePassedOverForALaterOne", 1, 3,
                        {{-5.0}, {-10.0, 3, false}, {-20.0}},
                        {{true, true, false}, {false, false, true}, {true, true, false}}},
        ArbitrationCase{"PausedRequestGetsNoNewVoice", 1, 8,
                        {{-5.0, 1, true, true, false}, {-6.0, 1, true, true, true}},
                        {{false, false, false}, {true, true, false}}},
        ArbitrationCase{"NewerWinsAFullTieOnLevel", 1, 1,
                        {{-5.0, 1, false, false, true, 4}, {-5.0, 1, false, false, true, 9}},
                        {{false, false, true}, {true, true, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The floor case in the table depends on a loss of exactly -48. If the conversion to a distance
// and back gave -47.999 instead, the voice would be above the floor and that case would test
// nothing.
TEST(Arbitration, MinusFortyEightIsExactlyTheFloorLevel) {
    Placement placement;
    placement.positional = true;
    placement.distanceAttenuation = true;
    placement.position = {0.0f, static_cast<float>(DistanceForLoss(-48.0)), 0.0f};
    DistanceSettings distances;
    distances.minimum = 1.0f;
    EXPECT_EQ(BuildSourceParameters(placement, distances, {}, {}).distanceLoss, -48.0f);
}

// Four instances of one item with a limit of 2: serials 3 and 4 stay, 1 and 2 lose, and the oldest
// is finished. Voice cost and distance play no part.
TEST(Arbitration, InstanceLimitKeepsTheNewest) {
    RequestBankBuilder builder(1);
    const auto tone = builder.Tone(440.0);
    auto bank = std::make_shared<Assets::Bank>(*builder.Build());
    bank->items[tone].sampleValue = 2; // instance limit
    RequestKit kit(bank);
    std::vector<ItemNode*> nodes;
    for (std::uint64_t i = 0; i < 4; ++i) {
        Request& request = kit.Add(i + 1);
        request.root = NewItemNode();
        request.root->itemIndex = tone;
        request.root->serial = i + 1;
        // Classification comes before the input key is set and has to mark the node as arbitrated,
        // which is checked below. Otherwise the pass would leave it out and prove nothing.
        kit.Scheduler().ClassifyVoice(request, *request.root, kit.Scheduler().BuildVoiceSettings(request));
        request.root->inputKey = 100 + i;
        nodes.push_back(request.root.get());
    }
    ASSERT_TRUE(nodes[0]->arbitrated);
    EXPECT_EQ(nodes[0]->positional, 0u);
    kit.Scheduler().ArbitrateVoices();
    EXPECT_EQ((std::vector<bool>{nodes[0]->admitted, nodes[1]->admitted, nodes[2]->admitted, nodes[3]->admitted}),
              (std::vector<bool>{false, false, true, true}));
    EXPECT_TRUE(nodes[0]->finished);
}

// The same kind of item that is ranked in the table stays out of arbitration here, once its
// request is placed in a format 0 bank and goes through ClassifyVoice.
TEST(Arbitration, Version0LeavesPositionalNodesOut) {
    RequestBankBuilder builder(0);
    const auto item = builder.Multichannel({{1, 48000}, {1, 48000}}, 480, true);
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    PlaceAt(request, 2.0);
    ItemNode node;
    node.itemIndex = item;
    kit.Scheduler().ClassifyVoice(request, node, kit.Scheduler().BuildVoiceSettings(request));
    EXPECT_FALSE(node.arbitrated);
}

} // namespace
