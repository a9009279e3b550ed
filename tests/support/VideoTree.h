// A game folder's movie files for the movie driver's tests: files below a root (the working folder's
// "Video" or a language pack's), written by the movie fixture writer.
#pragma once

#include "support/MovieWriter.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

class VideoTree {
public:
    explicit VideoTree(std::filesystem::path root) : root_(std::move(root)) {}
    // Ten solid colours at 10 pictures a second, 64 x 48.
    VideoTree& Mp4(std::string_view relative, int frames = 10);
    // Black Bink pictures.
    VideoTree& Bink(std::string_view relative, std::uint32_t frames = 3, std::uint32_t prefix = 0);
    VideoTree& Still(std::string_view relative, Rgb colour = {40, 80, 120});
    VideoTree& Bytes(std::string_view relative, const std::vector<std::uint8_t>& bytes);
    // The colours Mp4 writes, in order.
    static std::vector<Rgb> Colours(int frames);

private:
    std::filesystem::path root_;
};

} // namespace Karnwick::Testing
