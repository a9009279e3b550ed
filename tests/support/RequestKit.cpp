/*
 * Turns plain arguments into bank item records and drives the scheduler with them, one frame at a
 * time. The builder methods write sample or table bytes into the bank's payload where an item
 * needs them, store the offset in the item and return an index that later sequences, switches,
 * random lists, layers and events can name. The built bank goes to RequestKit, where Add makes a
 * request, Start fills its root and Frame moves it on. The path vector is shared by Start and
 * Frame and is emptied before each use. ItemTablesBank works the other way round, laying table
 * fields read from raw bytes over a ready-made bank.
 */
#include "support/RequestKit.h"

#include "support/ByteWriter.h"
#include "support/InterleavedPartWriter.h"
#include "support/PlaybackKit.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Karnwick::Testing {

using namespace Engine::Audio;

RequestBankBuilder::RequestBankBuilder(int format) : ThemeBankBuilder(format) {}

// Rounds rather than truncates, so that a length with no exact binary form keeps its last frame:
// 0.05 s gives 2400 frames.
std::uint32_t RequestBankBuilder::Tone(double frequency, double seconds) {
    return ToneSample(frequency, 1, 48000, static_cast<std::uint32_t>(std::lround(seconds * 48000.0)));
}

// Renders each tone whole, then cuts all of them at the same frames into blocks of 960 (20 ms at
// 48 kHz). The last block holds what is left: 2400 frames become 960, 960 and 480.
std::uint32_t RequestBankBuilder::ToneMultichannel(const std::vector<double>& frequencies, double seconds,
                                                   std::uint32_t group, bool looping, bool positional) {
    constexpr std::uint32_t BlockFrames = 960;
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * 48000.0));
    InterleavedPart part;
    part.setups.assign(frequencies.size(), {});
    std::vector<std::vector<std::uint8_t>> tones;
    for (const double frequency : frequencies)
        tones.push_back(*ToneSource(frequency, 48000, frames).residentData);
    for (std::uint32_t at = 0; at < frames; at += BlockFrames) {
        const std::uint32_t count = std::min(BlockFrames, frames - at);
        std::vector<std::vector<std::uint8_t>> block;
        // A frame is one 16-bit sample here, so frame positions are doubled to get byte positions.
        for (const std::vector<std::uint8_t>& tone : tones)
            block.emplace_back(tone.begin() + 2 * at, tone.begin() + 2 * (at + count));
        part.blocks.push_back(std::move(block));
    }
    const std::vector<std::uint8_t> bytes = WriteInterleavedPart(part).bytes;
    Vusk::Item item;
    item.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Multichannel);
    item.regionOffset = MultichannelData(bytes);
    item.regionSize = static_cast<std::uint32_t>(bytes.size());
    item.kind6Values[0] = group;
    item.kind6Flags = {positional, looping};
    // The channel parts follow the order of the frequencies, which is also the order of the tones
    // inside each block. Each part repeats the item's positional flag.
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        Vusk::ChannelPart channel;
        channel.sampleRate = 48000;
        channel.bitsPerSample = 16;
        channel.channels = 1;
        channel.codecId = 1;
        channel.frameCount = frames;
        channel.partFlag = positional;
        item.channelParts.push_back(channel);
    }
    return Item(item);
}

// The table holds one u32 per entry, so three entries take 12 bytes. Without a loop the item's
// loop flag and values keep their defaults.
std::uint32_t RequestBankBuilder::Sequence(const std::vector<std::uint32_t>& entries, std::optional<Loop> loop) {
    ByteWriter table;
    for (const std::uint32_t entry : entries)
        table.U32(entry);
    const std::vector<std::uint8_t> bytes = table.Take();
    Vusk::Item item;
    item.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Kind2);
    item.tableOffset = Writer().Payload(bytes);
    item.count = static_cast<std::int32_t>(entries.size());
    if (loop) {
        item.kind2Flag = true;
        item.kind2Values = {loop->start, loop->end, loop->count};
    }
    return Item(item);
}

// Each case takes eight bytes, the target item first and the value second. A negative index or
// fallback is stored as its unsigned bit pattern, so the default -1 becomes 0xFFFFFFFF.
std::uint32_t RequestBankBuilder::Switch(std::int32_t index,
                                         const std::vector<std::pair<std::int32_t, std::int32_t>>& cases,
                                         std::int32_t fallback, bool reevaluates) {
    ByteWriter table;
    for (const auto& [target, value] : cases)
        table.I32(target).I32(value);
    const std::vector<std::uint8_t> bytes = table.Take();
    Vusk::Item item;
    item.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Kind3);
    // With no cases nothing is written to the payload and the offset stays 0; the count of 0 marks
    // the table as empty.
    item.tableOffset = bytes.empty() ? 0 : Writer().Payload(bytes);
    item.count = static_cast<std::int32_t>(cases.size());
    item.kind3Values = {static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(fallback)};
    item.kind3Flag = reevaluates;
    return Item(item);
}

