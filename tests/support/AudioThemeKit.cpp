/*
 * Collects bank items in a writer and their audio bytes in two growing segment buffers, then turns
 * the result into a file or a decoded bank. Sample data is appended to segment 2, while
 * multichannel data goes to segment 1 or the payload depending on the format. An item's index is
 * the number of Item calls before it, so themes can only name parts by the order in which they
 * were added. Building works on a copy of the writer with the segments attached, and
 * DecodeBankInMemory reads those bytes back through the engine's record decoder.
 */
#include "support/AudioThemeKit.h"

#include "audio/assets/BankRecords.h"
#include "audio/vusk/Formats.h"
#include "core/LittleEndian.h"
#include "support/ByteWriter.h"
#include "support/PlaybackKit.h"

#include <algorithm>

#include <stdexcept>

namespace Karnwick::Testing {

using namespace Engine::Audio;

namespace {

// The metadata block starts at this offset; the four counts are read from bytes 4 to 19 before it.
constexpr std::uint32_t HeaderBytes = 28;
// Both the initial size of segment 1 and the region size of multichannel items outside format 0,
// so the two have to change together.
constexpr std::uint32_t MultichannelBytes = 4096;

} // namespace

// Segment 1 holds the interleaved data every multichannel item plays (silence does for the tests).
ThemeBankBuilder::ThemeBankBuilder(int format)
    : format_(format), writer_(format), segment1_(MultichannelBytes, 0) {}

std::uint32_t ThemeBankBuilder::MultichannelData(const std::vector<std::uint8_t>& bytes) {
    if (format_ == 0)
        return writer_.Payload(bytes);
    if (format_ == 1) {
        // Only the overlapping part is overwritten: 100 bytes replace the first 100 and leave the
        // other 3996 as they were. With 5000 bytes, 4096 are copied here and the remaining 904 are
        // appended below.
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), segment1_.size())),
                  segment1_.begin());
        if (bytes.size() > segment1_.size())
            segment1_.insert(segment1_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(segment1_.size()), bytes.end());
        return 0;
    }
    // The offset is taken before the insert. The constructor already filled 4096 bytes, so the
    // first call returns 4096 and the region at 0 stays silent.
    const auto at = static_cast<std::uint32_t>(segment1_.size());
    segment1_.insert(segment1_.end(), bytes.begin(), bytes.end());
    return at;
}

// Every item method ends here, which keeps items_ in step with the writer. An item added straight
// through Writer() would not be counted, and later indexes would be too low.
std::uint32_t ThemeBankBuilder::Item(const Vusk::Item& item) {
    writer_.Item(item);
    return items_++;
}

std::uint32_t ThemeBankBuilder::Sample(std::uint32_t channels, std::uint32_t rate, std::uint32_t frames,
                                       bool positional) {
    Vusk::Item sample;
    sample.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Sample);
    // Has to be read before segment 2 grows, since the old end is where this sample begins.
    sample.sampleOffset = static_cast<std::uint32_t>(segment2_.size());
    sample.introFrames = frames;
    // Two bytes per 16-bit value: 480 mono frames take 960 bytes, 441 stereo frames 1764.
    sample.introBytes = frames * 2 * channels;
    sample.sampleRate = rate;
    sample.bitsPerSample = 16;
    sample.channels = channels;
    sample.codecId = 1;
    sample.sampleFlag1 = positional;
    sample.sampleValue = 0xFFFFFFFFu; // no instance limit
    segment2_.resize(segment2_.size() + sample.introBytes, 0);
    return Item(sample);
}

std::uint32_t ThemeBankBuilder::ToneSample(double frequency, std::uint32_t channels, std::uint32_t rate,
                                           std::uint32_t frames, bool looping) {
    // Copies the bytes out of the temporary source, so they remain valid after this statement.
    const std::vector<std::uint8_t> tone = *ToneSource(frequency, rate, frames, channels).residentData;
    Vusk::Item sample;
    sample.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Sample);
    sample.sampleOffset = static_cast<std::uint32_t>(segment2_.size());
    // The frames count either as intro or as loop, never both; the unused region gets zero frames
    // and zero bytes. Both cases store the same tone bytes in segment 2.
    sample.introFrames = looping ? 0 : frames;
    sample.introBytes = looping ? 0 : static_cast<std::uint32_t>(tone.size());
    sample.hasLoopRegion = looping;
    sample.loopFrames = looping ? frames : 0;
    sample.loopBytes = looping ? static_cast<std::uint32_t>(tone.size()) : 0;
    sample.sampleRate = rate;
    sample.bitsPerSample = 16;
    sample.channels = channels;
    sample.codecId = 1;
    sample.sampleValue = 0xFFFFFFFFu; // no instance limit
    segment2_.insert(segment2_.end(), tone.begin(), tone.end());
    return Item(sample);
}

