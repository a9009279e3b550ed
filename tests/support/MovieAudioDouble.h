// A movie audio service double: while it lives the movie decoder posts to it instead of the movie audio
// service; every post is recorded in order and answered with the configured results.
#pragma once

#include "movies/MovieDecoder.h"

#include <string>
#include <vector>

namespace Karnwick::Testing {

struct MovieAudioDouble {
    MovieAudioDouble();
    ~MovieAudioDouble();
    MovieAudioDouble(const MovieAudioDouble&) = delete;
    MovieAudioDouble& operator=(const MovieAudioDouble&) = delete;

    // "open", "start", "pause", "resume", "seek <seconds>", "close".
    std::vector<std::string> posts;
    std::vector<Engine::Audio::Media::OpenRequest> opens;
    bool openSucceeds = true;
    std::string openError = "no such track";
    bool seekSucceeds = true;
    Engine::Audio::Media::Status status;

    // The posts other than status queries, from a given index.
    std::vector<std::string> PostsFrom(std::size_t index) const {
        return {posts.begin() + static_cast<std::ptrdiff_t>(index), posts.end()};
    }

private:
    Engine::Movies::MovieAudioPort saved_;
};

} // namespace Karnwick::Testing
