/*
 * Turns the bytes of a project file into one Project record, whichever of three header layouts the
 * file has. The magic selects a row of Layouts, and that row tells DecodeProject where to find the
 * header words, the data section and the record sizes. Tables are then cut out of the data section
 * through Section, whose offsets count from the section's start, not the file's. Everything is
 * gathered in a local Project that replaces the target after the last check.
 */
#include "audio/vusk/Formats.h"
#include "audio/vusk/Payload.h"
#include "audio/vusk/Project.h"
#include "core/LittleEndian.h"

#include <cstring>
#include <optional>

namespace Engine::Audio::Vusk {
namespace {

// Where a format keeps its header fields (absolute file offsets; 0 where the format has no such field).
struct HeaderLayout {
    // dataSection is the position of an offset word followed by a size word. presets, valueTable,
    // themes and bankSets each point at a table offset followed by a count. streamedFiles has the
    // reverse order, size first and then offset.
    std::size_t headerWord, tag, smallestFile, localised, headerValue, dataSection;
    std::size_t presets, presetSize, presetValues;
    std::size_t valueTable, valueSize;
    std::size_t themes, bankSets, bankEntrySize, bankNameWidth, streamedFiles;
    // defaultsA and defaultsC lie inside their runs of words: DecodeProject also reads up to 12
    // bytes before the first and 8 before the second.
    std::size_t defaultsA, defaultsC, distances;
};
// Rows are indexed by the format number. smallestFile must reach past the last header field read,
// since it is the one size check for them: in the first row the four distances at 144 end at 160.
// presetValues plus 108 must likewise stay within presetSize.
constexpr std::array<HeaderLayout, 3> Layouts{{
    {0, 4, 160, 12, 0, 32, 44, 236, 128, 0, 0, 52, 60, 20, 12, 68, 108, 132, 144},
    {4, 8, 204, 16, 28, 56, 68, 236, 128, 76, 20, 84, 100, 44, 36, 108, 148, 172, 184},
    {4, 8, 324, 136, 148, 176, 188, 112, 4, 196, 24, 204, 220, 12, 4, 228, 268, 292, 304},
}};

constexpr std::uint32_t HeaderWordValue = 32;
constexpr std::size_t ThemeRecordSize = 260;
constexpr std::size_t BankSetRecordSize = 48;
constexpr std::size_t BankSetNameWidth = 36;
constexpr std::size_t StreamedFileEntrySize = 44;
constexpr std::size_t StreamedFileNameWidth = 40;
constexpr std::size_t PresetValuesSize = 108;
constexpr std::uint32_t LargestPresetFlags = 255;

// Copies the bits unchanged, so 0x3F800000 becomes 1.0f; no numeric conversion takes place.
float FloatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The data section and the counted tables inside it.
class Section {
public:
    // Keeps a view, not a copy: the file bytes must outlive the section and the spans cut from it.
    explicit Section(ByteSpan bytes) : bytes_(bytes) {}

