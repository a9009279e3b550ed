// Subtitle files: a text is a whole document or none with exactly one non-empty error text; every
// line's cues are sorted by start and every end lies after its start; movie keys are bare lower-case
// names.
#include "Check.h"
#include "Reader.h"
#include "subtitles/SubtitleFile.h"

#include <algorithm>
#include <string>
#include <string_view>

using Karnwick::Fuzz::Check;
namespace subtitles = Engine::Subtitles;

namespace {

bool IsBareMovieKey(std::string_view key) {
    return std::none_of(key.begin(), key.end(),
                        [](char c) { return c == '/' || c == '\\' || c == ':' || (c >= 'A' && c <= 'Z'); });
}

void CheckSubtitleLine(const subtitles::Line& line) {
    Check(std::is_sorted(line.cues.begin(), line.cues.end(),
                         [](const subtitles::Cue& a, const subtitles::Cue& b) { return a.start < b.start; }),
          "cues are sorted by start");
    for (const subtitles::Cue& cue : line.cues) {
        Check(cue.start >= 0.0f, "a start is at least 0");
        Check(!cue.hasEnd || cue.end > cue.start, "an end lies after its start");
    }
}

} // namespace

KARNWICK_FUZZ_READER(subtitle_file) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    Check(IsBareMovieKey(subtitles::MovieKey(text)), "a movie key is a bare lower-case name");
    std::string error = "before";
    const std::optional<subtitles::Document> document = subtitles::ParseDocument(text, error);
    if (!document) {
        Check(!error.empty() && error != "before", "a failure gives one error text");
        return 0;
    }
    Check(error.empty(), "a document comes without an error");
    for (const auto& [id, line] : document->soundLines)
        CheckSubtitleLine(line);
    for (const auto& [key, line] : document->movieLines) {
        Check(IsBareMovieKey(key), "a movie line's key is a bare lower-case name");
        CheckSubtitleLine(line);
    }
    return 0;
}
