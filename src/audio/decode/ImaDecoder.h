// The IMA ADPCM parts of the banks (codec kind 2): a 28-byte header, ten raw 16-bit frames, then one byte
// per frame (stereo) or per two frames (mono) of IMA nibbles. The decoder works on bytes its caller
// fetched; it allocates nothing and never reads on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::Audio::Decode {

struct ImaDecoder {
    static constexpr std::size_t HeaderSize = 28;
    static constexpr std::uint32_t RawFrames = 10;

    std::array<std::int32_t, 2> predictor{};
    std::array<std::int32_t, 2> stepIndex{};
    bool stereo = false;
    bool finalSampleFlag = false; // the part ends with finalSample as one more frame
    std::int16_t finalSample = 0;

    // Loads the state from a part's header; false (state untouched) when the header is not valid for
    // that channel count.
    bool ParseHeader(const std::uint8_t* header, std::size_t length, std::uint32_t channels);
    // Decodes one data byte: the two channels of one frame in stereo, two frames in a row in mono.
    std::array<std::int16_t, 2> DecodeByte(std::uint8_t byte);
    // Decodes count data bytes in a row into 2 x count samples, as DecodeByte byte by byte would.
    void DecodeBytes(const std::uint8_t* bytes, std::size_t count, std::int16_t* out);

    // Frames of a part of that size (the final sample included when flagged); 0 when the size cannot hold
    // the header and the raw frames.
    static std::uint64_t FrameCount(std::uint64_t size, std::uint32_t channels, bool finalSampleFlag);
    // The byte that holds frame n (10 or more).
    static std::uint64_t FrameByte(std::uint64_t frame, std::uint32_t channels);
};

} // namespace Engine::Audio::Decode
