/*
 * Drives the catalog that loads and releases banks by named sets and finds events in the loaded
 * ones. LoadBankSet only queues a request and changes the reported state; the work happens in
 * ApplyBankSetChanges, which has to be called repeatedly while reads are under way and returns the
 * banks it let go. The tests follow banks shared between sets, failed and empty sets, the limit on
 * queued requests, a reader with no room and a change of voice folder.
 */
#include "audio/assets/Catalog.h"

#include "support/AudioAssetKit.h"
#include "support/AudioGameFolder.h"
#include "support/AudioProjectWriter.h"
#include "support/ByteWriter.h"
#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Engine::Audio;
using namespace Engine::Audio::Assets;
using namespace Karnwick::Testing;

namespace {

// Plain numbers as BankSetState returns them; a set it does not know gives 0.
constexpr std::uint32_t Unloaded = 1, Loading = 2, Loaded = 3, Failed = 5;

// A bank whose events have the ids, in order.
std::vector<std::uint8_t> BankWithEvents(std::vector<std::uint32_t> ids) {
    AudioBankWriter bank(1);
    for (std::uint32_t id : ids)
        bank.Event(Vusk::Event{.eventId = id, .nodeType = 8});
    return bank.Build().bytes;
}

std::shared_ptr<const Vusk::Project> Decoded(const AudioProjectWriter& writer) {
    auto project = std::make_shared<Vusk::Project>();
    EXPECT_TRUE(Vusk::DecodeProject(writer.Build(), *project));
    return project;
}

// Sorted, so that the comparisons do not depend on the order of release.
std::vector<std::string> Names(const std::vector<std::shared_ptr<const Bank>>& banks) {
    std::vector<std::string> names;
    for (const auto& bank : banks)
        names.push_back(bank->name);
    std::sort(names.begin(), names.end());
    return names;
}

// Three good banks that all contain event 20, which makes the order of the search visible, plus a
// truncated one for the set that must fail.
class AudioCatalogThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        AudioProjectWriter project(1);
        // Shared.sb0 and shared have to lead to the same file, sound/shared.sb0: case and a
        // missing extension make no difference.
        project.BankSet("First", {"a", "Shared.sb0"}).BankSet("second", {"shared", "b"});
        project.BankSet("empty", {}).BankSet("FIRST", {"x"}).BankSet("broken", {"bad"});
        AudioGameFolder game;
        game.Sound("sound/a.sb0", BankWithEvents({10, 20, 21, 20}));
        game.Sound("sound/shared.sb0", BankWithEvents({20, 22}));
        game.Sound("sound/b.sb0", BankWithEvents({30, 20}));
        game.Sound("sound/bad.sb0", ToneBank(1, 1).TruncateTo(27).Build().bytes);
        game.Write(folder.Path());
        catalog.emplace(GameFolderFiles(folder.Path()), Decoded(project),
                        FileLocations{"English", "sound", {}});
    }

    // Gives the bank's name and the record's place in it, such as sound/a.sb0#1, or an empty
    // string when no loaded bank has the event.
    std::string BankOf(std::uint32_t id) const {
        const auto found = catalog->FindEvent(id);
        return found ? found->bank->name + "#" + std::to_string(found->index) : "";
    }

    TempFolder folder{false};
    StreamReaderScope reader;
    // Built in SetUp, once the folder has been written. As the last member it is destroyed first,
    // while the reader and the folder still exist.
    std::optional<Catalog> catalog;
};

