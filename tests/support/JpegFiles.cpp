/*
 * Turns an encoded image from memory or disk into tightly packed RGB24 rows, with both entry
 * points handing the loaded surface to one shared conversion.
 */
#include "support/JpegFiles.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace Karnwick::Testing {
namespace {

// Takes ownership of the loaded surface and frees it even when the conversion fails. A null
// surface means that loading failed.
bool Decode(SDL_Surface* loaded, DecodedImage& image) {
    image = {};
    if (!loaded)
        return false;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!rgb)
        return false;
    image.width = static_cast<std::uint32_t>(rgb->w);
    image.height = static_cast<std::uint32_t>(rgb->h);
    image.rgb.resize(std::size_t{image.width} * image.height * 3);
    // Copied row by row because SDL may pad its rows: 5 pixels need 15 bytes, but the pitch can be
    // 16.
    for (std::uint32_t row = 0; row < image.height; ++row)
        std::memcpy(image.rgb.data() + std::size_t{row} * image.width * 3,
                    static_cast<const std::uint8_t*>(rgb->pixels) + std::size_t{row} * rgb->pitch,
                    std::size_t{image.width} * 3);
    SDL_FreeSurface(rgb);
    return true;
}

} // namespace

bool DecodeImage(const std::vector<std::uint8_t>& bytes, DecodedImage& image) {
    // The 1 passed to IMG_Load_RW makes it close the stream, also on failure.
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return stream && Decode(IMG_Load_RW(stream, 1), image);
}

bool DecodeImageFile(const std::filesystem::path& file, DecodedImage& image) {
    return Decode(IMG_Load(file.c_str()), image);
}

} // namespace Karnwick::Testing
