// The demo folder's sound archives: the project of the second game's format that the audio session will
// read, bank sets named after the demo's list packs, and the looping tone its bank plays.
#include "audio/assets/Catalog.h"
#include "audio/streaming/Reader.h"
#include "support/AudioAssetKit.h"
#include "support/DemoFolder.h"
#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace Engine::Audio;
using namespace Karnwick::Testing;

namespace {

// Queues the whole extent as one request and waits for it, so the extent must name a file and a
// reader must be running.
std::vector<std::uint8_t> ReadThroughTheReader(const Assets::Extent& extent) {
    const auto request = Streaming::QueueRead(extent.file, extent.offset, extent.size);
    EXPECT_TRUE(WaitUntil([&] { return request->Done(); }));
    EXPECT_EQ(request->result, Streaming::RequestResult::Ok);
    return request->bytes;
}

TEST(AudioDemoSoundThreaded, TheDemoFolderHoldsAProjectAndALoopingTone) {
    TempFolder folder(false);
    WriteDemoSound(folder.Path());
    StreamReaderScope reader;
    const auto files = GameFolderFiles(folder.Path());
    const std::optional<Assets::Extent> projectFile = files->Resolve("sound/gamesnd.sp0");
    ASSERT_TRUE(projectFile);
    auto project = std::make_shared<Vusk::Project>();
    ASSERT_TRUE(Vusk::DecodeProject(ReadThroughTheReader(*projectFile), *project));
    EXPECT_EQ(project->formatIndex, static_cast<std::uint32_t>(DemoGame));

    Assets::Catalog catalog(files, project, {"English", "sound", {}});
    for (const std::uint32_t pack : {DemoFirstPackKey, DemoSecondPackKey}) {
        char name[16];
        // The demo's sets are named by their pack key as eight lower-case hex digits, so a key of
        // 0x1a would be 0x0000001a. That takes 11 characters with the terminator.
        std::snprintf(name, sizeof name, "0x%08x", pack);
        EXPECT_TRUE(catalog.LoadBankSet(name, true)) << name;
    }
    EXPECT_TRUE(catalog.LoadBankSet("voices", true));
    SettleCatalog(catalog);
    // Goes through the project's own list, so a set that was defined there but not requested above
    // would fail here.
    for (const auto& set : project->bankSets)
        EXPECT_EQ(catalog.BankSetState(set.name), 3u) << set.name;
    ASSERT_TRUE(catalog.FindEvent(DemoVoiceEventId));
    EXPECT_EQ(catalog.FindEvent(DemoVoiceEventId)->bank->name, "sound/english/voices.sb0");

    const auto tone = catalog.FindEvent(DemoToneEventId);
    ASSERT_TRUE(tone);
    // The index found is that of the event record; the event's own index then names the item to
    // describe in the same bank.
    const Vusk::Event& play = tone->bank->events[tone->index];
    EXPECT_EQ(play.nodeType, static_cast<std::uint32_t>(Vusk::NodeType::Play));
    const auto description = tone->bank->DescribeSampleItem(play.index);
    ASSERT_TRUE(description);
    ASSERT_EQ(description->sources.size(), 1u);
    EXPECT_TRUE(description->looping);
    const Assets::PartSource& source = description->sources[0];
    EXPECT_EQ(source.codecKind, static_cast<std::uint32_t>(Assets::CodecKind::Pcm16));
    EXPECT_EQ(source.channels, 1u);
    EXPECT_EQ(source.sampleRate, 44000u);

    // 440 Hz at 44000 Hz: every 100 frames the wave starts over, so the loop has no seam.
    const std::vector<std::uint8_t> bytes =
        ReadThroughTheReader({source.residentData, source.streamFile, source.offset, source.size});
    // One period is 44000 / 440 = 100 frames of 2 bytes, so a whole number of periods is a
    // multiple of 200 bytes.
    ASSERT_EQ(bytes.size() % 200, 0u);
    // Low byte first. The cast brings back the sign: FF FF gives 65535 and becomes -1.
    const auto frame = [&](std::size_t k) {
        return static_cast<std::int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
    };
    const std::size_t frames = bytes.size() / 2;
    // The remainder wraps the last 100 frames round to the first 100, which checks the seam
    // itself. A difference of 1 is allowed for rounding.
    for (std::size_t k = 0; k < frames; ++k)
        ASSERT_LE(std::abs(frame(k) - frame((k + 100) % frames)), 1) << k;
    EXPECT_EQ(frame(0), 0);
    EXPECT_GT(frame(25), 11000); // a quarter period in: the peak
}

} // namespace