TEST_F(AudioCatalogThreaded, BankSetsShareBanksAndReleaseEachOnce) {
    EXPECT_EQ(catalog->BankSetState("first"), Unloaded);
    EXPECT_EQ(catalog->BankSetState("unknown"), 0u);
    // The project's second "first" is refused, as are empty names.
    EXPECT_FALSE(catalog->DefineBankSet("FiRsT", {"y"}));
    EXPECT_FALSE(catalog->DefineBankSet("", {}));
    // Without its extension .SB0 is an empty name, and that refuses the whole set. Nothing of it
    // stays behind, so the next line can define the same name.
    EXPECT_FALSE(catalog->DefineBankSet("new", {"ok", ".SB0"}));
    EXPECT_TRUE(catalog->DefineBankSet("new", {"B.sb0"}));

    EXPECT_FALSE(catalog->LoadBankSet("unknown", true));
    // A set that is not loaded cannot be unloaded, and one that is already loading cannot be
    // loaded again.
    EXPECT_FALSE(catalog->LoadBankSet("second", false));
    EXPECT_TRUE(catalog->LoadBankSet("first", true));
    EXPECT_FALSE(catalog->LoadBankSet("FIRST", true));
    EXPECT_EQ(catalog->BankSetState("first"), Loading);
    EXPECT_EQ(BankOf(20), ""); // nothing is read before the next update
    EXPECT_TRUE(SettleCatalog(*catalog).empty());
    EXPECT_EQ(catalog->BankSetState("first"), Loaded);
    const auto shared = catalog->FindEvent(22)->bank;

    ASSERT_TRUE(catalog->LoadBankSet("second", true));
    EXPECT_TRUE(SettleCatalog(*catalog).empty());
    EXPECT_EQ(catalog->BankSetState("second"), Loaded);
    EXPECT_EQ(catalog->FindEvent(22)->bank, shared); // loaded once for both sets
    // The first bank the catalog met, and its first record with the id.
    EXPECT_EQ(BankOf(20), "sound/a.sb0#1");
    EXPECT_EQ(BankOf(30), "sound/b.sb0#0");
    EXPECT_EQ(BankOf(99), "");

    // The second set still holds the shared bank, so a.sb0 alone is released. Event 20 is then
    // found in shared.sb0, which the catalog met before b.sb0.
    ASSERT_TRUE(catalog->LoadBankSet("first", false));
    EXPECT_EQ(Names(SettleCatalog(*catalog)), std::vector<std::string>{"sound/a.sb0"});
    EXPECT_EQ(catalog->BankSetState("first"), Unloaded);
    EXPECT_EQ(BankOf(20), "sound/shared.sb0#0");
    ASSERT_TRUE(catalog->LoadBankSet("second", false));
    EXPECT_EQ(Names(SettleCatalog(*catalog)), (std::vector<std::string>{"sound/b.sb0", "sound/shared.sb0"}));
    // A released bank is handed out once; the next update has nothing to return.
    EXPECT_TRUE(catalog->ApplyBankSetChanges().empty());
    EXPECT_EQ(BankOf(20), "");
}

TEST_F(AudioCatalogThreaded, FailedAndEmptySetsAndThePendingLimit) {
    ASSERT_TRUE(catalog->LoadBankSet("empty", true));
    // A single update is enough, as an empty set has nothing to read.
    catalog->ApplyBankSetChanges();
    EXPECT_EQ(catalog->BankSetState("empty"), Loaded);

    ASSERT_TRUE(catalog->LoadBankSet("broken", true));
    SettleCatalog(*catalog);
    EXPECT_EQ(catalog->BankSetState("broken"), Failed);
    // A failed set holds nothing to unload, but it can be tried again, and it reports Loading as
    // soon as the request is accepted.
    EXPECT_FALSE(catalog->LoadBankSet("broken", false));
    ASSERT_TRUE(catalog->LoadBankSet("broken", true));
    EXPECT_EQ(catalog->BankSetState("broken"), Loading);
    SettleCatalog(*catalog);
    EXPECT_EQ(catalog->BankSetState("broken"), Failed);

    // Starts with an unload, because the set is loaded, and then alternates. No update runs in
    // between, so every request is judged by the state the one before it will leave.
    for (std::size_t k = 0; k < Catalog::MostPendingOperations; ++k)
        ASSERT_TRUE(catalog->LoadBankSet("empty", k % 2 == 1)) << k;
    EXPECT_FALSE(catalog->LoadBankSet("empty", false));
    // This set is unloaded and could otherwise be loaded, so the limit counts requests across the
    // whole catalog. One update makes room again.
    EXPECT_FALSE(catalog->LoadBankSet("first", true));
    catalog->ApplyBankSetChanges();
    EXPECT_TRUE(catalog->LoadBankSet("first", true));
}

