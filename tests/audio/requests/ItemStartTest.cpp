// Starting event-graph items without the playback service: the result codes of the item starters, the
// random and switch picks, and the settings adjustments.
#include "audio/requests/Scheduler.h"
#include "support/RequestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Requests;
using namespace Karnwick::Testing;

// All bits set means "no item" wherever an entry list takes an index. A sequence that begins with
// it cannot start, while a layered item accepts it as a child and still starts.
constexpr std::uint32_t None = 0xFFFFFFFFu;

// One row of the start table. The bank is built inside the test, so every row gets a fresh builder
// and item numbering starts again at 0, which the row with Layered({0}) depends on.
struct StartCase {
    const char* name;
    int format;
    // Builds the bank; returns the item to start.
    std::function<std::uint32_t(RequestBankBuilder&)> build;
    // Limits how many nodes the start may create, with the root counted as one of them.
    std::uint64_t budget;
    std::int32_t code;
    bool finished; // the root node, when the code is 0
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

// The plain TEST cases below reuse this name with the default fixture. They don't clash with it
// because the parameterised suite is registered as Cases/ItemStart.
class ItemStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ItemStart, GivesTheCodeOfTheItem) {
    const StartCase& c = GetParam();
    RequestBankBuilder builder(c.format);
    const std::uint32_t item = c.build(builder);
    RequestKit kit(builder.Build());
    // A fixed draw of 0 makes the random row predictable: 0 is below its silence share of 0x8000,
    // so it picks silence and the root is finished at once.
    kit.Scheduler().randomSource = [] { return 0; };
    Request& request = kit.Add(1);
    EXPECT_EQ(kit.Start(request, item, c.budget), c.code);
    if (c.code == 0) {
        // The root is inspected only after code 0, and the assertion stops the test before a null
        // root would be dereferenced.
        ASSERT_TRUE(request.root);
        EXPECT_EQ(request.root->finished, c.finished);
    }
}

