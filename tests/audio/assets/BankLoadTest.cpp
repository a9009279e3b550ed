/*
 * Runs bank loads against real archives in a temporary folder, with a stream reader alive, and
 * polls each one until it leaves the pending state. One test damages the bank or its archive in a
 * different way per case and checks the exact error message. The other loads a good bank and
 * follows its name, segments and streamed files back to places in the archives. The project is
 * decoded first, since a load compares the bank's format with it.
 */
#include "audio/assets/BankLoad.h"

#include "audio/vusk/Formats.h"
#include "support/AudioAssetKit.h"
#include "support/AudioGameFolder.h"
#include "support/AudioProjectWriter.h"
#include "support/ByteWriter.h"
#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Engine::Audio;
using namespace Engine::Audio::Assets;
using namespace Karnwick::Testing;

namespace {

std::shared_ptr<const Vusk::Project> ProjectOf(const AudioProjectWriter& writer) {
    auto project = std::make_shared<Vusk::Project>();
    EXPECT_TRUE(Vusk::DecodeProject(writer.Build(), *project));
    return project;
}

// Returns the last state polled. If the wait gives up, that is still Pending, and the caller's
// comparison with Done or Failed then fails.
int Finish(BankLoad& load) {
    int state = 0;
    WaitUntil([&] { return (state = load.Poll()) != BankLoad::Pending; });
    return state;
}

TEST(AudioBankLoadThreaded, FailuresKeepTheirMessages) {
    // Takes the writer by value, so the caller's bank stays whole. It is built once to learn its
    // full size. Losing one byte hits the metadata of a bank without segments, but the segment of
    // a tone bank, hence the two different messages.
    const auto cut = [](AudioBankWriter bank, std::int64_t less) {
        const std::size_t size = bank.Build().bytes.size();
        return bank.TruncateTo(size - static_cast<std::size_t>(less));
    };
    AudioBankWriter noSegments(1);
    noSegments.Event(Vusk::Event{.eventId = 5, .nodeType = 8});
    Vusk::Event broken;
    broken.nodeType = 12;
    struct Case {
        const char* what;
        std::optional<AudioBankWriter> bank;
        const char* error;
    } const cases[] = {
        {"a bank of 27 bytes", ToneBank(1, 1).TruncateTo(27), "Missing or truncated audio bank"},
        {"no bank", std::nullopt, "Missing or truncated audio bank"},
        {"metadata one byte past the file", cut(noSegments, 1), "Invalid or oversized audio bank metadata"},
        {"metadata above 32 MiB", ToneBank(1, 1).DeclaredPayloadBytes(0x2000000),
         "Invalid or oversized audio bank metadata"},
        {"another format", ToneBank(0, 1), "Audio bank version differs from its project"},
        {"node type 12", AudioBankWriter(1).Event(broken), "Invalid audio bank tables or payload ranges"},
        {"a segment past the file", cut(ToneBank(1, 1), 1), "Invalid audio bank tables or payload ranges"},
    };
    // Declared before the loads so that it outlives them.
    StreamReaderScope reader;
    const auto project = ProjectOf(AudioProjectWriter(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder(false);
        AudioGameFolder game;
        // Without a bank the folder is still written, so the load starts normally and fails
        // because the name is not found.
        if (c.bank)
            game.Sound("sound/test.sb0", c.bank->Build().bytes);
        game.Write(folder.Path());
        BankLoad load(GameFolderFiles(folder.Path()), "sound/test.sb0", project, {"english", "sound", {}});
        EXPECT_EQ(Finish(load), BankLoad::Failed);
        EXPECT_EQ(load.Error(), c.error);
        EXPECT_FALSE(load.LoadedBank());
        // A failure is final: polling again gives the same state and does not start over.
        EXPECT_EQ(load.Poll(), BankLoad::Failed);
    }

    // A data file that is gone by the time the bank is read.
    TempFolder folder(false);
    AudioGameFolder().Sound("sound/test.sb0", ToneBank(1, 1).Build().bytes).Write(folder.Path());
    // The files are looked up before the archive is removed. The load therefore still finds the
    // bank by name, and the failure comes from the read, with its own message.
    const auto files = GameFolderFiles(folder.Path());
    std::filesystem::remove(folder / "Sound" / "Sound.BIG");
    BankLoad load(files, "sound/test.sb0", project, {"english", "sound", {}});
    EXPECT_EQ(Finish(load), BankLoad::Failed);
    EXPECT_EQ(load.Error(), "Audio bank read failed");
}

TEST(AudioBankLoadThreaded, ALoadedBankFindsItsSegmentsAndStreamedFiles) {
    StreamReaderScope reader;
    AudioProjectWriter projectWriter(2);
    // The name has a backslash and capitals, the item below a slash and other capitals, and the
    // archive lower case. They must meet as lines/hello.wav.
    projectWriter.Localised(true).StreamedFile(4, "Lines\\Hello.wav", true);
    const auto project = ProjectOf(projectWriter);

    AudioBankWriter bank = ToneBank(2, 0x77);
    Vusk::Item line;
    line.kind = 1;
    line.namedFile = true;
    line.fileName = "LINES/hello.wav";
    bank.Item(line);
    Vusk::Item deck;
    deck.kind = 6;
    deck.location = 0;
    deck.multichannelFileName = "Music\\Deck.bin";
    bank.Item(deck);
    Vusk::Item missing = line;
    missing.fileName = "missing.wav";
    // The line is added a second time to show that a repeated name makes no second entry: five
    // items, three streamed files.
    bank.Item(missing).Item(line);
    const std::vector<std::uint8_t> extra{1, 2, 3};
    bank.Segment(7, extra);
    const AudioBankBuild built = bank.Build();

    TempFolder folder(false);
    AudioGameFolder game;
    game.Sound("sound/music/deck.bin", TextBytes("deck")).Sound("Sound\\Tone.SB0", built.bytes);
    game.SoundLocal("sound/english/lines/hello.wav", TextBytes("hello"));
    game.Write(folder.Path());
    const auto files = GameFolderFiles(folder.Path());

    BankLoad load(files, "SOUND\\tone.sb0", project, {"english", "sound", {}});
    ASSERT_EQ(Finish(load), BankLoad::Done) << load.Error();
    const std::shared_ptr<const Bank> loaded = load.LoadedBank();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, "sound/tone.sb0");
    EXPECT_EQ(loaded->formatIndex, 2u);
    ASSERT_EQ(loaded->events.size(), 1u);
    EXPECT_EQ(loaded->events[0].eventId, 0x77u);
    ASSERT_EQ(loaded->items.size(), 5u);
    EXPECT_EQ(*loaded->residentPayload, built.payload);

    // The bank sits inside an archive, so a segment's place is the bank's offset in the archive
    // plus the segment's offset in the bank.
    const std::optional<Extent> file = files->Resolve("sound/tone.sb0");
    ASSERT_EQ(loaded->segments.size(), 2u);
    EXPECT_EQ(loaded->segments[0].id, 2u);
    EXPECT_EQ(loaded->segments[0].extent.file, file->file);
    EXPECT_EQ(loaded->segments[0].extent.offset, file->offset + built.segmentOffsets[0]);
    EXPECT_EQ(loaded->segments[1].extent.offset, file->offset + built.segmentOffsets[1]);
    EXPECT_EQ(loaded->segments[1].extent.size, 3u);

    // One entry per distinct name: the localised one in the voice folder, the other under the root, an
    // absent one without a file.
    ASSERT_EQ(loaded->streamedFiles.size(), 3u);
    EXPECT_EQ(loaded->streamedFiles.at("lines/hello.wav").size, 5u);
    EXPECT_EQ(loaded->streamedFiles.at("music/deck.bin").size, 4u);
    EXPECT_FALSE(loaded->streamedFiles.at("missing.wav").file);
}

} // namespace