TEST(AudioCatalogQueueThreaded, AReadRefusedForAFullQueueIsQueuedAgain) {
    TempFolder folder(false);
    AudioProjectWriter writer(1);
    writer.BankSet("tones", {"tone"});
    AudioGameFolder().Sound("sound/tone.sb0", ToneBank(1, 0x440).Build().bytes).Write(folder.Path());
    StreamReaderScope reader(Streaming::ReaderSettings{1, 1 << 20, 1 << 20});
    Catalog catalog(GameFolderFiles(folder.Path()), Decoded(writer), {"", "sound", {}});

    // The one request the reader takes is held by a read that blocks.
    BlockingAudioFile blocking(folder.Path(), 4);
    const auto held = Streaming::QueueRead(blocking.File(), 0, 4);
    ASSERT_TRUE(catalog.LoadBankSet("tones", true));
    // The load's first read is refused, then its read again at every poll.
    for (int pass = 1; pass <= 3; ++pass) {
        catalog.ApplyBankSetChanges();
        EXPECT_EQ(catalog.BankSetState("tones"), Loading);
        // The count is 2 after the first pass, one refusal at the start and one at the poll, and 4
        // after the third. The set stays Loading because a full queue is not a failure.
        EXPECT_EQ(Streaming::QueryReaderStatus().rejected, static_cast<std::uint64_t>(pass + 1));
    }
    ASSERT_TRUE(blocking.Release("held"));
    SettleCatalog(catalog);
    EXPECT_EQ(catalog.BankSetState("tones"), Loaded);
    EXPECT_TRUE(catalog.FindEvent(0x440));
}

TEST(AudioCatalogVoiceThreaded, AVoiceFolderChangeReloadsTheBanksWhoseFilesMove) {
    TempFolder folder(false);
    AudioProjectWriter writer(1);
    // The project marks the line as localised, so cues.sb0 depends on the voice folder through its
    // item although the bank itself lies outside it.
    writer.Localised(true).StreamedFile(9, "Line.wav", true).BankSet("all", {"common", "speech", "cues"});
    AudioBankWriter cues(1);
    cues.Event(Vusk::Event{.eventId = 3, .nodeType = 8});
    Vusk::Item line;
    line.kind = 1;
    line.namedFile = true;
    line.fileName = "line.wav";
    cues.Item(line);
    AudioGameFolder game;
    game.Sound("sound/common.sb0", BankWithEvents({1})).Sound("sound/cues.sb0", cues.Build().bytes);
    game.SoundLocal("sound/english/speech.sb0", BankWithEvents({2}));
    game.SoundLocal("sound/french/speech.sb0", BankWithEvents({2, 4}));
    game.SoundLocal("sound/english/line.wav", TextBytes("hello"));
    game.SoundLocal("sound/french/line.wav", TextBytes("bonjour"));
    game.Write(folder.Path());
    StreamReaderScope reader;
    Catalog catalog(GameFolderFiles(folder.Path()), Decoded(writer), {"English", "sound", {}});
    ASSERT_TRUE(catalog.LoadBankSet("all", true));
    SettleCatalog(catalog);
    ASSERT_EQ(catalog.BankSetState("all"), Loaded);
    const auto common = catalog.FindEvent(1)->bank;
    EXPECT_EQ(catalog.FindEvent(3)->bank->streamedFiles.at("line.wav").size, 5u);
    EXPECT_FALSE(catalog.FindEvent(4));

    // The same folder in other letters changes nothing.
    catalog.SetFiles(nullptr, "ENGLISH");
    EXPECT_TRUE(catalog.ApplyBankSetChanges().empty());

    catalog.SetFiles(nullptr, "French");
    const auto released = catalog.ApplyBankSetChanges();
    // The speech bank goes because its own file moves, the cues bank because its line does. The
    // common bank has neither reason and must stay the same object.
    EXPECT_EQ(Names(released), (std::vector<std::string>{"sound/cues.sb0", "sound/english/speech.sb0"}));
    SettleCatalog(catalog);
    EXPECT_EQ(catalog.BankSetState("all"), Loaded);
    EXPECT_EQ(catalog.FindEvent(1)->bank, common);
    EXPECT_EQ(catalog.FindEvent(4)->bank->name, "sound/french/speech.sb0");
    // The length tells the two recordings apart: 5 bytes for hello, 7 for bonjour.
    EXPECT_EQ(catalog.FindEvent(3)->bank->streamedFiles.at("line.wav").size, 7u);
}

TEST(AudioCatalog, RequiresFilesAndProject) {
    const auto project = std::make_shared<Vusk::Project>();
    const auto files = std::make_shared<Files>();
    // The constructor itself throws, so each call is wrapped in a function that ThrownMessage can
    // run.
    for (const auto& call : std::vector<std::function<void()>>{[&] { Catalog(nullptr, project, {}); },
                                                               [&] { Catalog(files, nullptr, {}); }})
        EXPECT_EQ(ThrownMessage(call), "Audio catalog requires files and project metadata");
}

} // namespace
