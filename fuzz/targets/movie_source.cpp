// Movie sources: the input is written as a movie file and opened by the movie decoder; the choice byte
// picks Bink at offset 0 (0), Bink behind a 30-byte prefix (1) or MP4 (2). An opened movie gives at most
// four pictures, a seek to its first and to its last frame, and closes; the frame buffer holds the
// picture and the converter's slack, and the picture keeps within the size limit. The movie audio
// service is absent, so its posts fail. Findings inside FFmpeg itself are noted, not mended here;
// FFmpeg's single allocations are capped (`CapFfmpegAllocations`).
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "movies/MovieDecoder.h"

#include <vector>

KARNWICK_FUZZ_READER(movie_source) {
    using namespace Engine::Movies;
    using Karnwick::Fuzz::Check;
    Karnwick::Fuzz::CapFfmpegAllocations();
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const int kind = input.choice % 3;
    std::vector<std::uint8_t> file(kind == 1 ? 30 : 0, 0x20);
    file.insert(file.end(), input.data.begin(), input.data.end());
    const auto path = Karnwick::Fuzz::WriteScratchFile(kind == 2 ? "movie.mp4" : "movie.bik", file);
    CloseDecoder();
    if (OpenVideoSource(path, kind != 2, 0)) {
        const MovieDecoder& decoder = Decoder();
        Check(decoder.width >= 1 && decoder.width <= MaxPictureSide && decoder.height >= 1 &&
                  decoder.height <= MaxPictureSide,
              "the picture size is within the limit");
        Check(std::uint64_t{decoder.width} * decoder.height <= MaxPicturePixels, "the pixel count is within the limit");
        const std::size_t bufferBytes = std::size_t{decoder.width} * decoder.height * 4 + FrameBufferSlack(decoder.width);
        Check(decoder.pixels.size() == bufferBytes, "the buffer fits the picture and the converter's slack");
        Check(decoder.frameCount >= 1, "an opened movie has frames");
        std::uint32_t width = 0, height = 0;
        double duration = 0;
        for (int picture = 0; picture < 4; ++picture)
            if (CurrentFrame(width, height, duration))
                Check(width == decoder.width && height == decoder.height, "pictures keep the movie's size");
        SeekToFrame(1, width, height);
        SeekToFrame(decoder.frameCount, width, height);
        Check(decoder.pixels.size() == bufferBytes, "the buffer keeps its size");
    }
    CloseDecoder();
    Check(Decoder().format == nullptr && Decoder().pixels.empty(), "a closed decoder holds nothing");
    return 0;
}
