// Ogg Vorbis sound parts through the part decoder: the input is a part held in memory; the choice byte
// picks the channel count (bit 0) and the rate (bit 1: 22050 or 44100 Hz). The part is read to its end or
// its failure, which must come within bounded calls and stay.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/decode/PartDecoder.h"

#include <memory>
#include <vector>

KARNWICK_FUZZ_READER(audio_part_vorbis) {
    using namespace Engine::Audio::Decode;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Engine::Audio::Assets::PartSource source;
    source.residentData =
        std::make_shared<const std::vector<std::uint8_t>>(input.data.begin(), input.data.end());
    source.size = static_cast<std::uint32_t>(input.data.size());
    source.codecKind = static_cast<std::uint32_t>(Engine::Audio::Assets::CodecKind::Vorbis);
    source.channels = (input.choice & 1) ? 2 : 1;
    source.sampleRate = (input.choice & 2) ? 44100 : 22050;
    PartDecoder decoder(source);
    std::vector<std::int16_t> buffer(2 * 4096);
    std::uint64_t frames = 0;
    for (int call = 0;; ++call) {
        Karnwick::Fuzz::Check(call < 1000000, "a part ends or fails within bounded calls");
        const FramesRead read = decoder.ReadFrames(buffer.data(), 4096);
        Karnwick::Fuzz::Check(read.frames <= 4096, "a read delivers at most what was asked");
        frames += read.frames;
        if (read.status == ReadStatus::Failed) {
            Karnwick::Fuzz::Check(decoder.ReadFrames(buffer.data(), 1).status == ReadStatus::Failed,
                                  "a failure stays");
            break;
        }
        if (read.status == ReadStatus::Finished)
            break;
    }
    // A packet decodes at most 8192 samples per channel; each needs at least one byte of its page.
    Karnwick::Fuzz::Check(frames <= 8192ull * (input.data.size() + 1), "no more frames than the bytes allow");
    return 0;
}
