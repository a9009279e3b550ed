/*
 * Lets FFmpeg read and seek a movie through callbacks, and recognises Bink files by extension.
 * Both callbacks receive the same MovieInput as their opaque pointer and share its file position.
 * Offsets exchanged with FFmpeg count from the movie's start; baseOffset is added only when the
 * file itself is moved.
 */
#include "movies/MovieDecoder.h"

#include "core/strings/TextCase.h"

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace Engine::Movies {

int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
    if (size <= 0)
        return AVERROR(EINVAL);
    auto& input = *static_cast<MovieInput*>(opaque);
    const std::size_t count = input.file.Read(buffer, static_cast<std::size_t>(size));
    if (count > 0)
        return static_cast<int>(count);
    // FFmpeg expects an error code rather than 0 at the end, so an empty read is told apart here.
    return input.file.HadReadError() ? AVERROR(EIO) : AVERROR_EOF;
}

std::int64_t SeekInput(void* opaque, std::int64_t offset, int whence) {
    auto& input = *static_cast<MovieInput*>(opaque);
    // FFmpeg may combine this flag with whence, which would defeat the comparisons below.
    whence &= ~AVSEEK_FORCE;
    const auto length = static_cast<std::int64_t>(input.length);
    const auto base = static_cast<std::int64_t>(input.baseOffset);
    if (whence == AVSEEK_SIZE)
        return length;
    std::int64_t origin = 0;
    if (whence == SEEK_END)
        origin = length;
    else if (whence == SEEK_CUR)
        origin = input.file.Position() - base;
    else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    // Checking before adding avoids overflow: with length 1000 and origin 900, offsets from -900
    // to 100 pass, the end itself included.
    if (origin < 0 || origin > length || offset < -origin || offset > length - origin)
        return AVERROR(EINVAL);
    return input.file.Seek(base + origin + offset) ? origin + offset : AVERROR(EIO);
}

bool IsBinkName(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return Text::EqualsIgnoringCase(extension, ".bik") || Text::EqualsIgnoringCase(extension, ".int");
}

} // namespace Engine::Movies