    // A table of count records at offset; empty for a count of 0 whatever the offset.
    std::optional<ByteSpan> Table(std::uint32_t offset, std::uint32_t count, std::size_t recordSize) const {
        if (static_cast<std::int32_t>(count) < 0)
            return std::nullopt;
        if (count == 0)
            return ByteSpan{};
        // The offset is compared first, so the subtraction cannot wrap, and the 64-bit product
        // keeps a huge count from passing as a small one.
        if (offset > bytes_.size() || std::uint64_t{count} * recordSize > bytes_.size() - offset)
            return std::nullopt;
        return bytes_.subspan(offset, count * recordSize);
    }
    ByteSpan Bytes() const { return bytes_; }

private:
    ByteSpan bytes_;
};

// The lists lie back to back, each a count word followed by that many 44-byte entries; a list of 2
// takes 4 + 88 = 92 bytes. An empty list still needs its count, so 256 lists take at least 1024
// bytes. A failure leaves the lists read so far in project, which is why the caller passes its
// local record.
bool DecodeStreamedFiles(ByteSpan lists, Project& project) {
    std::size_t at = 0;
    for (std::vector<StreamedFile>& list : project.streamedFiles) {
        // The position cannot be past the end here, because the previous list was checked to fit
        // before it was walked.
        if (lists.size() - at < 4)
            return false;
        const auto count = static_cast<std::int32_t>(LoadU32(lists.data() + at));
        at += 4;
        if (count < 0 || std::uint64_t(count) * StreamedFileEntrySize > lists.size() - at)
            return false;
        for (std::int32_t k = 0; k < count; ++k, at += StreamedFileEntrySize) {
            std::optional<std::string> name = FixedName(lists.subspan(at, StreamedFileNameWidth));
            if (!name)
                return false;
            list.push_back({std::move(*name), LoadU32(lists.data() + at + StreamedFileNameWidth) != 0});
        }
    }
    return true;
}

} // namespace

// The format number is checked but does not change how the block is read. The values go into a
// fresh preset that replaces the caller's at the end, so a failure changes nothing.
bool DecodeEnvironmentPreset(std::span<const std::uint8_t> values, std::uint32_t format,
                             EnvironmentPreset& preset) {
    if (format >= Layouts.size() || values.size() < PresetValuesSize)
        return false;
    // 26 words fill bytes 0 to 103; the flags word at 104 completes the 108 bytes.
    std::uint32_t words[26];
    for (std::size_t k = 0; k < 26; ++k) {
        words[k] = LoadU32(values.data() + 4 * k);
        // Values 1, 2, 3, 8 and 13 are integers; the others must be finite floats.
        const std::size_t value = k + 1;
        const bool integer = value <= 3 || value == 8 || value == 13;
        if (!integer && !IsFiniteBits(words[k]))
            return false;
    }
    const std::uint32_t flags = LoadU32(values.data() + 104);
    // A flags word with a bit set above the lowest eight refuses the whole block.
    if (flags > LargestPresetFlags)
        return false;
    // Both helpers take the value's number counted from 1, as the check above does: value 8 is
    // words[7], at byte 28.
    const auto i = [&](std::size_t value) { return static_cast<std::int32_t>(words[value - 1]); };
    const auto f = [&](std::size_t value) { return FloatOf(words[value - 1]); };
    EnvironmentPreset read;
    // The id is not part of the block; it is carried over so that the final assignment keeps the
    // one the caller set.
    read.id = preset.id;
    read.room = i(1);
    read.roomHF = i(2);
    read.roomLF = i(3);
    read.roomRolloffFactor = f(4);
    read.decayTime = f(5);
    read.decayHFRatio = f(6);
    read.decayLFRatio = f(7);
    read.reflections = i(8);
    read.reflectionsDelay = f(9);
    read.reflectionsPan = {f(10), f(11), f(12)};
    read.reverb = i(13);
    read.reverbDelay = f(14);
    read.reverbPan = {f(15), f(16), f(17)};
    read.environmentSize = f(18);
    read.environmentDiffusion = f(19);
    read.echoTime = f(20);
    read.echoDepth = f(21);
    read.modulationTime = f(22);
    read.modulationDepth = f(23);
    read.hfReference = f(24);
    read.lfReference = f(25);
    read.airAbsorptionHF = f(26);
    // Flag n comes from bit n: a word of 5 sets flags 0 and 2.
    for (std::size_t bit = 0; bit < read.flags.size(); ++bit)
        read.flags[bit] = ((flags >> bit) & 1u) != 0;
    preset = read;
    return true;
}

bool DecodeProject(std::span<const std::uint8_t> bytes, Project& target) {
    if (bytes.size() < 8)
        return false;
    const std::optional<std::uint32_t> format = FormatOfMagic(LoadU32(bytes.data()));
    if (!format)
        return false;
    // The index is used without a range check, so FormatOfMagic must return a number below the row
    // count of Layouts.
    const HeaderLayout& h = Layouts[*format];
    // The size test has to come first: it covers the tag, the header word and every later read
    // through word.
    if (bytes.size() < h.smallestFile || std::memcmp(bytes.data() + h.tag, "BANK", 4) != 0 ||
        (h.headerWord != 0 && LoadU32(bytes.data() + h.headerWord) != HeaderWordValue))
        return false;
    const auto word = [&](std::size_t at) { return LoadU32(bytes.data() + at); };

    const std::uint32_t dataOffset = word(h.dataSection);
    const std::uint32_t dataSize = word(h.dataSection + 4);
    // The section may not start inside the header, and it must end within the file.
    if (dataOffset < h.smallestFile || dataOffset > bytes.size() || dataSize > bytes.size() - dataOffset)
        return false;
    const Section data(bytes.subspan(dataOffset, dataSize));

    Project project;
    project.formatIndex = *format;
    project.magic = word(0);
    project.localised = word(h.localised) != 0;

    const std::optional<ByteSpan> presets = data.Table(word(h.presets), word(h.presets + 4), h.presetSize);
    if (!presets)
        return false;
    for (std::size_t at = 0; at < presets->size(); at += h.presetSize) {
        EnvironmentPreset preset;
        preset.id = LoadU32(presets->data() + at);
        if (!DecodeEnvironmentPreset(presets->subspan(at + h.presetValues, PresetValuesSize), *format,
                                     preset))
            return false;
        project.environmentPresets.push_back(preset);
    }

    // An offset of 0 marks the format without a header value; it has no value table either, so
    // both are skipped and hasHeaderValue stays false.
    if (h.headerValue != 0) {
        if (!IsFiniteBits(word(h.headerValue)))
            return false;
        const std::optional<ByteSpan> values =
            data.Table(word(h.valueTable), word(h.valueTable + 4), h.valueSize);
        if (!values)
            return false;
        for (std::size_t at = 0; at < values->size(); at += h.valueSize) {
            const std::uint8_t* r = values->data() + at;
            // The first two words are integers and are not checked. The rest are floats: three in
            // a 20-byte record, four in a 24-byte one.
            for (std::size_t f = 8; f < h.valueSize; f += 4)
                if (!IsFiniteBits(LoadU32(r + f)))
                    return false;
            ValueRecord record{LoadU32(r),
                               LoadU32(r + 4),
                               FloatOf(LoadU32(r + 8)),
                               FloatOf(LoadU32(r + 12)),
                               FloatOf(LoadU32(r + 16)),
                               h.valueSize > 20 ? FloatOf(LoadU32(r + 20)) : 0.0f};
            project.valueTable.push_back(record);
        }
        project.headerValue = FloatOf(word(h.headerValue));
        project.hasHeaderValue = true;
    }

    const std::optional<ByteSpan> themes = data.Table(word(h.themes), word(h.themes + 4), ThemeRecordSize);
    if (!themes)
        return false;
    // One word is kept from each 260-byte theme record, the id in its last four bytes.
    for (std::size_t at = 0; at < themes->size(); at += ThemeRecordSize)
        project.themeIds.push_back(static_cast<std::int32_t>(LoadU32(themes->data() + at + 256)));

    const std::optional<ByteSpan> sets =
        data.Table(word(h.bankSets), word(h.bankSets + 4), BankSetRecordSize);
    if (!sets)
        return false;
    for (std::size_t at = 0; at < sets->size(); at += BankSetRecordSize) {
        const ByteSpan record = sets->subspan(at, BankSetRecordSize);
        std::optional<std::string> name = FixedName(record.first(BankSetNameWidth));
        // The set's bank list is found through an offset at byte 40 and a count at byte 44. The
        // offset counts from the start of the data section, not from this record.
        const std::optional<ByteSpan> list =
            data.Table(LoadU32(record.data() + 40), LoadU32(record.data() + 44), h.bankEntrySize);
        if (!name || !list)
            return false;
        BankSet set{std::move(*name), {}};
        for (std::size_t entry = 0; entry < list->size(); entry += h.bankEntrySize) {
            std::optional<std::string> bank = FixedName(list->subspan(entry, h.bankNameWidth));
            if (!bank)
                return false;
            set.banks.push_back(std::move(*bank));
        }
        project.bankSets.push_back(std::move(set));
    }

    const std::uint32_t listsSize = word(h.streamedFiles);
    const std::uint32_t listsOffset = word(h.streamedFiles + 4);
    // A size of 0 is refused, as the count words alone take space. The offset is tested before it
    // is subtracted.
    if (listsSize == 0 || listsOffset > dataSize || listsSize > dataSize - listsOffset ||
        !DecodeStreamedFiles(data.Bytes().subspan(listsOffset, listsSize), project))
        return false;

    // Times are placed relative to a and curves relative to c. With a = 108 the item times come
    // from 96 and 100, the three fade times from 108, 112 and 116.
    const std::size_t a = h.defaultsA;
    const std::size_t c = h.defaultsC;
    project.fadeInTime = word(a);
    project.fadeInCurve = word(c);
    project.stopFadeTime = word(a + 4);
    project.stopFadeCurve = word(c + 4);
    project.levelFadeTime = word(a + 8);
    project.levelFadeCurve = word(c + 8);
    project.itemDefaultTime = word(a - 12);
    project.itemDefaultFadeTime = word(a - 8);
    project.itemDefaultFadeCurve = word(c - 8);
    for (std::size_t k = 0; k < 4; ++k) {
        const auto raw = static_cast<std::int32_t>(word(h.distances + 4 * k));
        // 16.16 to float: a raw 0x18000 is 98304 / 65536 = 1.5. In the last three entries a raw -1
        // stays exactly -1 instead of becoming -1/65536; the first entry has no such exception.
        project.distanceDefaults[k] = k > 0 && raw == -1 ? -1.0f : static_cast<float>(raw / 65536.0);
    }
    target = std::move(project);
    return true;
}

} // namespace Engine::Audio::Vusk
