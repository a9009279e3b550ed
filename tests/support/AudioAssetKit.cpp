/*
 * Builds looping sine tones, held in a bank's segment or streamed from a named file, and opens the
 * archives and catalogs that serve them. Both kinds of tone start from the same pair of records, a
 * play event and the sample item it points to by index. The archive helpers throw when an index
 * does not read, while the catalog helper polls until the bank sets come to rest.
 */
#include "support/AudioAssetKit.h"

#include "support/ByteWriter.h"
#include "support/StreamReaderKit.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace Karnwick::Testing {

using namespace Engine::Audio;

std::vector<std::uint8_t> PcmTone(double hertz, std::uint32_t rate, std::uint32_t frames) {
    ByteWriter out;
    // The peak of 12000 stays well inside 16 bits. At 440 Hz and 44000 Hz a cycle takes 100
    // frames, so frame 25 is the peak, 12000, and frame 100 is back at 0.
    for (std::uint32_t k = 0; k < frames; ++k)
        out.I16(static_cast<std::int16_t>(
            std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * hertz * k / rate))));
    return out.Take();
}

namespace {

// A play node on a looping 16-bit mono PCM sample item (the bank's item of the given index) whose whole
// data is its loop region.
std::pair<Vusk::Event, Vusk::Item> LoopingToneRecords(std::uint32_t eventId, std::uint32_t item,
                                                      std::uint32_t rate, std::uint32_t frames) {
    Vusk::Event play;
    play.eventId = eventId;
    play.nodeType = static_cast<std::uint32_t>(Vusk::NodeType::Play);
    play.index = item;
    play.basePitch = 0x10000;
    play.distance = {-2, -2, -2, -2};
    Vusk::Item tone;
    // The event's id serves as the item's id too, but the link between them is play.index, the
    // item's position in the bank.
    tone.itemId = eventId;
    tone.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Sample);
    tone.hasLoopRegion = true;
    tone.loopFrames = frames;
    // Two bytes a frame for 16-bit mono: 4400 frames make 8800 bytes. Both loop fields have to
    // change together if the sample format does.
    tone.loopBytes = frames * 2;
    tone.sampleRate = rate;
    tone.bitsPerSample = 16;
    tone.channels = 1;
    tone.codecId = 1;
    tone.sampleValue = 0xFFFFFFFFu; // no instance limit
    return {play, tone};
}

} // namespace

AudioBankWriter ToneBank(int format, std::uint32_t eventId, double hertz, std::uint32_t rate,
                         std::uint32_t frames) {
    AudioBankWriter bank(format);
    // Index 0 is right because the bank is new and the tone is its first item.
    auto [play, tone] = LoopingToneRecords(eventId, 0, rate, frames);
    play.fadeTime = -0x10000;
    bank.Event(play).Item(tone);
    bank.Segment(2, PcmTone(hertz, rate, frames));
    return bank;
}

void AddStreamedTone(AudioBankWriter& bank, std::uint32_t eventId, std::uint32_t item,
                     const std::string& fileName) {
    // The caller's item number must equal the count of items already in the bank, e.g. 1 after
    // ToneBank, or the event points at another item.
    auto [play, tone] = LoopingToneRecords(eventId, item, 44000, StreamedToneFrames);
    tone.namedFile = true;
    tone.fileName = fileName;
    bank.Event(play).Item(tone);
}

std::shared_ptr<const Assets::Archive> ReadAudioArchive(const std::filesystem::path& fat,
                                                        const std::filesystem::path& big) {
    auto archive = std::make_shared<Assets::Archive>();
    std::string error;
    if (!Assets::ReadArchiveIndex(*archive, fat, big, error))
        throw std::runtime_error("audio archive " + fat.string() + ": " + error);
    return archive;
}

std::shared_ptr<const Assets::Files> GameFolderFiles(const std::filesystem::path& folder) {
    auto files = std::make_shared<Assets::Files>();
    files->folder = folder;
    // Both pairs must be readable, and their order in the list is kept.
    for (const char* name : {"Sound", "SoundLocal"})
        files->archives.push_back(ReadAudioArchive(folder / "Sound" / (std::string(name) + ".FAT"),
                                                   folder / "Sound" / (std::string(name) + ".BIG")));
    return files;
}

std::vector<std::shared_ptr<const Assets::Bank>> SettleCatalog(Assets::Catalog& catalog,
                                                               const std::vector<std::string>& sets) {
    std::vector<std::string> names = sets;
    // With no names given the catalog must already have a project, since its bank sets are read
    // here.
    if (names.empty())
        for (const auto& set : catalog.Project()->bankSets)
            names.push_back(set.name);
    std::vector<std::shared_ptr<const Assets::Bank>> released;
    WaitUntil([&] {
        // Changes are applied before the states are read, so the banks let go in the last round
        // are collected too. States 2 and 4 count as still moving.
        for (auto& bank : catalog.ApplyBankSetChanges())
            released.push_back(std::move(bank));
        for (const std::string& name : names) {
            const std::uint32_t state = catalog.BankSetState(name);
            if (state == 2 || state == 4)
                return false;
        }
        return true;
    });
    return released;
}

} // namespace Karnwick::Testing