std::uint32_t ThemeBankBuilder::Multichannel(const std::vector<Channel>& channels, std::uint32_t frames,
                                             bool positional) {
    Vusk::Item item;
    item.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Multichannel);
    item.location = format_ == 0 ? static_cast<std::uint32_t>(Vusk::DataLocation::Payload)
                                 : static_cast<std::uint32_t>(Vusk::DataLocation::Segment1);
    // Items made here share the region at offset 0. To play data that MultichannelData placed
    // elsewhere, fill in an item with the returned offset and pass it to Item.
    item.regionOffset = 0;
    item.regionSize = format_ == 0 ? 4 : MultichannelBytes;
    // Positioning is set at two levels: this flag is for the whole item, partFlag below for a
    // single channel part.
    item.kind6Flags[0] = positional;
    for (const Channel& channel : channels) {
        Vusk::ChannelPart part;
        part.sampleRate = channel.rate;
        part.bitsPerSample = 16;
        part.channels = channel.channels;
        part.codecId = 1;
        part.frameCount = frames;
        part.partFlag = channel.positional;
        item.channelParts.push_back(part);
    }
    return Item(item);
}

// Needs no segment data, because the item carries only its duration.
std::uint32_t ThemeBankBuilder::Silence(double seconds) {
    Vusk::Item item;
    item.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Kind8);
    item.duration = seconds;
    return Item(item);
}

std::uint32_t ThemeBankBuilder::Theme(const std::vector<ThemeEntry>& entries, const ThemeFields& fields) {
    ByteWriter table;
    // Five u32 make the 20-byte row that the terminal offset below is computed from; the fifth is
    // written as 0.
    for (const ThemeEntry& entry : entries)
        table.U32(entry.part).U32(entry.groupStart).U32(entry.groupEnd).U32(entry.repetitions).U32(0);
    if (fields.terminalPart)
        table.U32(*fields.terminalPart);
    const std::vector<std::uint8_t> bytes = table.Take();
    const std::uint32_t at = writer_.Payload(bytes);
    Vusk::Item theme;
    theme.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Kind5);
    // Overrides are signed so that tests can store negative values; -1 ends up as 0xFFFFFFFF. They
    // change only the field, while the table stays where it was written.
    theme.tableOffset =
        static_cast<std::uint32_t>(fields.tableOffset.value_or(static_cast<std::int32_t>(at)));
    theme.count = fields.entryCount.value_or(static_cast<std::int32_t>(entries.size()));
    std::int32_t terminal = fields.terminalOffset;
    // The terminal offset counts from the start of the table, so two entries give 40. With a
    // terminal part, -1 means "right after the table"; without one, -1 is stored unchanged. An
    // explicit offset is kept even though the index is still written behind the table.
    if (fields.terminalPart && terminal == -1)
        terminal = static_cast<std::int32_t>(entries.size() * 20);
    theme.kind5Values = {fields.loopIndex, fields.loopCount, static_cast<std::uint32_t>(terminal), 0};
    // The cast keeps the two's complement bits: -6 dB is -393216, stored as 0xFFFA0000.
    theme.wordA = static_cast<std::uint32_t>(fields.volume);
    return Item(theme);
}

std::shared_ptr<const Assets::Bank> ThemeBankBuilder::Build() const {
    return DecodeBankInMemory(WithSegments().Build(), format_);
}

std::vector<std::uint8_t> ThemeBankBuilder::Bytes() const {
    return WithSegments().Build().bytes;
}

// Copying the writer leaves the builder unchanged, so a test can build, add more items and build
// again.
AudioBankWriter ThemeBankBuilder::WithSegments() const {
    AudioBankWriter writer = writer_;
    writer.Segment(1, segment1_);
    // Segment 2 is never written empty: a bank without samples, such as one of silences only, gets
    // two zero bytes.
    writer.Segment(2, segment2_.empty() ? std::vector<std::uint8_t>(2, 0) : segment2_);
    return writer;
}