// Code 1 stands for an index that leads to no item, 2 for item data that is refused, 3 for a kind
// nobody handles, and 5 for a spent budget or a sample that has no playback service. With code 0
// the last column separates a root that is already done, such as a silence of zero frames, from
// one that still needs updates.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemStart,
    ::testing::Values(
        StartCase{"ItemPastTheBank", 1, [](RequestBankBuilder&) { return 5u; }, 64, 1, false},
        // The layered item is item 0 and names itself: the second visit is a cycle.
        StartCase{"ItemThatContainsItself", 1, [](RequestBankBuilder& b) { return b.Layered({0}); }, 64, 2, false},
        StartCase{"SameItemOnTwoBranches", 1,
                  [](RequestBankBuilder& b) {
                      // Meeting an item again on a sibling branch is no cycle. The cycle check
                      // therefore has to look at an item's ancestors, not at everything visited so
                      // far, or shared items could not be layered.
                      const auto s = b.Silence(0.0);
                      return b.Layered({s, s});
                  },
                  64, 0, false},
        StartCase{"TreeOverItsBudget", 1,
                  [](RequestBankBuilder& b) {
                      // The layered root and its three children make four nodes, one more than the
                      // budget of 3, so the start gives code 5. The item itself is valid.
                      const auto s = b.Silence(0.0);
                      return b.Layered({s, s, s});
                  },
                  3, 5, false},
        StartCase{"SequenceWhoseFirstEntryIsNone", 1, [](RequestBankBuilder& b) { return b.Sequence({None}); },
                  64, 1, false},
        StartCase{"SwitchPickingNone", 1, [](RequestBankBuilder& b) { return b.Switch(0, {}); }, 64, 0, true},
        StartCase{"RandomPickingSilence", 1,
                  [](RequestBankBuilder& b) { return b.Random({{b.Silence(0.0), 0x10000}}, 0x8000); }, 64, 0,
                  true},
        StartCase{"SilenceShorterThanAFrame", 1, [](RequestBankBuilder& b) { return b.Silence(0.00001); }, 64, 0,
                  true},
        StartCase{"SilenceTooLong", 1, [](RequestBankBuilder& b) { return b.Silence(50000.0); }, 64, 2, false},
        StartCase{"SwitchIndex8InVersion1", 1, [](RequestBankBuilder& b) { return b.Switch(8, {}); }, 64, 2,
                  false},
        StartCase{"SwitchIndex8InVersion2", 2, [](RequestBankBuilder& b) { return b.Switch(8, {}); }, 64, 0,
                  true},
        StartCase{"SwitchIndex2InVersion0", 0, [](RequestBankBuilder& b) { return b.Switch(2, {}); }, 64, 2,
                  false},
        StartCase{"SeventeenLayeredChildren", 1,
                  [](RequestBankBuilder& b) { return b.Layered(std::vector<std::uint32_t>(17, b.Silence(0.0))); },
                  64, 2, false},
        StartCase{"LayeredChildOfNone", 1, [](RequestBankBuilder& b) { return b.Layered({None}); }, 64, 0,
                  false},
        StartCase{"SequenceTablePastThePayload", 1,
                  [](RequestBankBuilder& b) {
                      // The item is filled in by hand so that its offset can disagree with the
                      // bank. The offset lies 16 bytes below 2^31, so adding a table size of 16 or
                      // more in signed 32-bit arithmetic would overflow; the range check has to
                      // hold for such sums too.
                      Vusk::Item item;
                      item.kind = 2;
                      item.tableOffset = 0x7FFFFFF0u;
                      item.count = 4;
                      return b.Item(item);
                  },
                  64, 2, false},
        StartCase{"SequenceLoopPastItsEntries", 1,
                  [](RequestBankBuilder& b) {
                      // Loop holds the first entry, the last entry and the number of repeats. Two
                      // entries have the indices 0 and 1, so a last entry of 2 is one too far.
                      const auto s = b.Silence(0.0);
                      return b.Sequence({s, s}, RequestBankBuilder::Loop{0, 2, 1});
                  },
                  64, 2, false},
        StartCase{"SwitchTablePastThePayload", 1,
                  [](RequestBankBuilder& b) {
                      // An offset of 1 MiB lies far beyond this small bank. The count of 2
                      // matters, since a switch with no entries starts without trouble in the rows
                      // above.
                      Vusk::Item item;
                      item.kind = 3;
                      item.tableOffset = 0x100000;
                      item.count = 2;
                      return b.Item(item);
                  },
                  64, 2, false},
        StartCase{"UnhandledKind", 1,
                  [](RequestBankBuilder& b) {
                      // An unknown kind gets its own code 3, which keeps it apart from the code 2
                      // of a known kind with bad data.
                      Vusk::Item item;
                      item.kind = 9;
                      return b.Item(item);
                  },
                  64, 3, false},
        StartCase{"SampleWithoutThePlaybackService", 1, [](RequestBankBuilder& b) { return b.Tone(440.0); }, 64, 5,
                  false},
        StartCase{"ThemeThatDoesNotParse", 1,
                  [](RequestBankBuilder& b) { return b.Theme({}, {.entryCount = 0}); }, 64, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemStart, SilenceFrames) {
    EXPECT_EQ(SilenceFrames(0.00001), 0u);
    EXPECT_EQ(SilenceFrames(60.0), 2880000u);
    EXPECT_EQ(SilenceFrames(44739.0), 2147472000u);
    // 44739.25 s would be 2147484000 frames, 353 above the signed 32-bit maximum of 2147483647.
    // The 44739 s before it still fit, with 11647 frames to spare.
    EXPECT_FALSE(SilenceFrames(44739.25));
    EXPECT_FALSE(SilenceFrames(-0.5));
    // NaN compares false with everything, so a check for "below zero" or "above the limit" lets it
    // through unless it is written to reject whatever is not in range.
    EXPECT_FALSE(SilenceFrames(std::nan("")));
}

TEST(ItemStart, RandomWithoutASourceFailsWith4) {
    RequestBankBuilder builder(1);
    const auto item = builder.Random({{builder.Silence(0.0), 0x10000}});
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    EXPECT_EQ(kit.Start(request, item), 4);
    // Having a source is not enough. A draw of 40000 is refused with the same code 4, whereas the
    // constant 0 used for the table above is accepted.
    kit.Scheduler().randomSource = [] { return 40000; };
    EXPECT_EQ(kit.Start(request, item), 4);
}

struct RandomCase {
    const char* name;
    std::int32_t silenceShare;
    std::int32_t r;
    bool entry0MayRepeat;
    // When empty, the selection stays as constructed. When set, it is an index into the entries,
    // not an item number, so 0 means the entry of item 10.
    std::optional<std::uint64_t> last; // the previous pick
    std::int32_t picked;               // item, -1 silence
};

void PrintTo(const RandomCase& c, std::ostream* out) {
    *out << c.name;
}

class RandomPick : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomPick, WalksTheWeights) {
    const RandomCase& c = GetParam();
    // The three weights add up to 0xC000, leaving a gap below 0x10000 that the rows can aim at.
    // Only entry 0 varies in whether it may follow itself.
    const std::vector<Vusk::TableEntry> entries{{10, 0x4000, c.entry0MayRepeat}, {11, 0x4000, true}, {12, 0x4000, true}};
    RandomSelection selection;
    if (c.last) {
        selection.mode = 2;
        selection.last = *c.last;
        selection.hasLast = true;
    }
    // 99 is neither an item nor the silence value, so a pick that never writes its output shows
    // up.
    std::int32_t out = 99;
    ASSERT_TRUE(SelectRandomItem(selection, {&entries, c.silenceShare, false, false},
                                 [&](std::int32_t range) {
                                     // The draw is asked for with a range of 65536, and that value
                                     // itself may come back, as the rows with r = 0x10000 show.
                                     EXPECT_EQ(range, 65536);
                                     return c.r;
                                 },
                                 out));
    EXPECT_EQ(out, c.picked);
}

