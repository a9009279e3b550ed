// The 4/6-bit ADPCM parts of the banks (codec kind 1): a 56-byte header, groups of 52-byte channel headers
// and blocks of 4-bit or 6-bit codes packed most significant bit first in little-endian 32-bit words. Codes
// of 4 bits drive a two-pole, four-zero predictor; codes of 6 bits a double integrator; two channels may
// be mid/side. The decoder works on bytes its caller fetched; it allocates nothing and never reads on its
// own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::Audio::Decode {

struct AdpcmHeader {
    bool sixBit = false;
    std::uint32_t channels = 0;
    std::uint32_t blockCount = 0;       // n
    std::uint32_t codesPerBlock = 0;    // C
    std::uint32_t codesInLastBlock = 0; // A
    std::uint32_t blocksPerGroup = 0;   // G
    std::uint32_t totalSize = 0;
    std::uint64_t totalFrames = 0;
    bool midSide = false;
    bool channelHeaders = false;
    bool valid = false;
};

struct AdpcmChannelState {
    std::int32_t stepScale = 5;
    std::array<std::int32_t, 2> zeroHistory{};
    std::int16_t a1 = 0;
    std::int16_t a2 = 0;
    std::array<std::int16_t, 4> b{};
    std::int16_t sr1 = 0;
    std::int16_t sr2 = 0;
    std::array<std::int16_t, 5> dq{};
    std::int32_t accumulator = 0;        // 6-bit codes
    std::int32_t previousDifference = 0; // 6-bit codes

    bool operator==(const AdpcmChannelState&) const = default;
};

struct AdpcmDecoder {
    static constexpr std::size_t HeaderSize = 56;
    static constexpr std::size_t ChannelHeaderSize = 52;
    static constexpr std::uint32_t MaxChannels = 6;
    // Channel 0's first zero-section history holds this when the part has no initial samples.
    static constexpr std::int32_t NoInitialSamples = 1000000000;

    bool sixBit = false;
    std::uint32_t channels = 0;
    bool midSide = false;
    bool initialSamplesPending = false;
    std::array<AdpcmChannelState, MaxChannels> states{};
    std::array<std::int16_t, MaxChannels> initialSamples{};

    void Reset();
    // The parsed header; its valid flag is false when any rule of the format is broken or the channel
    // count differs from the part's.
    static AdpcmHeader ParseHeader(const std::uint8_t* header, std::size_t length, std::uint32_t channels);
    // Loads the channel states from the channel headers of the first group.
    bool InitChannels(const AdpcmHeader& header, const std::uint8_t* channelHeaders, std::size_t length);
    static std::uint32_t BlockOffset(const AdpcmHeader& header, std::uint32_t block);
    // Bytes one frame of the header's codes may read from its first word at that bit offset.
    static std::size_t FrameBytes(std::uint32_t channels, bool sixBit, std::uint32_t bitOffset);
    // Decodes one frame of every channel from the codes at the bit offset (0 to 31) of the bytes; false, with
    // every state unchanged, for a code no encoder writes or bytes too short for the frame.
    bool DecodeFrame(const std::uint8_t* bytes, std::size_t length, std::uint32_t bitOffset,
                     std::int16_t* out, std::size_t capacity);
    // Decodes up to `frames` frames in a row from the codes at the bit offset (0 to 31) of the bytes, as
    // many calls of DecodeFrame would: stops before a frame with a code no encoder writes and before a frame
    // the bytes do not hold. The frames decoded.
    std::size_t DecodeFrames(const std::uint8_t* bytes, std::size_t length, std::uint32_t bitOffset,
                             std::size_t frames, std::int16_t* out);
    // The next sample of the channel for the code.
    std::int32_t DecodeCode(std::uint32_t code, AdpcmChannelState& state) const;
};

} // namespace Engine::Audio::Decode
