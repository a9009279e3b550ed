/*
 * Turns the bytes of a RIFF WAVE file into interleaved float samples. ReadWaveFile loads the whole
 * file, walks its chunks from offset 12 and keeps the format fields until it meets the data chunk,
 * where it converts the samples and returns. The format chunk therefore has to come before the
 * data chunk. WaveSamples::Channel then picks one channel out of the result.
 */
#include "support/WaveFiles.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace Karnwick::Testing {
namespace {

std::uint32_t WaveWord(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t WaveHalf(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

} // namespace

std::vector<float> WaveSamples::Channel(std::uint32_t channel) const {
    std::vector<float> out;
    if (channel >= channels)
        return out;
    out.reserve(Frames());
    // In a stereo file channel 1 takes samples 1, 3, 5 and so on.
    for (std::size_t i = channel; i < samples.size(); i += channels)
        out.push_back(samples[i]);
    return out;
}

std::optional<WaveSamples> ReadWaveFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WaveSamples wave;
    std::uint16_t format = 0, bits = 0;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::uint32_t size = WaveWord(b, at + 4);
        const std::size_t body = at + 8;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16 && body + size <= b.size()) {
            format = WaveHalf(b, body);
            wave.channels = WaveHalf(b, body + 2);
            wave.rate = WaveWord(b, body + 4);
            bits = WaveHalf(b, body + 14);
            // Bytes 24 and 25 of the chunk are read here, hence the minimum size of 26.
            if (format == 0xFFFE && size >= 26)
                format = WaveHalf(b, body + 24); // the sub-format's first two bytes
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            // A stated size that overruns the file is cut to the bytes present.
            const std::size_t end = size == 0 || body + size > b.size() ? b.size() : body + size;
            const std::size_t bytes = bits / 8;
            // The channel count is still zero if no format chunk was accepted before this one. A
            // zero sample width would keep the loop below from advancing.
            if (wave.channels == 0 || bytes == 0)
                return std::nullopt;
            for (std::size_t s = body; s + bytes <= end; s += bytes) {
                if (format == 3 && bits == 32) {
                    float v;
                    std::memcpy(&v, b.data() + s, 4);
                    wave.samples.push_back(v);
                } else if (format == 1 && bits == 16) {
                    // The signed cast restores the sign: bytes 00 80 form 0x8000, which is -32768
                    // and gives -1.
                    wave.samples.push_back(static_cast<float>(static_cast<std::int16_t>(WaveHalf(b, s))) / 32768.0f);
                } else if (format == 1 && bits == 32) {
                    wave.samples.push_back(static_cast<float>(static_cast<std::int32_t>(WaveWord(b, s))) /
                                           2147483648.0f);
                } else if (format == 1 && bits == 8) {
                    // Unsigned bytes are centred on 128, so 0 gives -1 and 128 gives 0.
                    wave.samples.push_back((static_cast<float>(b[s]) - 128.0f) / 128.0f);
                } else {
                    return std::nullopt;
                }
            }
            return wave;
        }
        // Chunks are padded to an even length: a body at 20 with size 5 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace Karnwick::Testing