// The draw is compared with the silence share first and then runs through the weights. With no
// silence, 0x4100 passes entry 0 (0x4000) and leaves 0x100, which falls to item 11. A draw equal
// to the silence share is no longer silence. Past the last weight the pick is entry 0, not the
// remainder 0x10000 - 0xC000 = 0x4000, which would give item 11; if entry 0 was the previous pick
// and may not repeat, the result is silence.
INSTANTIATE_TEST_SUITE_P(Cases, RandomPick,
                         ::testing::Values(RandomCase{"BelowTheSilenceShare", 0x4000, 0x3F00, true, {}, -1},
                                           RandomCase{"AtTheSilenceShare", 0x4000, 0x4000, true, {}, 10},
                                           RandomCase{"AtTheShareWithEntry0Excluded", 0x4000, 0x4000, false, 0, 11},
                                           RandomCase{"SecondShare", 0, 0x4100, true, {}, 11},
                                           RandomCase{"PastTheEndWraps", 0, 0x10000, true, {}, 10},
                                           RandomCase{"PastTheEndAfterEntry0", 0, 0x10000, false, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RandomPick, ShufflePlaysEachEntryOncePerCycleAndNeverRepeatsAcrossCycles) {
    const std::vector<Vusk::TableEntry> entries{{10, 1, false}, {11, 1, false}, {12, 1, false}};
    // One selection serves all twelve calls, because it carries what the current cycle has played
    // and the last pick from call to call.
    RandomSelection selection;
    // r values that would pick the last entry of the previous cycle first, and both ends of the range.
    const std::vector<std::int32_t> draws{65536, 0, 0, 0, 65536, 32768, 43690, 65536, 0, 0, 0, 0};
    std::vector<std::int32_t> picks;
    std::size_t next = 0;
    // A pick may draw more than once, so the index wraps around instead of relying on one draw per
    // call.
    const auto random = [&](std::int32_t) { return draws[next++ % draws.size()]; };
    for (int i = 0; i < 12; ++i) {
        std::int32_t out = -1;
        ASSERT_TRUE(SelectRandomItem(selection, {&entries, 0, false, true}, random, out));
        picks.push_back(out);
    }
    for (std::size_t cycle = 0; cycle < 4; ++cycle) {
        std::vector<std::int32_t> one(picks.begin() + 3 * cycle, picks.begin() + 3 * cycle + 3);
        std::sort(one.begin(), one.end());
        EXPECT_EQ(one, (std::vector<std::int32_t>{10, 11, 12})) << "cycle " << cycle;
        // Compares the first pick of a cycle with the last of the one before: index 3 with 2, 6
        // with 5 and 9 with 8.
        if (cycle > 0)
            EXPECT_NE(picks[3 * cycle], picks[3 * cycle - 1]) << "cycle " << cycle;
    }
}

TEST(RandomPick, RefusesARememberedIndexPastTheEntries) {
    const std::vector<Vusk::TableEntry> entries{{10, 0x10000, true}};
    RandomSelection selection;
    // With one entry the only valid remembered index is 0. Index 1 has to be refused before it is
    // used to read the entries, and the output still has to be set to -1.
    selection.hasLast = true;
    selection.last = 1;
    std::int32_t out = 5;
    EXPECT_FALSE(SelectRandomItem(selection, {&entries, 0, false, false}, [](std::int32_t) { return 0; }, out));
    EXPECT_EQ(out, -1);
}

TEST(ItemSettings, ItemAndChildEntryAdjustments) {
    Vusk::Item theme;
    theme.kind = 5;
    // Volumes in an item are decibels in 16.16 fixed point, so this is +6 dB. Added to -3 dB it
    // would give +3 dB, but for a theme the volume stays at -3.
    theme.wordA = static_cast<std::uint32_t>(6 * 65536);
    VoiceSettings settings;
    settings.volume = -3.0f;
    EXPECT_EQ(ApplyItemVolume(settings, theme, 1).volume, -3.0f); // a theme never raises
    Vusk::Item sw;
    sw.kind = 3;
    // The cast keeps the two's complement bits of the negative value. -3 dB and -200 dB add up to
    // -203 dB, which is held at the floor of -96.
    sw.wordA = static_cast<std::uint32_t>(-200 * 65536);
    EXPECT_EQ(ApplyItemVolume(settings, sw, 1).volume, -96.0f);

    Vusk::ChildEntry entry;
    entry.hasMuteBit = true;
    entry.muteBit = 3;
    entry.muteValue = true;
    EvaluationPart evaluation;
    evaluation.present = true;
    // Bit 3 is set and equals muteValue, so the entry mutes and the child drops to the floor.
    evaluation.inputs.flags = 1u << 3;
    VoiceSettings child = settings;
    ASSERT_TRUE(ApplyChildEntry(child, entry, evaluation));
    EXPECT_EQ(child.volume, -96.0f);
    // A 32-bit word of flags has the bits 0 to 31. Bit 32 has to be refused up front, because
    // shifting by 32 is undefined.
    entry.muteBit = 32;
    EXPECT_FALSE(ApplyChildEntry(child, entry, evaluation));

    Vusk::ChildEntry pan;
    // Both points have the value 96, so the curve is flat and gives a pan of 0.5 whatever its
    // input is.
    pan.curves.push_back({Vusk::Curve::ByteMode, 0, {{0, 96}, {0x10000, 96}}});
    // Starts again from the parent's settings, since the mute above left the child at the floor.
    child = settings;
    ASSERT_TRUE(ApplyChildEntry(child, pan, evaluation));
    EXPECT_TRUE(child.panning);
    EXPECT_FALSE(child.positional);
    EXPECT_FLOAT_EQ(child.pan, 0.5f);
    evaluation.present = false;
    EXPECT_FALSE(ApplyChildEntry(child, pan, evaluation)); // curves need the context
}

} // namespace
