/*
 * Reads a theme's part table out of the bank's resident payload, checks it and builds the
 * definition that playback steps through. ParseDefinition groups the entries, tests each part with
 * IsPlayablePart and widens the input formats with MergePartFormats, then derives the pass, loop
 * and total lengths and adds the optional terminal part. Any failed check ends the parse, so a
 * returned definition has at least one group, no empty group and a loop length above zero.
 */
#include "audio/requests/ItemFields.h"
#include "audio/themes/Definition.h"
#include "core/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::Audio::Themes {
namespace {

namespace Fields = Requests::Fields;
using Vusk::ItemKind;

// The stride between entries; ReadEntry uses the first 16 of these bytes and skips the last four.
constexpr std::uint64_t EntryBytes = 20;
constexpr std::uint32_t IndexHighBit = 0x80000000u;
constexpr InputFormat SilenceFormat{1, 48000};

struct PartEntry {
    std::uint32_t part = 0;
    std::uint32_t groupStart = 0;
    std::uint32_t groupEnd = 0;
    std::uint32_t repetitions = 0;
};

PartEntry ReadEntry(const std::uint8_t* table, std::uint64_t index) {
    const std::uint8_t* at = table + EntryBytes * index;
    return {LoadU32(at), LoadU32(at + 4), LoadU32(at + 8), LoadU32(at + 12)};
}

bool IsKind(const Vusk::Item& item, ItemKind kind) {
    return item.kind == static_cast<std::uint32_t>(kind);
}

// The theme's failure: the message, and nothing.
std::optional<Definition> Fail(std::string& error, const char* message) {
    error = message;
    return std::nullopt;
}

} // namespace

bool IsPlayablePart(const Assets::Bank& bank, std::uint64_t index) {
    if (index >= bank.items.size())
        return false;
    const Vusk::Item& item = bank.items[index];
    if (IsKind(item, ItemKind::Sample))
        return bank.DescribeSampleItem(index).has_value();
    if (IsKind(item, ItemKind::Multichannel))
        return bank.DescribeMultichannelItem(index).has_value();
    if (IsKind(item, ItemKind::Kind8)) {
        // A silence of zero length is accepted, but an infinite or NaN duration is refused because
        // it would spoil every start time added up from it.
        const std::optional<double> seconds = bank.ItemDuration(index);
        return seconds && std::isfinite(*seconds) && *seconds >= 0.0;
    }
    return false;
}

// Expects an index within the bank, which ParseDefinition ensures by calling IsPlayablePart first.
// A silence contributes no source and leaves the formats as they were.
void MergePartFormats(const Assets::Bank& bank, std::uint64_t index, std::vector<InputFormat>& formats) {
    std::vector<InputFormat> sources;
    const Vusk::Item& item = bank.items[index];
    if (IsKind(item, ItemKind::Sample)) {
        if (const auto description = bank.DescribeSampleItem(index))
            sources.push_back(
                {description->sources.front().channels, description->sources.front().sampleRate});
    } else if (IsKind(item, ItemKind::Multichannel)) {
        if (const auto parts = bank.DescribeMultichannelItem(index))
            for (const Assets::PartSource& source : *parts)
                sources.push_back({source.channels, source.sampleRate});
    }
    if (formats.size() < sources.size())
        formats.resize(sources.size(), InputFormat{0, 0});
    for (std::size_t k = 0; k < sources.size(); ++k) {
        // Channels and rate are widened separately, so the result may equal no single source: {1,
        // 48000} merged with {2, 44100} becomes {2, 48000}.
        formats[k].channels = std::max(formats[k].channels, sources[k].channels);
        formats[k].sampleRate = std::max(formats[k].sampleRate, sources[k].sampleRate);
    }
}

