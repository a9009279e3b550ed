// The sound slots of the first two games: their tables, the transitions of a channel's stack, the
// release records, the eviction of the weakest channel, and the snapshots around a save and a restore.
#include "audio/session/Session.h"
#include "support/AudioBankWriter.h"
#include "support/AudioSessionKit.h"
#include "support/EventGraphKit.h"
#include "world/components/sound/SoundPayloads.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace Engine::Audio;
using namespace Karnwick::Testing;

namespace {

constexpr std::int32_t SlotA = 0x801, SlotB = 0x802, SlotC = 0x803, SlotD = 0x804;

// A second-game session whose bank holds four events that keep their requests alive until stopped.
struct SlotSession {
    SlotSession() : kit(1) {
        AudioBankWriter hold(1);
        hold.Event(HoldSwitch(SlotA, 1)).Event(KeyLevelNode(0x8ff, 0.0f));
        for (const std::int32_t id : {SlotB, SlotC, SlotD})
            hold.Event(HoldSwitch(static_cast<std::uint32_t>(id), 1));
        kit.Project().BankSet("all", {"hld"});
        kit.Folder().Sound("sound/hld.sb0", hold.Build().bytes);
        ready = kit.Initialize() && kit.LoadBankSets({"all"});
    }
    static Session::SoundChannel& Channel(std::size_t c) {
        return Session::GameSoundState::Current()->channels[c];
    }
    // (type, sound) of a channel's stack, bottom first.
    static std::vector<std::pair<std::int32_t, std::int32_t>> Stack(std::size_t c) {
        std::vector<std::pair<std::int32_t, std::int32_t>> stack;
        for (const Session::ChannelEntry& e : Channel(c).entries)
            stack.push_back({e.type, e.sound});
        return stack;
    }
    static bool TopSounds(std::size_t c) {
        return !Channel(c).entries.empty() && Session::IsSoundActive(Channel(c).entries.back().instance);
    }