// The choices are kept in the item record itself, so no payload offset is set. Weights and the
// silence share are 16.16 fractions: 0x4000 is a quarter and 0x1000 a sixteenth.
std::uint32_t RequestBankBuilder::Random(const std::vector<Choice>& choices, std::int32_t silenceShare,
                                         bool shuffle) {
    Vusk::Item item;
    item.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Kind4);
    for (const Choice& choice : choices)
        item.tableEntries.push_back({choice.item, static_cast<std::uint32_t>(choice.weight), choice.mayRepeat});
    item.count = static_cast<std::int32_t>(choices.size());
    item.kind4Value = static_cast<std::uint32_t>(silenceShare);
    item.kind4Flags = {false, shuffle};
    return Item(item);
}

// Only the item index of each child is set; the other fields of the entry keep their defaults.
std::uint32_t RequestBankBuilder::Layered(const std::vector<std::uint32_t>& children) {
    Vusk::Item item;
    item.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Layered);
    for (const std::uint32_t child : children) {
        Vusk::ChildEntry entry;
        entry.itemIndex = child;
        item.children.push_back(entry);
    }
    item.count = static_cast<std::int32_t>(children.size());
    return Item(item);
}

// The first event gets id 100 and index 0, the next 101 and 1. The index is this method's own
// count, so it names the right event only while events are added through here alone.
std::uint32_t RequestBankBuilder::Event(std::uint32_t item, bool music, std::int32_t priority) {
    Writer().Event({.eventId = 100 + events_, .nodeType = 1, .index = item, .priority = priority,
                    .sharePlaybackKey = music});
    return events_++;
}

// The bank must not be null, because its format is read at once to set the project's. The member
// is read, not the parameter, which has been moved from.
RequestKit::RequestKit(std::shared_ptr<const Assets::Bank> bank) : bank_(std::move(bank)) {
    scheduler_.project.formatIndex = bank_->formatIndex;
    scheduler_.voiceBudget = 256;
}

// A handle that is already in use gives back the same record, with its root and other fields not
// set here left as they were.
Requests::Request& RequestKit::Add(std::uint64_t handle, std::optional<std::uint32_t> event,
                                   Requests::Identity identity) {
    Requests::Request& request = scheduler_.requests[handle];
    request.bank = bank_;
    request.running = true;
    request.identity = identity;
    // Index 0 is a valid event, so a separate flag tells whether there is one.
    if (event) {
        request.hasEvent = true;
        request.eventIndex = *event;
    }
    return request;
}

std::int32_t RequestKit::Start(Requests::Request& request, std::uint64_t item, std::uint64_t budget,
                               Requests::GraphContext context) {
    path_.clear();
    // The theme key has to be in both the request and the context before the item starts. Without
    // an event the caller's context is passed on unchanged.
    if (request.hasEvent)
        request.themeKey = context.themeKey = scheduler_.ThemeKeyFor(request);
    return scheduler_.StartItem(request, request.root, item, scheduler_.BuildVoiceSettings(request), context, path_,
                                budget);
}

// Works in two passes, so that voices are arbitrated once, after all requests have advanced, and
// the refresh sees the outcome.
void RequestKit::Frame() {
    for (auto& [handle, request] : scheduler_.requests) {
        if (!request.root)
            continue;
        // Each request gets a fresh budget and an empty path, so a large graph cannot use up the
        // share of the next one.
        std::uint64_t budget = 64;
        path_.clear();
        const Requests::AdvanceResult result = scheduler_.AdvanceNode(
            request, *request.root, scheduler_.BuildVoiceSettings(request), {}, false, path_, budget);
        if (!result.alive) {
            // The request stays in the scheduler, marked as ended and without a root, so later
            // frames skip it.
            request.root.reset();
            request.ended = true;
        }
    }
    scheduler_.ArbitrateVoices();
    for (auto& [handle, request] : scheduler_.requests)
        if (request.root && scheduler_.RefreshNode(request, *request.root, scheduler_.BuildVoiceSettings(request)))
            request.changed = false;
}

