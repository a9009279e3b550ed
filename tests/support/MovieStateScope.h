// Movie tests' scope: the game, campaign, text language ordinal, subtitles setting and start-up map as
// a test sets them, and the movie records, screen texts and caption strings put back as they were found.
#pragma once

#include "core/config/Settings.h"
#include "movies/MovieCaptions.h"
#include "movies/MovieDecoder.h"
#include "movies/MoviePlayback.h"
#include "movies/MovieRequest.h"

#include <cstdint>

namespace Karnwick::Testing {

class MovieStateScope {
public:
    MovieStateScope(int game, std::uint32_t campaign = 0, int textLanguage = 0);
    ~MovieStateScope();
    MovieStateScope(const MovieStateScope&) = delete;
    MovieStateScope& operator=(const MovieStateScope&) = delete;

private:
    int game_;
    std::uint32_t campaign_;
    int textLanguage_;
    bool startMap_;
    Engine::Config::Settings settings_;
};

} // namespace Karnwick::Testing
