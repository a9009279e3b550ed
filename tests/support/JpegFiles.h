// JPEG files read back for tests: SDL_image decodes them into RGB24 rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Karnwick::Testing {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb; // rows top first, 3 bytes a pixel
};

// False (the image empty) when the bytes or the file do not decode.
bool DecodeImage(const std::vector<std::uint8_t>& bytes, DecodedImage& image);
bool DecodeImageFile(const std::filesystem::path& file, DecodedImage& image);

} // namespace Karnwick::Testing
