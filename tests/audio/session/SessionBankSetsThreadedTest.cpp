// The bank sets of the audio session: content bank sets that world packs load and unload, their waits
// and warnings, the third game's race sets, and the test whether an event streams its audio.
#include "audio/session/Session.h"
#include "audio/streaming/Reader.h"
#include "profiles/RaceRecords.h"
#include "support/AudioAssetKit.h"
#include "support/AudioBankWriter.h"
#include "support/AudioSessionKit.h"
#include "support/LogLines.h"
#include "support/StreamReaderKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Engine::Audio;
using namespace Karnwick::Testing;

namespace {

// Loads bank sets into live sessions built over temporary game projects and checks what the
// session then reports: set names, set states, known events, log lines and streamed events. The
// content tests share the pack ids and tone events declared here, and ContentProject registers
// their sets under the ids written as lower-case hex text. StateOf turns such a name back into a
// state number. Log text is taken after the calls under test, so one captured string covers them
// all. Two tests change process-wide values, the wait limits and the race flag, and put them back
// at the end.
constexpr std::uint32_t FirstPack = 0x0a000001, SecondPack = 0x0a000002, UnknownPack = 0x0a000003,
                        BrokenPack = 0x0a000004;
// Each tone event sits in one bank of its own, so KnowsEvent on it tells whether that bank is
// loaded.
constexpr std::uint32_t FirstTone = 0x501, SecondTone = 0x502;

// Looks the set up by name, since its position depends on which sets the session has defined.
// BankSetStateAt counts from 1, so the name at index 0 is asked for as 1. A name that is not
// listed gives 0, which differs from the 3 expected for a loaded set and the 1 for an unloaded
// one.
std::uint32_t StateOf(const std::string& name) {
    const std::vector<std::string> names = Session::BankSetNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return Session::BankSetStateAt(static_cast<std::int32_t>(i + 1));
    return 0;
}

// Must run before the kit initializes, as it fills the project and folder that the session is
// built from. The set for 0x0a000004 names a bank for which no file is added, so it is defined but
// cannot load. 0x0a000003 gets no set at all, which is the other kind of failure.
void ContentProject(AudioSessionKit& kit) {
    kit.Project()
        .BankSet("0x0a000001", {"first"})
        .BankSet("0x0a000002", {"second"})
        .BankSet("0x0a000004", {"missing"});
    kit.Folder()
        .Sound("sound/first.sb0", ToneBank(1, FirstTone).Build().bytes)
        .Sound("sound/second.sb0", ToneBank(1, SecondTone).Build().bytes);
}

TEST(AudioSessionThreaded, ContentBankSetsFollowTheWorldPacks) {
    AudioSessionKit kit(1);
    ContentProject(kit);
    ASSERT_TRUE(kit.Initialize()) << kit.Error();

    // The state is checked straight after the call with no update in between, so this relies on
    // the true argument making the call wait for the load.
    Session::LoadContentBankSet(FirstPack, true);
    EXPECT_EQ(StateOf("0x0a000001"), 3u);
    EXPECT_TRUE(Session::KnowsEvent(FirstTone));

    Session::LoadContentBankSet(SecondPack, true);
    EXPECT_EQ(StateOf("0x0a000001"), 1u) << "the previous content set is unloaded";
    EXPECT_EQ(StateOf("0x0a000002"), 3u);
    EXPECT_FALSE(Session::KnowsEvent(FirstTone));
    EXPECT_TRUE(Session::KnowsEvent(SecondTone));

    // An unknown pack warns once (the second call is the same content id) and keeps the loaded set.
    Session::LoadContentBankSet(UnknownPack, true);
    Session::LoadContentBankSet(UnknownPack, true);
    EXPECT_EQ(StateOf("0x0a000002"), 3u);

    // A set whose bank is missing fails to load; asking again for the same id does nothing.
    Session::LoadContentBankSet(BrokenPack, true);
    Session::LoadContentBankSet(BrokenPack, true);
    // A failed load must not leave the session reporting that it is still loading.
    EXPECT_FALSE(Session::IsBankSetLoading());

    std::string log = kit.TakeLog();
    const std::string absent = "[warn] Audio bank set '0x0a000003' is absent from gamesnd.sp0\n";
    ASSERT_NE(log.find(absent), std::string::npos) << log;
    // The second search starts one character past the first match, so it finds a repeat of the
    // warning if there is one; npos means it was logged once.
    EXPECT_EQ(log.find(absent, log.find(absent) + 1), std::string::npos) << "warned once: " << log;
    const std::string failed = "[warn] Audio bank set '0x0a000004' failed to load\n";
    ASSERT_NE(log.find(failed), std::string::npos) << log;
    EXPECT_EQ(log.find(failed, log.find(failed) + 1), std::string::npos) << log;
}

TEST(AudioSessionThreaded, AWaitedBankSetGivesUpAtTheWaitLimit) {
    const Session::WaitLimits saved = Session::Waits();
    // Short limits let the test reach the give-up point quickly. They are set before the kit
    // exists and restored after the inner scope has destroyed it, so the whole session runs under
    // them.
    Session::Waits() = {0.3, 0.1};
    {
        AudioSessionKit kit(1);
        ContentProject(kit);
        ASSERT_TRUE(kit.Initialize()) << kit.Error();
        BlockingAudioFile blocker(kit.Path(), 4);
        // This read has to be queued before the bank set is requested: it occupies the stream
        // reader, and the bank's own read then waits behind it past the limit.
        const auto held = Streaming::QueueRead(blocker.File(), 0, 4);
        Session::LoadContentBankSet(FirstPack, true);
        // Released after the waiting call has given up, so the blocked read can finish before the
        // kit is torn down. The four characters match the size of the read.
        EXPECT_TRUE(blocker.Release("abcd"));
        const std::string log = kit.TakeLog();
        // The searched text stops after "0." because the remaining digits depend on timing.
        EXPECT_NE(log.find("[warn] Audio: still waiting for bank set '0x0a000001' after 0."),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("[warn] Audio bank set '0x0a000001' failed to load\n"), std::string::npos) << log;
    }
    Session::Waits() = saved;
}

// The third game defines the race packs' sets from its race bank names when the race content exists.
TEST(AudioSessionThreaded, TheThirdGameDefinesTheRaceBankSets) {
    const bool savedRaces = Engine::Profiles::ChariotRacesAvailable;
    for (const bool races : {true, false}) {
        // Set before the kit is built, so that the session starts with the flag already in place.
        Engine::Profiles::ChariotRacesAvailable = races;
        AudioSessionKit kit(2);
        ASSERT_TRUE(kit.Initialize()) << kit.Error();
        Session::LoadContentBankSet(0x010006aa, false);
        const std::vector<std::string> names = Session::BankSetNames();
        // The kit's project is given no sets here, so the one name seen when races are available
        // was defined by the session itself.
        EXPECT_EQ(names, races ? std::vector<std::string>{"0x010006aa"} : std::vector<std::string>{});
        std::string log = kit.TakeLog();
        // The bool compares as 1 or 0: the absent warning is expected when races are unavailable,
        // and must not appear when the set was defined.
        EXPECT_EQ(RemoveLogLines(log, "'0x010006aa' is absent"), !races) << log;
    }
    Engine::Profiles::ChariotRacesAvailable = savedRaces;
}

// A bank of events over samples streamed from a named file or not, tables and child lists, a switch and
// a sequence that leads back to itself.
TEST(AudioSessionThreaded, StreamedEventsAreFoundThroughTablesAndChildren) {
    using Vusk::Event;
    using Vusk::Item;
    // Items and events are referred to by the order in which they are added, each list counting
    // from 0. Inserting one in the middle shifts the indices used by later tables, children and
    // events.
    AudioBankWriter bank(1);
    Item resident;
    resident.kind = 1;
    resident.sampleRate = 48000;
    resident.bitsPerSample = 16;
    resident.channels = 1;
    resident.codecId = 1;
    // Copies the resident sample and changes just where its audio comes from, so a differing
    // answer for events 0x10 and 0x11 can come from nothing else.
    Item streamed = resident;
    streamed.namedFile = true;
    streamed.fileName = "stream.raw";
    bank.Item(resident).Item(streamed); // items 0, 1
    Item list;
    list.kind = 4;
    // Mixes resident item 0 with streamed item 1. Event 0x12 is expected to be streamed, so one
    // streamed entry is enough.
    list.tableEntries = {{0, 0x8000, false}, {1, 0x8000, false}};
    bank.Item(list); // 2
    Item layered;
    layered.kind = 7;
    layered.children.resize(1);
    // The child is the resident sample, so event 0x13 must give false: being layered does not by
    // itself make an item streamed.
    layered.children[0].itemIndex = 0;
    bank.Item(layered); // 3
    Item multichannel;
    multichannel.kind = 6;
    // This kind states its named file through its own location and file name fields, not through
    // the namedFile flag used by the plain sample.
    multichannel.location = static_cast<std::uint32_t>(Vusk::DataLocation::NamedFile);
    multichannel.multichannelFileName = "multi.raw";
    bank.Item(multichannel); // 4
    const std::uint8_t sequenceTable[] = {0, 0, 0, 0, 1, 0, 0, 0};
    Item sequence;
    sequence.kind = 2;
    // The item stores the offset that Payload returns, so the table has to be placed in the bank
    // before the item is added.
    sequence.tableOffset = bank.Payload(sequenceTable);
    sequence.count = 2;
    bank.Item(sequence); // 5
    const auto play = [](std::uint32_t id, std::uint32_t item) {
        Event e;
        e.eventId = id;
        e.nodeType = 1;
        e.index = item;
        e.distance = {-2, -2, -2, -2};
        return e;
    };
    bank.Event(play(0x10, 0)).Event(play(0x11, 1)).Event(play(0x12, 2)).Event(play(0x13, 3));
    bank.Event(play(0x14, 4)).Event(play(0x15, 5));
    Event loop;
    loop.eventId = 0x16;
    loop.nodeType = 4;
    // Events 0x10 to 0x15 take indices 0 to 5, so this one is index 6. The search has to notice
    // that it has been here before, or it would never end; finding no stream on the way, it
    // answers false.
    loop.nextIndex = 6; // itself
    bank.Event(loop);
    const std::uint8_t cases[] = {0x10, 0, 0, 0, 1, 0, 0, 0, 0x11, 0, 0, 0, 2, 0, 0, 0};
    Event choice;
    choice.eventId = 0x17;
    choice.nodeType = 11;
    choice.caseTableOffset = static_cast<std::int32_t>(bank.Payload(cases));
    choice.caseCount = 2;
    // The default leads back to this event, index 7, so the expected true can come only from a
    // target in the case table.
    choice.defaultTargetIndex = 7; // itself
    bank.Event(choice);

    AudioSessionKit kit(1);
    kit.Project().BankSet("graphs", {"graphs"});
    kit.Folder().Sound("sound/graphs.sb0", bank.Build().bytes);
    ASSERT_TRUE(kit.Initialize()) << kit.Error();
    ASSERT_TRUE(kit.LoadBankSets({"graphs"}));
    // The last id, 0x99, belongs to no event in the bank and must answer false.
    const struct {
        std::uint32_t id;
        bool streamed;
    } expected[] = {{0x10, false}, {0x11, true},  {0x12, true}, {0x13, false}, {0x14, true},
                    {0x15, true},  {0x16, false}, {0x17, true}, {0x99, false}};
    for (const auto& e : expected)
        EXPECT_EQ(Session::IsStreamedEvent(e.id), e.streamed) << std::hex << e.id;
}

} // namespace
