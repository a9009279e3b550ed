// Reads the RIFF WAVE files an output device writes (OpenAL's "wave" driver): 16-bit or 32-bit integer,
// 8-bit unsigned or 32-bit float samples, plain or extensible format records. A file whose writer did not
// finish (its sizes still zero) is read to its end.
//
//   const std::optional<WaveSamples> wave = ReadWaveFile(folder / "out.wav");
//   std::vector<float> left = wave->Channel(0);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

struct WaveSamples {
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::vector<float> samples; // interleaved, full scale 1

    std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
    std::vector<float> Channel(std::uint32_t channel) const;
};

// None when the file is missing or is not a WAVE file of a sample format above.
std::optional<WaveSamples> ReadWaveFile(const std::filesystem::path& path);

} // namespace Karnwick::Testing