    AudioSessionKit kit;
    bool ready = false;
};

TEST(AudioSoundSlots, TheTablesHoldTheirRows) {
    const auto types = Session::SoundTypes(0);
    ASSERT_EQ(types.size(), 12u);
    EXPECT_EQ(types.data(), Session::SoundTypes(1).data()) << "both games share the tables";
    EXPECT_EQ(Session::SoundTypes(2).size(), 14u);
    EXPECT_EQ(Session::SlotDefinitions(2).size(), 35u);
    const struct {
        std::size_t type;
        std::int32_t channel, priority;
        int finish, noParameter, tracked;
        float fadeIn, release;
        std::int32_t category;
    } typeRows[] = {{0, 5, 9, 0, 1, 1, 0, 0, 0}, {2, 0, 8, 0, 1, 1, 2, 2, 0}, {3, 0, 8, 1, 1, 1, 0.5f, 0, 0},
                    {7, 1, 1, 0, 1, 1, 1, 1, 0}, {8, 1, 2, 0, 0, 0, 0, 0, 2}, {10, 2, 0, 0, 0, 0, 0, 0, 1},
                    {11, 3, 3, 0, 0, 0, 0, 0, 2}};
    for (const auto& r : typeRows) {
        const Session::SoundType& t = types[r.type];
        EXPECT_EQ(t.channel, r.channel) << r.type;
        EXPECT_EQ(t.priority, r.priority) << r.type;
        EXPECT_EQ(t.finishWhenSuperseded, r.finish) << r.type;
        EXPECT_EQ(t.noParameter, r.noParameter) << r.type;
        EXPECT_EQ(t.tracked, r.tracked) << r.type;
        EXPECT_EQ(t.fadeIn, r.fadeIn) << r.type;
        EXPECT_EQ(t.release, r.release) << r.type;
        EXPECT_EQ(t.category, r.category) << r.type;
    }
    const auto slots = Session::SlotDefinitions(1);
    ASSERT_EQ(slots.size(), 30u);
    const struct {
        std::size_t slot;
        std::int32_t type, action, rewind, mode;
    } slotRows[] = {{0, 0, 0, 0, 0},  {1, 1, 1, 0, 1},  {2, 2, 1, 0, 2},  {12, 6, 2, 0, 2},
                    {19, 0, 1, 0, 2}, {24, 1, 5, 0, 2}, {25, 1, 6, 0, 2}, {26, 1, 1, 1, 1},
                    {27, 1, 7, 0, 1}, {29, 10, 2, 0, 2}};
    for (const auto& r : slotRows) {
        const Session::SlotDefinition& s = slots[r.slot];
        EXPECT_EQ((std::vector<std::int32_t>{s.type, s.action, s.duringRewind, s.channelMode}),
                  (std::vector<std::int32_t>{r.type, r.action, r.rewind, r.mode}))
            << r.slot;
    }
    const std::vector<std::int32_t> rowOfThree{1, 1, 6, 1, 4, 4, 2, 0, 1, 1, 1, 1};
    const std::vector<std::int32_t> rowOfSeven{1, 1, 1, 3, 1, 1, 3, 1, 4, 1, 1, 1};
    for (std::int32_t n = 0; n < 12; ++n) {
        EXPECT_EQ(Session::TransitionOperation(1, 3, n), rowOfThree[static_cast<std::size_t>(n)]) << n;
        EXPECT_EQ(Session::TransitionOperation(0, 7, n), rowOfSeven[static_cast<std::size_t>(n)]) << n;
        EXPECT_EQ(Session::TransitionOperation(1, -4, n), Session::TransitionOperation(1, 0, n))
            << "below 0 reads 0";
        EXPECT_EQ(Session::TransitionOperation(1, 40, n), Session::TransitionOperation(1, 11, n))
            << "above 11 reads 11";
    }
}

// Each case plays slots on fresh channels and reads channel 0's stack and whether its top sounds.
TEST(AudioSoundSlotsThreaded, TransitionsShapeTheChannelStack) {
    const struct {
        const char* what;
        std::vector<std::pair<std::int32_t, std::int32_t>> plays; // slot, sound
        std::vector<std::pair<std::int32_t, std::int32_t>> stack;
        bool topSounds;
    } cases[] = {
        {"push on an empty channel (2)", {{2, SlotA}}, {{2, SlotA}}, true},
        {"the same sound again does nothing", {{2, SlotA}, {2, SlotA}}, {{2, SlotA}}, true},
        {"another sound of the type replaces the top (4)", {{2, SlotA}, {2, SlotB}}, {{2, SlotB}}, true},
        {"a higher type pushes over the top (2)", {{2, SlotA}, {5, SlotB}}, {{2, SlotA}, {3, SlotB}}, true},
        {"a refused type leaves the stack (0)", {{5, SlotA}, {3, SlotB}}, {{3, SlotA}}, true},
        {"update or insert below the top (6)", {{5, SlotA}, {2, SlotB}}, {{2, SlotB}, {3, SlotA}}, true},
        {"insert below the top (5)", {{11, SlotA}, {5, SlotB}}, {{3, SlotB}, {6, SlotA}}, true},
        {"stop the top: the one beneath plays again",
         {{2, SlotA}, {11, SlotB}, {12, SlotB}},
         {{2, SlotA}},
         true},
        {"update keeps the sound playing", {{5, SlotA}, {6, SlotB}}, {{3, SlotB}}, true},
        {"clear", {{2, SlotA}, {5, SlotB}, {23, 0}}, {}, false},
    };
    for (const auto& c : cases) {
        SlotSession s;
        ASSERT_TRUE(s.ready) << s.kit.Error();
        for (const auto& [slot, sound] : c.plays)
            Session::PlayOnSlot(slot, sound, -1, nullptr);
        EXPECT_EQ(SlotSession::Stack(0), c.stack) << c.what;
        EXPECT_EQ(SlotSession::TopSounds(0), c.topSounds) << c.what;
    }
}

// The first two games' transition table as written down for the sound slots: row the type of the
// channel's top (0 for an empty channel), column the type of the new entry.
constexpr std::int32_t FirstGamesTransitions[12][12] = {
    {1, 1, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 4, 2, 1, 1, 2, 1, 1, 1, 1, 1}, {1, 1, 6, 1, 4, 4, 2, 0, 1, 1, 1, 1},
    {1, 1, 6, 1, 4, 4, 2, 0, 1, 1, 1, 1}, {1, 1, 6, 4, 1, 1, 2, 0, 1, 1, 1, 1},
    {1, 1, 6, 5, 1, 1, 1, 0, 1, 1, 0, 1}, {1, 1, 1, 3, 1, 1, 3, 1, 4, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},
    {1, 1, 1, 1, 1, 1, 3, 1, 1, 4, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

std::set<std::int32_t> SoundIds() {
    std::set<std::int32_t> ids;
    for (const auto& [id, entry] : Session::Sounds())
        ids.insert(id);
    return ids;
}

// Every (top, new) pair: a one-entry stack of the top type (sound A, playing; none for top 0) on the new
// type's channel meets a play slot of the new type with sound B. The operation decides the stack and
// whether B starts; a type without a channel starts its sound on every channel its slot visits and leaves
// the stacks alone.
TEST(AudioSoundSlotsThreaded, EveryTransitionPairShapesAOneEntryStack) {
    SlotSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const auto types = Session::SoundTypes(1);
    const auto slots = Session::SlotDefinitions(1);
    using Stack = std::vector<std::pair<std::int32_t, std::int32_t>>;
    for (std::int32_t top = 0; top < 12; ++top)
        for (std::int32_t type = 0; type < 12; ++type) {
            const std::int32_t operation = FirstGamesTransitions[top][type];
            EXPECT_EQ(Session::TransitionOperation(1, top, type), operation) << top << " " << type;
            Session::StopAllSounds();
            Session::UpdateRequests(2.0);
            Session::UpdateRequests(0.0);
            ASSERT_TRUE(Session::CreateGameSoundTables());
            std::int32_t slot = 0;
            while (slots[static_cast<std::size_t>(slot)].type != type ||
                   slots[static_cast<std::size_t>(slot)].action != 1)
                ++slot;
            const std::int32_t own = types[static_cast<std::size_t>(type)].channel;
            const std::size_t channel = own == 5 ? 0 : static_cast<std::size_t>(own);
            Stack before;
            if (top != 0) {
                const std::int32_t playing = Session::PlayChannelEntry(top, SlotA, -1, {});
                ASSERT_GE(playing, 1);
                SlotSession::Channel(channel).entries = {{top, SlotA, -1, {}, playing}};
                before = {{top, SlotA}};
            }
            const std::set<std::int32_t> earlier = SoundIds();
            Session::PlayOnSlot(slot, SlotB, -1, nullptr);
            std::size_t started = 0;
            for (const std::int32_t id : SoundIds())
                started += earlier.count(id) == 0 ? 1 : 0;

            Stack stack = before;
            std::size_t starts = 0;
            if (own == 5) {
                starts = slots[static_cast<std::size_t>(slot)].channelMode == 1 ? 1 : 4;
            } else if (operation == 2) {
                stack.push_back({type, SlotB});
                starts = 1;
            } else if (operation == 3) {
                stack.clear();
            } else if (operation == 4) {
                stack = {{type, SlotB}};
                starts = 1;
            } else if (operation == 5 || operation == 6) {
                stack.insert(stack.begin(), {type, SlotB});
            }
            EXPECT_EQ(SlotSession::Stack(channel), stack)
                << "top " << top << ", new " << type << ", operation " << operation;
            EXPECT_EQ(started, starts) << "top " << top << ", new " << type << ", operation " << operation;
            if (stack.empty())
                continue;
            const Session::ChannelEntry sounding = SlotSession::Channel(channel).entries.back();
            EXPECT_TRUE(Session::IsSoundActive(sounding.instance))
                << "the top sounds: top " << top << ", new " << type;
        }
}

// AMBIGUOUS: slot 19 pairs a type without a channel with the four-channel mode, so one call starts its
// sound once on every channel it visits. Whether the games' scripts rely on that count is not settled;
// this holds the behaviour the slot rows give.
TEST(AudioSoundSlotsThreaded, SlotNineteenStartsItsSoundOncePerChannelAmbiguous) {
    SlotSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const std::set<std::int32_t> earlier = SoundIds();
    EXPECT_EQ(Session::PlayOnSlot(19, SlotA, -1, nullptr), 1);
    EXPECT_EQ(SoundIds().size(), earlier.size() + 4u) << "four channels visited, four starts";
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_TRUE(SlotSession::Stack(c).empty()) << c;
}

TEST(AudioSoundSlotsThreaded, AReplacedEntryFadesOnItsReleaseRecordOnce) {
    SlotSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    EXPECT_EQ(Session::PlayOnSlot(2, SlotA, -1, nullptr), 1);
    const std::int32_t first = SlotSession::Channel(0).entries.back().instance;
    EXPECT_EQ(Session::GameSoundState::Current()->lastStarted, first);
    Session::PlayOnSlot(2, SlotB, -1, nullptr);
    EXPECT_EQ(SlotSession::Channel(0).releaseLeft, 2.0f) << "type 2 releases over 2 s";
    EXPECT_EQ(SlotSession::Channel(0).release.instance, first);
    const std::int32_t second = SlotSession::Channel(0).entries.back().instance;
    // The record is busy: the next replaced entry stops with the project's default fade (1 s).
    Session::PlayOnSlot(2, SlotC, -1, nullptr);
    Session::UpdateRequests(1.5);
    Session::UpdateRequests(0.0);
    EXPECT_TRUE(Session::IsSoundActive(first)) << "still on its 2 s release";
    EXPECT_FALSE(Session::IsSoundActive(second)) << "the default fade";
    Session::UpdateRequests(1.0);
    Session::UpdateRequests(0.0);
    EXPECT_FALSE(Session::IsSoundActive(first));
}

// Four busy units: the push evicts the channel whose top has the lowest priority.
TEST(AudioSoundSlotsThreaded, AFourthBusyChannelEvictsTheWeakest) {
    SlotSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::PlayOnSlot(2, SlotA, -1, nullptr);  // channel 0, priority 8
    Session::PlayOnSlot(21, SlotB, -1, nullptr); // type 8: channel 1, priority 2
    Session::PlayOnSlot(13, SlotC, -1, nullptr); // type 9: channel 2, priority 6
    ASSERT_EQ(Session::GameSoundState::Current()->BusyCount(), 3u);
    Session::PlayOnSlot(17, SlotD, -1, nullptr); // type 11: channel 3, priority 3
    EXPECT_TRUE(SlotSession::Channel(1).entries.empty()) << "the weakest channel lost its top";
    EXPECT_EQ(SlotSession::Stack(3), (std::vector<std::pair<std::int32_t, std::int32_t>>{{11, SlotD}}));
    EXPECT_EQ(Session::GameSoundState::Current()->BusyCount(), 3u);
}

TEST(AudioSoundSlotsThreaded, SaveAndRestoreBringBackTheTrackedTop) {
    SlotSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::PlayOnSlot(2, SlotA, -1, nullptr);
    Session::PlayOnSlot(21, SlotB, -1, nullptr); // type 8 is not tracked
    Session::PlayOnSlot(24, 0, -1, nullptr);     // save and clear
    EXPECT_TRUE(Session::GameSoundState::Current()->suspended);
    EXPECT_TRUE(SlotSession::Stack(0).empty());
    EXPECT_TRUE(SlotSession::Stack(1).empty());
    Session::PlayOnSlot(25, 0, -1, nullptr); // restore
    EXPECT_FALSE(Session::GameSoundState::Current()->suspended);
    EXPECT_EQ(SlotSession::Stack(0), (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, SlotA}}));
    EXPECT_TRUE(SlotSession::TopSounds(0)) << "started again";
    EXPECT_TRUE(SlotSession::Stack(1).empty()) << "an untracked entry is not restored";
}

TEST(AudioSoundSlotsThreaded, LastSoundsAndTheTickFollowTheSlots) {
    SlotSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    auto& last = Session::GameSoundState::Current()->lastSound;
    Session::PlayOnSlot(7, SlotA, -1, nullptr); // type 4
    EXPECT_EQ(last[4], SlotA);
    Session::PlayOnSlot(5, SlotB, -1, nullptr);
    EXPECT_EQ(last[4], 0) << "slot 5 forgets the type-4 sound";
    EXPECT_EQ(Session::PlayOnSlot(0, SlotA, -1, nullptr), 0) << "an unused slot";
    EXPECT_EQ(Session::PlayOnSlot(30, SlotA, -1, nullptr), 0) << "past the table";
    EXPECT_EQ(Session::PlayOnSlot(11, 0, -1, nullptr), 0) << "no last sound of type 6";
    // A top whose sound ended leaves its channel at the next step, and the one beneath plays again (type 2
    // went in below the type-3 top, operation 6).
    Session::PlayOnSlot(2, SlotC, -1, nullptr);
    ASSERT_EQ(SlotSession::Stack(0),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, SlotC}, {3, SlotB}}));
    const std::int32_t over = SlotSession::Channel(0).entries.back().instance;
    Session::FadeOutSound(over, 0.0f);
    Session::UpdateRequests(0.0);
    Session::StepGameSound(1.0f / 60.0f);
    EXPECT_EQ(SlotSession::Stack(0), (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, SlotC}}));
    EXPECT_TRUE(SlotSession::TopSounds(0));
    EXPECT_FALSE(Session::GameSoundState::Current()->snapshots.empty()) << "the step keeps a snapshot";
}

} // namespace

