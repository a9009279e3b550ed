// LZO1X: the bounds-checked decompressor and the LZO1X-1 compression core.
//
// The decompressor reads the complete LZO1X format (all four match kinds and the first-byte literal
// rule) and checks every literal copy and every match against the input left, the output left and the
// bytes already produced. The compressor is the LZO1X-1 core: a one-pass greedy matcher over a 16384-entry
// dictionary with a second hash probe and a largest match distance of 49151 bytes. It leaves the last
// input bytes unencoded; the caller emits them as a literal run followed by the end-of-stream marker
// (0x11 0x00 0x00).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vur::Archive {

struct Lzo1xResult {
    std::size_t length = 0; // bytes written to the output
    bool ok = false;
};

// Decompresses one LZO1X stream. Succeeds only when the stream's end-of-stream marker is reached and the
// input ends right after it. Fails at once for a null or empty input, or a null output with a capacity
// other than 0. Bytes of the output past the returned length (but inside the capacity) may have been
// overwritten; nothing outside the capacity is ever written or read.
Lzo1xResult Lzo1xDecompress(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                            std::size_t capacity);

// The compressor's dictionary: input offsets by hash. It need not be cleared between calls; a stale
// candidate is used only when it points inside the input before the current position.
inline constexpr std::size_t Lzo1xDictionaryEntries = 16384;
using Lzo1xDictionary = std::array<std::uint32_t, Lzo1xDictionaryEntries>;

struct Lzo1xCompressResult {
    std::size_t trailing = 0; // input bytes at the end left for the caller to emit as literals
    std::size_t written = 0;  // bytes written to the output
};

// Shortest input the core accepts; shorter inputs are emitted whole as literals by the caller.
inline constexpr std::size_t Lzo1xCompressMinimumInput = 14;

// An output capacity that holds every complete LZO1X-1 stream (core, trailing literals and end marker)
// of n input bytes.
constexpr std::size_t Lzo1xCompressBound(std::size_t n) {
    return n + n / 16 + 64 + 3;
}

// The LZO1X-1 core. The input is at least Lzo1xCompressMinimumInput bytes and shorter than 4 GiB; the
// output holds at least Lzo1xCompressBound(inputLength) bytes.
Lzo1xCompressResult Lzo1xCompress(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                                  Lzo1xDictionary& dictionary);

// A complete LZO1X-1 stream: the core (for inputs of at least Lzo1xCompressMinimumInput bytes), the
// trailing literals and the end-of-stream marker. The output holds at least Lzo1xCompressBound(inputLength)
// bytes; returns the stream's length.
std::size_t Lzo1xCompressStream(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                                Lzo1xDictionary& dictionary);

} // namespace vur::Archive