// The three base banks are built once, on the first call, and each call changes only its own copy.
// The format indexes them directly, so it must be 0, 1 or 2.
std::shared_ptr<const Assets::Bank> ItemTablesBank(int format, std::span<const std::uint8_t> payload) {
    static const std::array<std::shared_ptr<const Assets::Bank>, 3> bases = [] {
        std::array<std::shared_ptr<const Assets::Bank>, 3> built;
        for (int f = 0; f < 3; ++f) {
            // The order of these calls fixes the item indices that the later calls and the patches
            // below rely on. The layered item already names 9, the theme that is added after it.
            RequestBankBuilder bank(f);
            bank.Sample(1, 48000, 480);
            bank.Sample(2, 44100, 441);
            bank.Multichannel({{1, 48000, true}, {1, 48000, false}}, 480, true);
            bank.Silence(0.5);
            bank.Sample(1, 22050, 220, true);
            bank.Sequence({0, 3});
            bank.Switch(0, {{1, 0}});
            bank.Random({{5, 0x4000}, {6, 0x4000, false}, {0xFFFFFFFFu, 0x4000}}, 0x1000);
            bank.Layered({5, 6, 7, 9});
            bank.Theme({{0, 0, 0, 0}}, {});
            built[static_cast<std::size_t>(f)] = bank.Build();
        }
        return built;
    }();
    auto bank = std::make_shared<Assets::Bank>(*bases[static_cast<std::size_t>(format)]);
    // The whole payload is installed, field words included, so the first byte after the fields is
    // at offset 56. Items 0 to 4 keep the offsets they got in the base bank.
    bank->residentPayload = std::make_shared<const std::vector<std::uint8_t>>(payload.begin(), payload.end());
    // These defaults stand for words that a short payload lacks. Ten bytes fill only the first two
    // fields, since a partial word is not read.
    std::array<std::uint32_t, 14> f{0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0xFFFFFFFFu};
    for (std::size_t i = 0; i < f.size() && 4 * i + 4 <= payload.size(); ++i)
        f[i] = Engine::LoadU32(payload.data() + 4 * i);
    Vusk::Item& sequence = bank->items[5];
    sequence.tableOffset = f[0];
    sequence.count = static_cast<std::int32_t>(f[1]);
    sequence.kind2Flag = (f[2] & 1) != 0;
    // A loop word of 0x0301 sets the loop flag and a count of 3.
    sequence.kind2Values = {f[3], f[4], (f[2] >> 8) & 0xFF};
    Vusk::Item& sw = bank->items[6];
    sw.tableOffset = f[5];
    sw.count = static_cast<std::int32_t>(f[6]);
    // A word of 0x102 gives index 2 with re-evaluation on.
    sw.kind3Values = {f[7] & 0xFF, f[8]};
    sw.kind3Flag = (f[7] & 0x100) != 0;
    Vusk::Item& theme = bank->items[9];
    theme.tableOffset = f[9];
    theme.count = static_cast<std::int32_t>(f[10]);
    theme.kind5Values = {f[11], f[12], f[13], 0};
    return bank;
}

// The order of the list must match the word numbers that ItemTablesBank reads. The tables start at
// byte 56, so a two-entry sequence there leaves 64 as the next free offset.
std::vector<std::uint8_t> ItemTablesPayload(const ItemTableFields& fields, std::span<const std::uint8_t> tables) {
    ByteWriter out;
    for (const std::uint32_t v :
         {fields.sequenceOffset, fields.sequenceCount, fields.sequenceLoop, fields.loopStart, fields.loopEnd,
          fields.switchOffset, fields.switchCount, fields.switchIndex, fields.switchDefault, fields.themeOffset,
          fields.themeCount, fields.themeLoopIndex, fields.themeLoopCount, fields.themeTerminal})
        out.U32(v);
    std::vector<std::uint8_t> bytes = out.Take();
    bytes.insert(bytes.end(), tables.begin(), tables.end());
    return bytes;
}

// The request lies on the y axis, so its distance from the origin is that one coordinate. A
// distance of 10 gives a loss of -20 dB.
void PlaceAt(Requests::Request& request, double distance) {
    request.placement.positional = true;
    request.placement.distanceAttenuation = true;
    request.placement.position = {0.0f, static_cast<float>(distance), 0.0f};
    Requests::DistanceSettings distances;
    distances.minimum = 1.0f;
    request.distances = distances;
}

// Inverts the loss formula used with PlaceAt: -20 dB gives 10 and 0 dB gives 1.
double DistanceForLoss(double decibels) {
    return std::pow(10.0, -decibels / 20.0);
}

} // namespace Karnwick::Testing