std::optional<Definition> ParseDefinition(std::shared_ptr<const Assets::Bank> bank, std::uint64_t itemIndex,
                                          std::string& error) {
    if (!bank || itemIndex >= bank->items.size() || !IsKind(bank->items[itemIndex], ItemKind::Kind5) ||
        !bank->residentPayload)
        return Fail(error, "Invalid Theme definition");
    const Vusk::Item& theme = bank->items[itemIndex];
    const std::vector<std::uint8_t>& data = *bank->residentPayload;
    const std::int32_t tableOffset = Fields::ThemePartTableOffset(theme);
    const std::int32_t entryCount = Fields::ThemeEntryCount(theme);
    const std::uint32_t loopIndex = Fields::ThemeLoopIndex(theme);
    // The loop index is compared unsigned, so a value that would be negative as a signed number is
    // refused as too large.
    if (tableOffset < 0 || entryCount < 1 || loopIndex >= static_cast<std::uint32_t>(entryCount))
        return Fail(error, "Invalid Theme part range");
    const auto count = static_cast<std::uint64_t>(entryCount);
    // The sum is taken in 64 bits and cannot overflow for 32-bit inputs. A table of 3 entries at
    // offset 100 needs 160 bytes of data.
    if (data.size() < static_cast<std::uint64_t>(tableOffset) + EntryBytes * count)
        return Fail(error, "Truncated Theme part table");
    const std::uint8_t* table = data.data() + tableOffset;

    Definition definition;
    definition.itemIndex = itemIndex;
    definition.loopIndex = loopIndex;
    definition.loopCount = Fields::ThemeLoopCount(theme);
    // The inner loop advances j, so each round here starts at the first entry of a group.
    for (std::uint64_t j = 0; j < count;) {
        if (j == loopIndex)
            definition.loopGroup = definition.groups.size();
        const PartEntry first = ReadEntry(table, j);
        Group group;
        // An entry without a start mark is a group of its own that plays once, and its repetition
        // field is ignored. A marked one opens a group that runs up to and including the entry
        // with the end mark; one entry may carry both marks and then repeats alone.
        const bool single = first.groupStart == 0;
        if (single) {
            if (first.groupEnd != 0)
                return Fail(error, "Invalid Theme group boundary or repetition count");
        } else {
            const auto repetitions = static_cast<std::int32_t>(first.repetitions);
            if (repetitions <= 0)
                return Fail(error, "Invalid Theme group boundary or repetition count");
            group.repetitions = static_cast<std::uint32_t>(repetitions);
        }
        for (;;) {
            if (j >= count)
                return Fail(error, "Unterminated or nested Theme group");
            const PartEntry entry = ReadEntry(table, j);
            // Only the first entry of a group may carry the start mark; a second one before the
            // end mark would be a nested group.
            if (entry.groupStart != 0 && !group.parts.empty())
                return Fail(error, "Unterminated or nested Theme group");
            if ((entry.part & IndexHighBit) != 0 || !IsPlayablePart(*bank, entry.part))
                return Fail(error, "Unavailable or invalid Theme part");
            group.parts.push_back(entry.part);
            MergePartFormats(*bank, entry.part, definition.inputFormats);
            if (const std::optional<double> seconds = bank->ItemDuration(entry.part)) {
                group.partDurations.push_back(*seconds);
                group.duration += *seconds;
            } else {
                // The zero keeps partDurations in step with parts, which RangeDuration indexes
                // alike. It is never summed, because durationKnown makes that query give up first.
                group.partDurations.push_back(0.0);
                group.durationKnown = false;
            }
            ++j;
            if (single || entry.groupEnd != 0)
                break;
        }
        group.length = group.parts.size() * std::uint64_t{group.repetitions};
        definition.passLength += group.length;
        definition.groups.push_back(std::move(group));
    }

    // The loop runs from loopGroup to the last group, and as each group has at least one part and
    // one repetition, the division below never meets a zero.
    for (std::size_t g = definition.loopGroup; g < definition.groups.size(); ++g)
        definition.loopLength += definition.groups[g].length;
    const std::uint64_t factor =
        bank->formatIndex == 0 ? 1 : std::max<std::uint64_t>(definition.loopCount, 1);
    // Dividing the room left tests for overflow without causing one. With a pass length of 7, a
    // loop length of 3 and a loop count of 4, the total is 7 + 3 x 3 = 16, since the first pass
    // already contains one run of the loop.
    if ((std::numeric_limits<std::uint64_t>::max() - definition.passLength) / definition.loopLength <
        factor - 1)
        return Fail(error, "Theme sequence length overflow");
    definition.totalLength = definition.passLength + definition.loopLength * (factor - 1);
    if (definition.totalLength <= loopIndex)
        return Fail(error, "Invalid expanded Theme loop index");

    const std::int32_t terminalOffset = Fields::ThemeTerminalOffset(theme);
    if (terminalOffset != -1) {
        // The offset counts from the table, not from the start of the data, and may be negative,
        // hence the signed 64-bit sum. A table at 100 with an offset of 60 reads the four bytes at
        // 160.
        const std::int64_t at = std::int64_t{tableOffset} + terminalOffset;
        if (at < 0 || static_cast<std::uint64_t>(at) > data.size() ||
            data.size() - static_cast<std::uint64_t>(at) < 4)
            return Fail(error, "Invalid Theme terminal offset");
        const std::uint32_t part = LoadU32(data.data() + at);
        if ((part & IndexHighBit) != 0 || !IsPlayablePart(*bank, part))
            return Fail(error, "Unavailable or invalid Theme terminal part");
        definition.terminalPart = part;
        // The terminal part plays through the same inputs, so they must be wide enough for it too,
        // although it adds nothing to the sequence lengths.
        MergePartFormats(*bank, part, definition.inputFormats);
    }
    // Reached when all parts are silences, which bring no format of their own; playback still
    // needs one input.
    if (definition.inputFormats.empty())
        definition.inputFormats.push_back(SilenceFormat);
    // Moved last because the steps above still read through this pointer.
    definition.bank = std::move(bank);
    error.clear();
    return definition;
}

} // namespace Engine::Audio::Themes
