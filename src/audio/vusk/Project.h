// The audio project "sound/gamesnd.sp0" decoded: bank sets, environment presets, themes, the streamed
// files and the default values, the same record for all three formats.
#pragma once

#include "audio/output/EnvironmentPreset.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Engine::Audio::Vusk {

struct BankSet {
    std::string name;
    std::vector<std::string> banks; // as written in the file

    friend bool operator==(const BankSet&, const BankSet&) = default;
};

// A record of the value table (formats 1 and 2); f is 0 in format 1.
struct ValueRecord {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    float c = 0.0f;
    float d = 0.0f;
    float e = 0.0f;
    float f = 0.0f;

    friend bool operator==(const ValueRecord&, const ValueRecord&) = default;
};

struct StreamedFile {
    std::string name;
    bool localised = false;

    friend bool operator==(const StreamedFile&, const StreamedFile&) = default;
};

inline constexpr std::size_t StreamedFileListCount = 256;

struct Project {
    std::uint32_t formatIndex = 0;
    std::uint32_t magic = 0;
    // When set, a change of the voice folder makes the catalog re-check its banks' files.
    bool localised = false;
    std::vector<BankSet> bankSets;
    std::vector<EnvironmentPreset> environmentPresets;
    std::vector<ValueRecord> valueTable;
    float headerValue = 0.0f;
    bool hasHeaderValue = false; // formats 1 and 2
    std::vector<std::int32_t> themeIds;
    std::array<std::vector<StreamedFile>, StreamedFileListCount> streamedFiles;
    // 16.16 times and curve numbers 0 to 11.
    std::uint32_t fadeInTime = 0;
    std::uint32_t fadeInCurve = 0;
    std::uint32_t stopFadeTime = 0;
    std::uint32_t stopFadeCurve = 0;
    std::uint32_t levelFadeTime = 0;
    std::uint32_t levelFadeCurve = 0;
    std::uint32_t itemDefaultTime = 0;
    std::uint32_t itemDefaultFadeTime = 0;
    std::uint32_t itemDefaultFadeCurve = 0;
    std::array<float, 4> distanceDefaults{};
};

// Decodes a project file into target; a failure leaves target as it was.
bool DecodeProject(std::span<const std::uint8_t> bytes, Project& target);

// Decodes the 108-byte values block of an environment preset into everything but its id.
bool DecodeEnvironmentPreset(std::span<const std::uint8_t> values, std::uint32_t format,
                             EnvironmentPreset& preset);

} // namespace Engine::Audio::Vusk