namespace {

TEST(AudioSoundSlotsThreaded, TheSecondGamePlaysSoundListsOnTheirSlots) {
    SlotSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Engine::World::Components::SpatialSoundController record;
    record.firstIds = {static_cast<std::uint32_t>(SlotA), 0, static_cast<std::uint32_t>(SlotB)};
    record.firstValues = {2, 2, 21};
    record.mode = 0x8; // without attachment
    EXPECT_TRUE(Session::PlaySoundList(nullptr, record, 0));
    EXPECT_EQ(SlotSession::Stack(0), (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, SlotA}}));
    EXPECT_EQ(SlotSession::Stack(1), (std::vector<std::pair<std::int32_t, std::int32_t>>{{8, SlotB}}));
    EXPECT_TRUE(Session::PlaySoundList(nullptr, record, 1)) << "an empty list";
}

// The first game plays the entries of categories 1, 2 and above 5 as list entries; music entries need a
// music index the record does not carry.
TEST(AudioSoundSlotsThreaded, TheFirstGamePlaysSoundListEntriesByCategory) {
    AudioSessionKit kit(0);
    AudioBankWriter hold(0);
    hold.Event(HoldSwitch(SlotA, 1)).Event(KeyLevelNode(0x8ff, 0.0f)).Event(HoldSwitch(SlotB, 1));
    kit.Project().BankSet("all", {"hld"});
    kit.Folder().Sound("sound/hld.sb0", hold.Build().bytes);
    ASSERT_TRUE(kit.Initialize() && kit.LoadBankSets({"all"})) << kit.Error();
    Engine::World::Components::SpatialSoundController record;
    record.secondIds = {static_cast<std::uint32_t>(SlotA), static_cast<std::uint32_t>(SlotB), 0x12345};
    record.secondValues = {2, 0, 1};
    EXPECT_FALSE(Session::PlaySoundList(nullptr, record, 1)) << "the unknown event of category 1 failed";
    const auto sounds = Session::Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].second.category, 2);
}

} // namespace
