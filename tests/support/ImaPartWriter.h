// Fixture writer for IMA ADPCM parts (codec kind 2) with a reference encoder of its own: the header, the
// ten raw frames and the nibbles of the samples that follow. The encoder keeps the reconstruction a
// decoder must give, so a test compares decoded samples with it.
//
//   const ImaEncoding encoded = EncodeIma(samples, 1, {0, 0}, {0, 0});
//   ImaPart part; part.data = encoded.data;
//   const std::vector<std::uint8_t> bytes = WriteImaPart(part);
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Karnwick::Testing {

struct ImaEncoding {
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> reconstruction; // interleaved, as a decoder gives it
};

// Encodes interleaved samples (an even count in mono) from the predictors and step indexes.
ImaEncoding EncodeIma(std::span<const std::int16_t> samples, std::uint32_t channels,
                      std::array<std::int16_t, 2> predictor, std::array<std::uint8_t, 2> stepIndex);

struct ImaPart {
    std::uint8_t tag = 5;
    std::uint32_t channels = 1;
    std::uint8_t stereoByte = 0xFF; // 0xFF: what the channel count asks for
    std::array<std::int16_t, 2> predictor{};
    std::array<std::uint8_t, 2> stepIndex{};
    std::uint8_t finalSampleFlag = 0;
    std::int16_t finalSample = 0;
    std::vector<std::int16_t> rawFrames; // 10 frames, interleaved; zeros when shorter
    std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> WriteImaPart(const ImaPart& part);

} // namespace Karnwick::Testing
