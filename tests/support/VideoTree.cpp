/*
 * Writes movie and still files below one root folder. Mp4 and Bink make their movie in memory and
 * hand it to Bytes for writing, while Still writes its picture directly; each returns the tree, so
 * calls can be chained.
 */
#include "support/VideoTree.h"

#include "support/TempFolder.h"

namespace Karnwick::Testing {

// Picture 0 is (20, 220, 60) and picture 9 is (200, 85, 60). Red reaches 240 at picture 11; from
// picture 12 on, 260 no longer fits a byte and wraps to 4.
std::vector<Rgb> VideoTree::Colours(int frames) {
    std::vector<Rgb> colours;
    for (int i = 0; i < frames; ++i)
        colours.push_back(Rgb{static_cast<std::uint8_t>(20 + i * 20), static_cast<std::uint8_t>(220 - i * 15),
                              static_cast<std::uint8_t>(60 + (i % 3) * 60)});
    return colours;
}

VideoTree& VideoTree::Mp4(std::string_view relative, int frames) {
    ColourMovieSpec movie;
    movie.frames = Colours(frames);
    return Bytes(relative, WriteColourMp4(movie));
}

VideoTree& VideoTree::Bink(std::string_view relative, std::uint32_t frames, std::uint32_t prefix) {
    BinkSpec movie;
    movie.frames = frames;
    movie.prefix = prefix;
    return Bytes(relative, WriteBink(movie));
}

VideoTree& VideoTree::Still(std::string_view relative, Rgb colour) {
    WriteStill(root_ / std::string(relative), 8, 6, colour);
    return *this;
}

VideoTree& VideoTree::Bytes(std::string_view relative, const std::vector<std::uint8_t>& bytes) {
    WriteFixtureFile(root_ / std::string(relative), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return *this;
}

} // namespace Karnwick::Testing