ThemeBankBuilder ThemePartsBank(int format) {
    ThemeBankBuilder bank(format);
    // The order of these calls fixes the part indexes 0 to 4 that themes refer to. The samples sit
    // in segment 2 at offsets 0, 960 and 2724, as the multichannel item and the silence add
    // nothing there.
    bank.Sample(1, 48000, 480);
    bank.Sample(2, 44100, 441);
    bank.Multichannel({{1, 48000, true}, {1, 48000, false}}, 480, true);
    bank.Silence(0.5);
    bank.Sample(1, 22050, 220, true);
    return bank;
}

// Builds the same rows as ThemeBankBuilder::Theme, but behind the five item fields instead of in a
// bank. The volume field is not part of this payload.
std::vector<std::uint8_t> ThemePayload(const std::vector<ThemeEntry>& entries, const ThemeFields& fields) {
    const auto tableBytes = static_cast<std::int32_t>(entries.size() * 20);
    std::int32_t terminal = fields.terminalOffset;
    if (fields.terminalPart && terminal == -1)
        terminal = tableBytes;
    ByteWriter out;
    // By default the table follows the five fields at byte 20. The terminal offset is still
    // relative to the table, so with two entries it is 40 and the index lies at payload byte 60.
    out.I32(fields.tableOffset.value_or(static_cast<std::int32_t>(ThemeFieldBytes)))
        .I32(fields.entryCount.value_or(static_cast<std::int32_t>(entries.size())))
        .U32(fields.loopIndex)
        .U32(fields.loopCount)
        .I32(terminal);
    for (const ThemeEntry& entry : entries)
        out.U32(entry.part).U32(entry.groupStart).U32(entry.groupEnd).U32(entry.repetitions).U32(0);
    if (fields.terminalPart)
        out.U32(*fields.terminalPart);
    return out.Take();
}

std::shared_ptr<const Assets::Bank> DecodeBankInMemory(const AudioBankBuild& built, int format) {
    const std::vector<std::uint8_t>& bytes = built.bytes;
    // Has to come before the counts are read, as those loads do not check the size themselves.
    if (bytes.size() < HeaderBytes)
        throw std::runtime_error("bank too short");
    const Assets::BankCounts counts{Engine::LoadU32(bytes.data() + 4), Engine::LoadU32(bytes.data() + 8),
                                    Engine::LoadU32(bytes.data() + 12), Engine::LoadU32(bytes.data() + 16)};
    Vusk::Project project;
    project.formatIndex = static_cast<std::uint32_t>(format);
    project.magic = Vusk::FormatMagics[static_cast<std::size_t>(format)];
    const std::uint64_t metadata = Assets::BankMetadataSize(project.formatIndex, counts);
    // The sum is done in 64 bits, so a large metadata size cannot wrap and pass the check. The
    // span below relies on it.
    if (bytes.size() < HeaderBytes + metadata)
        throw std::runtime_error("bank metadata truncated");
    auto bank = std::make_shared<Assets::Bank>();
    bank->formatIndex = project.formatIndex;
    const std::span<const std::uint8_t> block(bytes.data() + HeaderBytes, metadata);
    if (!Assets::DecodeBankRecords(block, counts, project, *bank))
        throw std::runtime_error("bank records do not decode");
    // The segment extents share this one copy of the file, so the bank does not depend on the
    // lifetime of the caller's build.
    const auto file = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    std::uint64_t offset = HeaderBytes + metadata;
    // The segment table is the last part of the metadata, so it is found by counting back from the
    // end of the block.
    const std::uint8_t* table =
        block.data() + block.size() - std::size_t{Assets::BankSegmentEntryBytes} * counts.segments;
    for (std::uint32_t k = 0; k < counts.segments; ++k) {
        const std::uint32_t id = Engine::LoadU32(table + Assets::BankSegmentEntryBytes * k);
        const std::uint32_t size = Engine::LoadU32(table + Assets::BankSegmentEntryBytes * k + 4);
        bank->segments.push_back({id, Assets::Extent{file, nullptr, offset, size}});
        // Segments follow the metadata without gaps in table order. With 500 bytes of metadata,
        // the first starts at 528, and if it holds 4096 bytes the second starts at 4624.
        offset += size;
    }
    return bank;
}

} // namespace Karnwick::Testing
