/*
 * Builds the bytes of an audio project in one of three layouts, and the decoded project to compare
 * them with. The setters only store records and overrides; Build turns them into a data section,
 * noting each table's offset and count as it goes, and patches the header once those are known.
 * Expected starts from the same records but leaves out the overrides of counts, offsets, preset
 * words and magic, so it describes an undamaged build. SameProject compares two decoded projects
 * and names the first difference.
 */
#include "support/AudioProjectWriter.h"

#include "support/ByteWriter.h"

#include <algorithm>
#include <cstring>

namespace Karnwick::Testing {
namespace {

using Engine::Audio::Vusk::EnvironmentPreset;

// Where each format keeps its header fields (absolute offsets; 0: the format has no such field).
struct ProjectHeader {
    std::uint32_t magic;
    // headerWord and headerValue can use 0 for "absent" because offset 0 holds the magic in every
    // format. smallestFile is a size: the header's whole length, behind which Build appends the
    // data section.
    std::size_t headerWord, tag, smallestFile, localised, headerValue, dataSection;
    std::size_t presets, presetSize, presetValues, values, valueSize, themes, bankSets;
    // streamed points at a size followed by an offset, the reverse of the tables' offset and
    // count. defaultsA and defaultsC lie inside their groups: Build also writes at defaultsA - 12
    // and - 8 and at defaultsC - 8.
    std::size_t bankEntrySize, bankNameWidth, streamed, defaultsA, defaultsC, distances;
};
// Rows are indexed by format number and filled by position, so a new struct field needs its column
// here in the same place.
constexpr ProjectHeader Headers[3] = {
    {0x000A0004u, 0, 4, 160, 12, 0, 32, 44, 236, 128, 0, 0, 52, 60, 20, 12, 68, 108, 132, 144},
    {0x00120009u, 4, 8, 204, 16, 28, 56, 68, 236, 128, 76, 20, 84, 100, 44, 36, 108, 148, 172, 184},
    {0x00150000u, 4, 8, 324, 136, 148, 176, 188, 112, 4, 196, 24, 204, 220, 12, 4, 228, 268, 292, 304},
};

// Copies the bytes instead of converting the number: 1.5f becomes 0x3FC00000, not 1.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// This is the order in the file, and it also fixes the numbers PresetValueWord takes: value 1 is
// room, 13 is reverb, 26 is airAbsorptionHF. Moving a line changes both.
std::array<std::uint32_t, 26> PresetWords(const EnvironmentPreset& p) {
    const auto i = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    return {i(p.room),
            i(p.roomHF),
            i(p.roomLF),
            Bits(p.roomRolloffFactor),
            Bits(p.decayTime),
            Bits(p.decayHFRatio),
            Bits(p.decayLFRatio),
            i(p.reflections),
            Bits(p.reflectionsDelay),
            Bits(p.reflectionsPan[0]),
            Bits(p.reflectionsPan[1]),
            Bits(p.reflectionsPan[2]),
            i(p.reverb),
            Bits(p.reverbDelay),
            Bits(p.reverbPan[0]),
            Bits(p.reverbPan[1]),
            Bits(p.reverbPan[2]),
            Bits(p.environmentSize),
            Bits(p.environmentDiffusion),
            Bits(p.echoTime),
            Bits(p.echoDepth),
            Bits(p.modulationTime),
            Bits(p.modulationDepth),
            Bits(p.hfReference),
            Bits(p.lfReference),
            Bits(p.airAbsorptionHF)};
}

// Flag k becomes bit k, so flags 0 and 2 alone give 5. The word has room for 32 flags at most.
std::uint32_t FlagWord(const EnvironmentPreset& preset) {
    std::uint32_t word = 0;
    for (std::size_t bit = 0; bit < preset.flags.size(); ++bit)
        word |= preset.flags[bit] ? 1u << bit : 0u;
    return word;
}

} // namespace

// format must be 0, 1 or 2, since Build and Expected use it as an index into Headers.
AudioProjectWriter::AudioProjectWriter(int format) : format_(format), headerValue_(Bits(1.5f)) {}

AudioProjectWriter& AudioProjectWriter::Localised(bool localised) {
    localised_ = localised;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::HeaderValue(float value) {
    headerValue_ = Bits(value);
    return *this;
}
// Shares its field with HeaderValue, so the later call wins.
AudioProjectWriter& AudioProjectWriter::HeaderValueWord(std::uint32_t word) {
    headerValue_ = word;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::Preset(const EnvironmentPreset& preset) {
    presets_.push_back(preset);
    return *this;
}
// preset counts from 0 in the order of the Preset calls, value from 1. Build looks the override
// up, so it may be set before its preset is added, and one that matches no preset or value has no
// effect.
AudioProjectWriter& AudioProjectWriter::PresetValueWord(std::size_t preset, int value, std::uint32_t word) {
    presetWords_[{preset, value}] = word;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::PresetFlagWord(std::size_t preset, std::uint32_t word) {
    presetFlags_[preset] = word;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::Value(const Engine::Audio::Vusk::ValueRecord& record) {
    values_.push_back(record);
    return *this;
}
AudioProjectWriter& AudioProjectWriter::Theme(std::int32_t id) {
    themes_.push_back(id);
    return *this;
}
AudioProjectWriter& AudioProjectWriter::BankSet(std::string name, std::vector<std::string> banks) {
    bankSets_.push_back({std::move(name), std::move(banks)});
    return *this;
}
// A list number of 256 or more throws std::out_of_range.
AudioProjectWriter& AudioProjectWriter::StreamedFile(std::size_t list, std::string name, bool localised) {
    streamed_.at(list).push_back({std::move(name), localised});
    return *this;
}
AudioProjectWriter& AudioProjectWriter::SetDefaults(const Defaults& defaults) {
    defaults_ = defaults;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::Magic(std::uint32_t magic) {
    magic_ = magic;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::HeaderWord(std::uint32_t word) {
    headerWord_ = word;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::Tag(std::string fourBytes) {
    tag_ = std::move(fourBytes);
    return *this;
}
// Changes only the count in the header; Build still writes all the records added. For Values it
// has no effect in format 0, which has no such table.
AudioProjectWriter& AudioProjectWriter::Count(Table table, std::int32_t count) {
    counts_[table] = count;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::Offset(Table table, std::uint32_t offset) {
    offsets_[table] = offset;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::StreamedSectionSize(std::uint32_t size) {
    streamedSize_ = size;
    return *this;
}
AudioProjectWriter& AudioProjectWriter::SpareStreamedBytes(std::size_t count) {
    spareStreamed_ = count;
    return *this;
}
// Changes two header words only: the data stays directly behind the header.
AudioProjectWriter& AudioProjectWriter::DataSection(std::uint32_t offset, std::uint32_t size) {
    dataSection_ = {offset, size};
    return *this;
}

std::vector<std::uint8_t> AudioProjectWriter::Build() const {
    const ProjectHeader& h = Headers[format_];
    ByteWriter header;
    header.Fill(h.smallestFile);
    ByteWriter data;
    std::map<Table, std::pair<std::uint32_t, std::int32_t>> tables;
    // Must run before the table's first record, because it takes the current end of the data as
    // the table's offset. An override replaces the noted number but moves no bytes.
    const auto table = [&](Table which, std::size_t count) {
        const auto offset = static_cast<std::uint32_t>(data.Size());
        tables[which] = {offsets_.contains(which) ? offsets_.at(which) : offset,
                         counts_.contains(which) ? counts_.at(which) : static_cast<std::int32_t>(count)};
    };

    table(Table::Presets, presets_.size());
    for (std::size_t k = 0; k < presets_.size(); ++k) {
        std::array<std::uint32_t, 26> words = PresetWords(presets_[k]);
        for (int value = 1; value <= 26; ++value)
            if (presetWords_.contains({k, value}))
                words[value - 1] = presetWords_.at({k, value});
        ByteWriter record;
        // Pads from the id to the first value: 124 bytes in formats 0 and 1, none in format 2.
        // With the 26 values and the flag word, a record takes 128 + 104 + 4 = 236 bytes, or 4 +
        // 104 + 4 = 112.
        record.U32(presets_[k].id).Fill(h.presetValues - 4);
        for (std::uint32_t word : words)
            record.U32(word);
        record.U32(presetFlags_.contains(k) ? presetFlags_.at(k) : FlagWord(presets_[k]));
        data.Bytes(record.Data());
    }
    if (h.values != 0) {
        table(Table::Values, values_.size());
        for (const auto& v : values_) {
            data.U32(v.a).U32(v.b).F32(v.c).F32(v.d).F32(v.e);
            // Only format 2 has 24-byte records with room for f; those of format 1 end after five
            // words.
            if (h.valueSize > 20)
                data.F32(v.f);
        }
    }
    table(Table::Themes, themes_.size());
    for (std::int32_t id : themes_)
        data.Fill(256).I32(id);

    table(Table::BankSets, bankSets_.size());
    // The set records come first but hold the offsets of the lists behind them, so their room is
    // reserved here and filled in the loop. With the records at 1000 and two sets, the lists start
    // at 1096; in format 0 a first list of two banks takes 40 bytes, which puts the second at
    // 1136.
    const std::size_t setRecords = data.Size();
    data.Fill(48 * bankSets_.size());
    for (std::size_t k = 0; k < bankSets_.size(); ++k) {
        const auto listOffset = static_cast<std::uint32_t>(data.Size());
        for (const std::string& bank : bankSets_[k].banks)
            data.FixedString(bank, h.bankNameWidth).Fill(h.bankEntrySize - h.bankNameWidth);
        ByteWriter record;
        record.FixedString(bankSets_[k].name, 36)
            .U32(0)
            .U32(listOffset)
            .U32(static_cast<std::uint32_t>(bankSets_[k].banks.size()));
        std::memcpy(data.Data().data() + setRecords + 48 * k, record.Data().data(), 48);
    }

    const auto streamedOffset = static_cast<std::uint32_t>(data.Size());
    // An empty list still writes its count, because a list is known only by its place. The section
    // thus takes at least 256 * 4 = 1024 bytes, plus 44 for each file.
    for (const auto& list : streamed_) {
        data.U32(static_cast<std::uint32_t>(list.size()));
        for (const auto& file : list)
            data.FixedString(file.name, 40).U32(file.localised ? 1 : 0);
    }
    // Added before the size is taken, so the section's size covers the spare bytes.
    data.Fill(spareStreamed_, 0xEE);
    const auto streamedSize = static_cast<std::uint32_t>(data.Size() - streamedOffset);

    const auto dataOffset = static_cast<std::uint32_t>(h.smallestFile);
    const auto dataSize = static_cast<std::uint32_t>(data.Size());
    header.PatchU32(0, magic_.value_or(h.magic));
    if (h.headerWord != 0)
        header.PatchU32(h.headerWord, headerWord_.value_or(32));
    // A tag shorter than four bytes leaves the rest of the field as it was filled; a longer one is
    // cut.
    std::memcpy(header.Data().data() + h.tag, tag_.data(), std::min<std::size_t>(4, tag_.size()));
    header.PatchU32(h.localised, localised_ ? 1 : 0);
    if (h.headerValue != 0)
        header.PatchU32(h.headerValue, headerValue_);
    // This offset counts from the start of the file (160 in format 0), while those of the tables,
    // bank lists and streamed files count from the start of the data section.
    header.PatchU32(h.dataSection, dataSection_ ? dataSection_->first : dataOffset);
    header.PatchU32(h.dataSection + 4, dataSection_ ? dataSection_->second : dataSize);
    const auto patchTable = [&](Table which, std::size_t at) {
        header.PatchU32(at, tables.at(which).first);
        header.PatchU32(at + 4, static_cast<std::uint32_t>(tables.at(which).second));
    };
    patchTable(Table::Presets, h.presets);
    // In format 0 tables has no entry for Values, and at would throw.
    if (h.values != 0)
        patchTable(Table::Values, h.values);
    patchTable(Table::Themes, h.themes);
    patchTable(Table::BankSets, h.bankSets);
    header.PatchU32(h.streamed, streamedSize_.value_or(streamedSize));
    header.PatchU32(h.streamed + 4, streamedOffset);
    const Defaults& d = defaults_;
    header.PatchU32(h.defaultsA - 12, d.itemDefaultTime);
    header.PatchU32(h.defaultsA - 8, d.itemDefaultFadeTime);
    header.PatchU32(h.defaultsA, d.fadeInTime);
    header.PatchU32(h.defaultsA + 4, d.stopFadeTime);
    header.PatchU32(h.defaultsA + 8, d.levelFadeTime);
    header.PatchU32(h.defaultsC - 8, d.itemDefaultFadeCurve);
    header.PatchU32(h.defaultsC, d.fadeInCurve);
    header.PatchU32(h.defaultsC + 4, d.stopFadeCurve);
    header.PatchU32(h.defaultsC + 8, d.levelFadeCurve);
    for (std::size_t k = 0; k < 4; ++k)
        header.PatchU32(h.distances + 4 * k, static_cast<std::uint32_t>(d.distances[k]));

    std::vector<std::uint8_t> bytes = header.Take();
    bytes.insert(bytes.end(), data.Data().begin(), data.Data().end());
    return bytes;
}

Engine::Audio::Vusk::Project AudioProjectWriter::Expected() const {
    Engine::Audio::Vusk::Project project;
    project.formatIndex = static_cast<std::uint32_t>(format_);
    project.magic = Headers[format_].magic;
    project.localised = localised_;
    project.bankSets = bankSets_;
    project.environmentPresets = presets_;
    if (format_ != 0) {
        project.valueTable = values_;
        // Format 1 does not store f, so whatever a test set there is expected back as 0.
        if (format_ == 1)
            for (auto& record : project.valueTable)
                record.f = 0.0f;
        std::memcpy(&project.headerValue, &headerValue_, 4);
        project.hasHeaderValue = true;
    }
    project.themeIds = themes_;
    project.streamedFiles = streamed_;
    const Defaults& d = defaults_;
    project.fadeInTime = d.fadeInTime;
    project.fadeInCurve = d.fadeInCurve;
    project.stopFadeTime = d.stopFadeTime;
    project.stopFadeCurve = d.stopFadeCurve;
    project.levelFadeTime = d.levelFadeTime;
    project.levelFadeCurve = d.levelFadeCurve;
    project.itemDefaultTime = d.itemDefaultTime;
    project.itemDefaultFadeTime = d.itemDefaultFadeTime;
    project.itemDefaultFadeCurve = d.itemDefaultFadeCurve;
    // The raw distances are 16.16: 0x640000 gives 100.0 and 0x8000 gives 0.5. A raw -1 stays -1.0
    // except in the first distance, where it is scaled like any other number.
    for (std::size_t k = 0; k < 4; ++k)
        project.distanceDefaults[k] =
            k > 0 && d.distances[k] == -1 ? -1.0f : static_cast<float>(d.distances[k] / 65536.0);
    return project;
}

::testing::AssertionResult SameProject(const Engine::Audio::Vusk::Project& a,
                                       const Engine::Audio::Vusk::Project& b) {
    // A field added to the preset must be added here too, or a difference in it passes unnoticed.
    // Floats are compared with ==, so a NaN differs even from itself.
    const auto samePreset = [](const EnvironmentPreset& x, const EnvironmentPreset& y) {
        return x.id == y.id && x.room == y.room && x.roomHF == y.roomHF && x.roomLF == y.roomLF &&
               x.roomRolloffFactor == y.roomRolloffFactor && x.decayTime == y.decayTime &&
               x.decayHFRatio == y.decayHFRatio && x.decayLFRatio == y.decayLFRatio &&
               x.reflections == y.reflections && x.reflectionsDelay == y.reflectionsDelay &&
               x.reflectionsPan == y.reflectionsPan && x.reverb == y.reverb &&
               x.reverbDelay == y.reverbDelay && x.reverbPan == y.reverbPan &&
               x.environmentSize == y.environmentSize && x.environmentDiffusion == y.environmentDiffusion &&
               x.echoTime == y.echoTime && x.echoDepth == y.echoDepth &&
               x.modulationTime == y.modulationTime && x.modulationDepth == y.modulationDepth &&
               x.hfReference == y.hfReference && x.lfReference == y.lfReference &&
               x.airAbsorptionHF == y.airAbsorptionHF && x.flags == y.flags;
    };
    const auto differ = [](const char* field) {
        return ::testing::AssertionFailure() << field << " differs";
    };
    if (a.formatIndex != b.formatIndex || a.magic != b.magic)
        return differ("the format");
    if (a.localised != b.localised)
        return differ("localised");
    if (a.bankSets != b.bankSets)
        return differ("bankSets");
    // The sizes are compared first because this form of std::equal reads as many presets from b as
    // a has.
    if (a.environmentPresets.size() != b.environmentPresets.size() ||
        !std::equal(a.environmentPresets.begin(), a.environmentPresets.end(), b.environmentPresets.begin(),
                    samePreset))
        return differ("environmentPresets");
    if (a.valueTable != b.valueTable)
        return differ("valueTable");
    if (a.hasHeaderValue != b.hasHeaderValue || a.headerValue != b.headerValue)
        return differ("headerValue");
    if (a.themeIds != b.themeIds)
        return differ("themeIds");
    if (a.streamedFiles != b.streamedFiles)
        return differ("streamedFiles");
    if (a.fadeInTime != b.fadeInTime || a.fadeInCurve != b.fadeInCurve || a.stopFadeTime != b.stopFadeTime ||
        a.stopFadeCurve != b.stopFadeCurve || a.levelFadeTime != b.levelFadeTime ||
        a.levelFadeCurve != b.levelFadeCurve || a.itemDefaultTime != b.itemDefaultTime ||
        a.itemDefaultFadeTime != b.itemDefaultFadeTime || a.itemDefaultFadeCurve != b.itemDefaultFadeCurve)
        return differ("the default values");
    if (a.distanceDefaults != b.distanceDefaults)
        return differ("distanceDefaults");
    return ::testing::AssertionSuccess();
}

} // namespace Karnwick::Testing
