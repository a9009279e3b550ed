// Movie soundtracks: the input is written at an offset inside a larger temporary file and opened as the
// movie audio player's input; the choice byte picks the container (bit 0: Bink, else QuickTime) and the
// wanted track (bits 1 to 3). The soundtrack is decoded to its end or its failure within bounded rounds;
// a failure always carries a text. Findings inside FFmpeg itself are noted, not mended here; FFmpeg's
// single allocations are capped (`CapFfmpegAllocations`).
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/media/MovieInput.h"

#include <vector>

KARNWICK_FUZZ_READER(movie_audio) {
    using namespace Engine::Audio::Media;
    Karnwick::Fuzz::CapFfmpegAllocations();
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    std::vector<std::uint8_t> file(97, 0xA5);
    file.insert(file.end(), input.data.begin(), input.data.end());
    file.insert(file.end(), 31, 0x5A);
    OpenRequest request;
    request.path = Karnwick::Fuzz::WriteScratchFile("movie.bin", file).wstring();
    request.offset = 97;
    request.bink = input.choice & 1;
    request.track = (input.choice >> 1) & 7;
    MovieInput movie(request);
    if (!movie.Open()) {
        Karnwick::Fuzz::Check(!movie.Error().empty(), "a failed open has a text");
        return 0;
    }
    if (!movie.HasAudio())
        return 0;
    Karnwick::Fuzz::Check(movie.Channels() == 1 || movie.Channels() == 2, "one or two output channels");
    for (int call = 0; call < 20000; ++call) {
        if (!movie.DecodeNext() && (movie.Ended() || !movie.Error().empty()))
            break;
        Karnwick::Fuzz::Check(movie.samples.size() <= 2 * 262144 + 8192, "conversions keep to the budget");
    }
    return 0;
}
