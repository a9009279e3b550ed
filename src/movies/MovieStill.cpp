/*
 * Loads a still picture and hands it to the shared decoder as a movie of one frame. The picture is
 * loaded, measured, converted to 32-bit ARGB, premultiplied and copied. The decoder is written
 * only after the last check that can return false, so a refused picture leaves its fields as they
 * were.
 */
#include "movies/MovieDecoder.h"

#include <SDL_image.h>

#include <cstring>

namespace Engine::Movies {

namespace {

// Frees the surface on each way out of the function; SDL_FreeSurface accepts null, so a failed
// load needs no special case.
struct SurfaceOwner {
    SDL_Surface* surface = nullptr;
    ~SurfaceOwner() { SDL_FreeSurface(surface); }
};

} // namespace

bool OpenStillSource(const std::filesystem::path& path) {
    SurfaceOwner loaded{IMG_Load(reinterpret_cast<const char*>(path.u8string().c_str()))};
    if (!loaded.surface)
        return false;
    // Held in 64 bits so that width * height cannot overflow before it is compared with the pixel
    // limit.
    const std::int64_t width = loaded.surface->w;
    const std::int64_t height = loaded.surface->h;
    if (width <= 0 || height <= 0 || width > MaxPictureSide || height > MaxPictureSide ||
        static_cast<std::uint64_t>(width * height) > MaxPicturePixels)
        return false;
    SurfaceOwner converted{SDL_ConvertSurfaceFormat(loaded.surface, SDL_PIXELFORMAT_ARGB8888, 0)};
    if (!converted.surface)
        return false;
    SDL_Surface* surface = converted.surface;
    if (SDL_PremultiplyAlpha(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                             surface->format->format, surface->pixels, surface->pitch) != 0)
        return false;
    MovieDecoder& decoder = Decoder();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    decoder.pixels.assign(rowBytes * static_cast<std::size_t>(height), 0);
    // Copied row by row because SDL may pad its rows: the pitch can be larger than width * 4,
    // while the decoder's rows are packed.
    for (std::int64_t row = 0; row < height; ++row)
        std::memcpy(decoder.pixels.data() + static_cast<std::size_t>(row) * rowBytes,
                    static_cast<const std::uint8_t*>(surface->pixels) + row * surface->pitch, rowBytes);
    decoder.width = static_cast<std::uint32_t>(width);
    decoder.height = static_cast<std::uint32_t>(height);
    decoder.frameCount = 1;
    decoder.rateNum = 30;
    decoder.rateDen = 1;
    decoder.pixelAspect = 1.0f;
    decoder.still = true;
    decoder.frameDuration = 1.0 / 30.0;
    decoder.frameReady = true;
    return true;
}

} // namespace Engine::Movies
