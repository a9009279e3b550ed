// ADPCM sound parts through the part decoder: the input is a part held in memory; the choice byte picks
// the codec (even: the 4/6-bit ADPCM, odd: IMA ADPCM) and the channel count (bit 1). The part is read to
// its end or its failure; no read delivers more frames than asked, and a failure stays.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/decode/PartDecoder.h"

#include <memory>
#include <vector>

KARNWICK_FUZZ_READER(audio_part_adpcm) {
    using namespace Engine::Audio::Decode;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Engine::Audio::Assets::PartSource source;
    source.residentData =
        std::make_shared<const std::vector<std::uint8_t>>(input.data.begin(), input.data.end());
    source.size = static_cast<std::uint32_t>(input.data.size());
    source.codecKind =
        static_cast<std::uint32_t>((input.choice & 1) ? Engine::Audio::Assets::CodecKind::ImaAdpcm
                                                      : Engine::Audio::Assets::CodecKind::Adpcm46);
    source.channels = (input.choice & 2) ? 2 : 1;
    source.sampleRate = 22050;
    PartDecoder decoder(source);
    std::vector<std::int16_t> buffer(2 * 997);
    for (int call = 0;; ++call) {
        Karnwick::Fuzz::Check(call < 1000000, "a part ends or fails within bounded calls");
        const FramesRead read = decoder.ReadFrames(buffer.data(), 997);
        Karnwick::Fuzz::Check(read.frames <= 997, "a read delivers at most what was asked");
        Karnwick::Fuzz::Check(read.status != ReadStatus::Waiting, "resident bytes never wait");
        if (read.status == ReadStatus::Failed) {
            Karnwick::Fuzz::Check(decoder.ReadFrames(buffer.data(), 1).status == ReadStatus::Failed,
                                  "a failure stays");
            break;
        }
        if (read.status == ReadStatus::Finished)
            break;
    }
    return 0;
}
