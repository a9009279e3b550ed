// Fixture writer for the audio project "sound/gamesnd.sp0" in each of the three formats: the header at the
// format's offsets, one data section with the environment presets, the value table, the themes, the bank
// sets with their bank lists and the 256 streamed-file lists, and the default values. Tests name fields;
// the knobs override what a damaged project gets wrong.
//
//   AudioProjectWriter project(1);
//   project.BankSet("common", {"music", "voices"}).StreamedFile(0, "Music\\Theme.ogg", false);
//   project.Count(AudioProjectWriter::Table::Themes, -1);   // a negative count
//   std::vector<std::uint8_t> bytes = project.Build();
#pragma once

#include "audio/vusk/Project.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class AudioProjectWriter {
public:
    enum class Table { Presets, Values, Themes, BankSets };

    // The header's default values, as written (16.16 times, curve numbers, raw 16.16 distances).
    struct Defaults {
        std::uint32_t fadeInTime = 0x8000;
        std::uint32_t fadeInCurve = 1;
        std::uint32_t stopFadeTime = 0x10000;
        std::uint32_t stopFadeCurve = 2;
        std::uint32_t levelFadeTime = 0x4000;
        std::uint32_t levelFadeCurve = 3;
        std::uint32_t itemDefaultTime = 0x20000;
        std::uint32_t itemDefaultFadeTime = 0x3000;
        std::uint32_t itemDefaultFadeCurve = 4;
        std::array<std::int32_t, 4> distances{0x10000, 0x640000, -1, 0x8000};
    };

    explicit AudioProjectWriter(int format);

    AudioProjectWriter& Localised(bool localised);
    AudioProjectWriter& HeaderValue(float value);
    AudioProjectWriter& HeaderValueWord(std::uint32_t word);
    AudioProjectWriter& Preset(const Engine::Audio::Vusk::EnvironmentPreset& preset);
    // The raw word of value 1 to 26 of a preset, or its flag word.
    AudioProjectWriter& PresetValueWord(std::size_t preset, int value, std::uint32_t word);
    AudioProjectWriter& PresetFlagWord(std::size_t preset, std::uint32_t word);
    AudioProjectWriter& Value(const Engine::Audio::Vusk::ValueRecord& record);
    AudioProjectWriter& Theme(std::int32_t id);
    AudioProjectWriter& BankSet(std::string name, std::vector<std::string> banks);
    AudioProjectWriter& StreamedFile(std::size_t list, std::string name, bool localised);
    AudioProjectWriter& SetDefaults(const Defaults& defaults);

    // Knobs.
    AudioProjectWriter& Magic(std::uint32_t magic);
    AudioProjectWriter& HeaderWord(std::uint32_t word);
    AudioProjectWriter& Tag(std::string fourBytes);
    // A table's count as written, and its offset inside the data section.
    AudioProjectWriter& Count(Table table, std::int32_t count);
    AudioProjectWriter& Offset(Table table, std::uint32_t offset);
    // The streamed-file section's size as written, and bytes left over after list 255.
    AudioProjectWriter& StreamedSectionSize(std::uint32_t size);
    AudioProjectWriter& SpareStreamedBytes(std::size_t count);
    // The data section's offset and size as written.
    AudioProjectWriter& DataSection(std::uint32_t offset, std::uint32_t size);

    std::vector<std::uint8_t> Build() const;
    // The project the build decodes to.
    Engine::Audio::Vusk::Project Expected() const;

private:
    int format_;
    bool localised_ = false;
    std::uint32_t headerValue_;
    std::vector<Engine::Audio::Vusk::EnvironmentPreset> presets_;
    std::map<std::pair<std::size_t, int>, std::uint32_t> presetWords_;
    std::map<std::size_t, std::uint32_t> presetFlags_;
    std::vector<Engine::Audio::Vusk::ValueRecord> values_;
    std::vector<std::int32_t> themes_;
    std::vector<Engine::Audio::Vusk::BankSet> bankSets_;
    std::array<std::vector<Engine::Audio::Vusk::StreamedFile>, 256> streamed_;
    Defaults defaults_;
    std::optional<std::uint32_t> magic_, headerWord_;
    std::string tag_ = "BANK";
    std::map<Table, std::int32_t> counts_;
    std::map<Table, std::uint32_t> offsets_;
    std::optional<std::uint32_t> streamedSize_;
    std::size_t spareStreamed_ = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> dataSection_;
};

// Field by field, with what differs first in the message.
::testing::AssertionResult SameProject(const Engine::Audio::Vusk::Project& a,
                                       const Engine::Audio::Vusk::Project& b);

} // namespace Karnwick::Testing
