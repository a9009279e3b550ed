/*
 * Answers queries on a loaded bank: which record an event id means, which bytes an item's data
 * occupies, how long it lasts and which sources play it. Events are found through the sorted index
 * that IndexEvents builds. DescribeSampleItem builds on ItemSource, while DescribeMultichannelItem
 * locates its own region; both pass the same codec and format checks before they make part
 * sources. An item that fails a check gets an empty answer, not a partial one.
 */
#include "audio/assets/Bank.h"

#include "audio/assets/Names.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio::Assets {
namespace {

// Bounds the walk through single-child layered items, so a cycle among them ends.
constexpr int MostStandInSteps = 128;
constexpr std::uint32_t VorbisCodecFormat = 1;

// The codec kind of coded data with the codec id, in the bank's format.
std::optional<std::uint32_t> CodecKindOf(bool coded, std::uint32_t codecId, std::uint32_t format) {
    // Uncoded data is PCM whatever its codec id says.
    if (!coded || codecId == 1)
        return static_cast<std::uint32_t>(CodecKind::Pcm16);
    switch (codecId) {
    case 2:
        return static_cast<std::uint32_t>(CodecKind::Adpcm46);
    case 3:
        return static_cast<std::uint32_t>(CodecKind::ImaAdpcm);
    case 4:
        if (format == VorbisCodecFormat)
            return static_cast<std::uint32_t>(CodecKind::Vorbis);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool Playable(std::uint32_t bitsPerSample, std::uint32_t sampleRate, std::uint32_t channels) {
    return bitsPerSample == 16 && sampleRate != 0 && (channels == 1 || channels == 2);
}

PartSource SourceOver(const Extent& extent, std::uint32_t codecKind, std::uint32_t channels,
                      std::uint32_t sampleRate, std::uint32_t streamCount, std::uint32_t streamIndex) {
    PartSource source;
    source.residentData = extent.resident;
    source.streamFile = extent.file;
    source.offset = extent.offset;
    source.size = extent.size;
    source.codecKind = codecKind;
    source.channels = channels;
    source.sampleRate = sampleRate;
    source.streamCount = streamCount;
    source.streamIndex = streamIndex;
    return source;
}

// Ids may repeat in the table; the first in table order wins. The pointer leads into the vector
// and lasts only while that is unchanged.
const Extent* FirstSegment(const std::vector<Segment>& segments, std::uint32_t id) {
    for (const Segment& segment : segments)
        if (segment.id == id)
            return &segment.extent;
    return nullptr;
}

// The extent of a streamed file of the bank; null when the name was not found.
const Extent* FindStreamedFile(const std::map<std::string, Extent>& files, const std::string& name) {
    const auto found = files.find(NormalizeName(name));
    // A name that did not resolve at load still has an entry, with neither file nor resident
    // bytes, and counts as not found.
    if (found == files.end() || (!found->second.file && !found->second.resident))
        return nullptr;
    return &found->second;
}

// Seconds cut down to a multiple of 1/65536; nullopt beyond the 16.16 range.
std::optional<double> CutToFixed(double seconds) {
    // 0.1 s is 6553.6 ticks, cut to 6553, which gives about 0.09999 s. The limit lies just under
    // 32768 s.
    const double ticks = std::floor(seconds * 65536.0);
    if (ticks > 2147483647.0)
        return std::nullopt;
    return ticks / 65536.0;
}

} // namespace

void Bank::IndexEvents() {
    eventIndex.clear();
    eventIndex.reserve(events.size());
    for (std::size_t k = 0; k < events.size(); ++k)
        eventIndex.emplace_back(events[k].eventId, static_cast<std::uint32_t>(k));
    // By id, then index: the first record of an id leads its run.
    if (!std::is_sorted(eventIndex.begin(), eventIndex.end()))
        std::sort(eventIndex.begin(), eventIndex.end());
    // unique keeps the first of each run, which has the lowest index: ids 7, 3, 7 become (3, 1),
    // (7, 0).
    const auto last = std::unique(eventIndex.begin(), eventIndex.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; });
    eventIndex.erase(last, eventIndex.end());
}

std::optional<std::uint64_t> Bank::FindEventIndex(std::uint32_t eventId) const {
    if (eventIndex.empty()) {
        for (std::size_t k = 0; k < events.size(); ++k)
            if (events[k].eventId == eventId)
                return k;
        return std::nullopt;
    }
    // Relies on the index matching events, so IndexEvents must run again after the events change.
    const auto found = std::lower_bound(eventIndex.begin(), eventIndex.end(), eventId,
                                        [](const auto& entry, std::uint32_t id) { return entry.first < id; });
    if (found == eventIndex.end() || found->first != eventId)
        return std::nullopt;
    return found->second;
}

std::optional<Extent> Bank::ItemSource(std::uint64_t index) const {
    if (index >= items.size() || items[index].kind != static_cast<std::uint32_t>(Vusk::ItemKind::Sample))
        return std::nullopt;
    const Vusk::Item& item = items[index];
    // Intro and loop lie back to back, so one extent covers both. The sum is taken in 64 bits
    // because two 32-bit sizes could wrap before the check.
    const std::uint64_t size = std::uint64_t{item.introBytes} + (item.hasLoopRegion ? item.loopBytes : 0);
    if (size > UINT32_MAX)
        return std::nullopt;
    const Extent* base = item.namedFile ? FindStreamedFile(streamedFiles, item.fileName)
                                        : FirstSegment(segments, Vusk::SampleSegment(item));
    if (!base)
        return std::nullopt;
    // sampleOffset counts from the start of the named file or segment, not of the bank file.
    return SubExtent(*base, item.sampleOffset, static_cast<std::uint32_t>(size));
}

std::optional<double> Bank::ItemDuration(std::uint64_t index) const {
    for (int steps = 0;;) {
        if (index >= items.size())
            return std::nullopt;
        const Vusk::Item& item = items[index];
        // A layered item with several children, or a count other than 1, also ends the walk and
        // then gets no duration from the switch.
        if (item.kind != static_cast<std::uint32_t>(Vusk::ItemKind::Layered) || item.children.size() != 1 ||
            item.count != 1)
            break;
        // Up to 127 links are followed; the 128th gives no answer. The child's index is checked at
        // the top of the next round.
        if (++steps >= MostStandInSteps)
            return std::nullopt;
        index = item.children.front().itemIndex;
    }
    const Vusk::Item& item = items[index];
    double seconds = 0.0;
    bool cut = false;
    switch (static_cast<Vusk::ItemKind>(item.kind)) {
    case Vusk::ItemKind::Sample: {
        if (item.sampleRate == 0 || (item.channels != 1 && item.channels != 2))
            return std::nullopt;
        std::uint64_t frames = 0;
        // Coded data uses the stored frame counts, since its bytes do not give them directly.
        // Uncoded frames take 2 bytes per channel: 176400 stereo bytes are 44100 frames, one
        // second at 44100 Hz.
        if (item.coded)
            frames = std::uint64_t{item.introFrames} + (item.hasLoopRegion ? item.loopFrames : 0);
        else
            frames = (std::uint64_t{item.introBytes} + (item.hasLoopRegion ? item.loopBytes : 0)) /
                     (2 * std::uint64_t{item.channels});
        seconds = static_cast<double>(frames) / item.sampleRate;
        cut = true;
        break;
    }
    case Vusk::ItemKind::Kind2:
    case Vusk::ItemKind::Kind5:
    case Vusk::ItemKind::Kind8:
        seconds = item.duration;
        break;
    case Vusk::ItemKind::Multichannel: {
        if (item.channelParts.empty() || item.channelParts.front().sampleRate == 0)
            return std::nullopt;
        const Vusk::ChannelPart& part = item.channelParts.front();
        // The first part stands for all. Outside format 2 its frame count is read as signed, so
        // one with the top bit set turns negative and is refused below.
        const double frames = formatIndex == 2
                                  ? static_cast<double>(part.frameCount)
                                  : static_cast<double>(static_cast<std::int32_t>(part.frameCount));
        seconds = frames / part.sampleRate;
        cut = formatIndex != 2;
        break;
    }
    default:
        return std::nullopt;
    }
    // Durations stored in the record arrive here unchecked, so NaN, infinities and negative values
    // are dropped at this point.
    if (!std::isfinite(seconds) || seconds < 0.0)
        return std::nullopt;
    if (cut) {
        const std::optional<double> fixed = CutToFixed(seconds);
        if (!fixed)
            return std::nullopt;
        seconds = *fixed;
        // Only sample items get here in format 2, as multichannel ones are not cut there. A float
        // holds the ticks exactly up to 256 s; longer values may round.
        if (formatIndex == 2)
            seconds = static_cast<float>(seconds);
    }
    return seconds;
}

std::optional<Bank::SampleDescription> Bank::DescribeSampleItem(std::uint64_t index) const {
    const std::optional<Extent> source = ItemSource(index);
    if (!source)
        return std::nullopt;
    // ItemSource has already checked the index and the kind.
    const Vusk::Item& item = items[index];
    if (!Playable(item.bitsPerSample, item.sampleRate, item.channels))
        return std::nullopt;
    const std::optional<std::uint32_t> codec = CodecKindOf(item.coded, item.codecId, formatIndex);
    if (!codec)
        return std::nullopt;
    SampleDescription description;
    // The source extent is exactly as long as intro and loop together, so both pieces fit and
    // their extents are dereferenced without a test.
    if (item.introBytes != 0)
        description.sources.push_back(SourceOver(*SubExtent(*source, 0, item.introBytes), *codec,
                                                 item.channels, item.sampleRate, 1, 0));
    if (item.hasLoopRegion && item.loopBytes != 0) {
        // Taken before the loop piece is added: 1 after an intro, 0 when the item is all loop.
        description.loopStartIndex = description.sources.size();
        description.looping = true;
        description.sources.push_back(SourceOver(*SubExtent(*source, item.introBytes, item.loopBytes), *codec,
                                                 item.channels, item.sampleRate, 1, 0));
    }
    if (description.sources.empty())
        return std::nullopt;
    return description;
}

std::optional<std::vector<PartSource>> Bank::DescribeMultichannelItem(std::uint64_t index) const {
    if (index >= items.size() ||
        items[index].kind != static_cast<std::uint32_t>(Vusk::ItemKind::Multichannel))
        return std::nullopt;
    const Vusk::Item& item = items[index];
    const std::size_t parts = item.channelParts.size();
    if (parts < 2 || parts > 8 || item.regionSize == 0)
        return std::nullopt;
    std::optional<Extent> base;
    // A location outside these three leaves the base empty, and the item gets no description.
    switch (static_cast<Vusk::DataLocation>(item.location)) {
    case Vusk::DataLocation::NamedFile:
        if (const Extent* file = FindStreamedFile(streamedFiles, item.multichannelFileName))
            base = *file;
        break;
    case Vusk::DataLocation::Segment1:
        if (const Extent* segment = FirstSegment(segments, 1))
            base = *segment;
        break;
    case Vusk::DataLocation::Payload:
        // The whole payload is the base here, so regionOffset counts from the payload's start.
        if (residentPayload)
            base = Extent{residentPayload, nullptr, 0, static_cast<std::uint32_t>(residentPayload->size())};
        break;
    }
    if (!base)
        return std::nullopt;
    const std::optional<Extent> region = SubExtent(*base, item.regionOffset, item.regionSize);
    if (!region)
        return std::nullopt;
    std::vector<PartSource> sources;
    for (std::size_t k = 0; k < parts; ++k) {
        const Vusk::ChannelPart& part = item.channelParts[k];
        // Parts have no uncoded flag, so the codec id alone decides. One part that cannot play
        // fails the whole item.
        const std::optional<std::uint32_t> codec = CodecKindOf(true, part.codecId, formatIndex);
        if (!codec || !Playable(part.bitsPerSample, part.sampleRate, part.channels))
            return std::nullopt;
        // The sources differ by stream index, not by extent: three parts get indexes 0, 1 and 2 of
        // 3 over the same region.
        sources.push_back(SourceOver(*region, *codec, part.channels, part.sampleRate,
                                     static_cast<std::uint32_t>(parts), static_cast<std::uint32_t>(k)));
    }
    return sources;
}

} // namespace Engine::Audio::Assets
