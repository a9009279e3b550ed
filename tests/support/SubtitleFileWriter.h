// Subtitle files for the subtitle tests, the benchmark, the fuzz seeds and the demo: lines of sounds
// (by hexadecimal id) and movies with their cues, and translations of engine texts, written as the JSON
// text a language pack's "Subtitles/<game>.json" holds.
//
//   SubtitleFileWriter file;
//   file.Sound("1100B0", {{0, 2, "Hello"}, {3, std::nullopt, "Bye", "Ana"}}, /*cutscene=*/true);
//   file.Movie("cine_010", {{1, 3, "Intro"}}).Menu("Common.Auto", "Auto (fr)");
//   packs.Subtitles("Polski", /*game=*/0, file.Text());
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

struct SubtitleCueSpec {
    SubtitleCueSpec(double start, std::optional<double> end, std::string text, std::string speaker = {})
        : start(start), end(end), text(std::move(text)), speaker(std::move(speaker)) {}

    double start = 0.0;
    std::optional<double> end;
    std::string text;
    std::string speaker; // written only when not empty
};

class SubtitleFileWriter {
public:
    SubtitleFileWriter();
    ~SubtitleFileWriter();

    SubtitleFileWriter& Sound(std::string_view id, const std::vector<SubtitleCueSpec>& cues,
                              bool cutscene = false, std::string_view speaker = {});
    SubtitleFileWriter& Movie(std::string_view movie, const std::vector<SubtitleCueSpec>& cues);
    SubtitleFileWriter& Menu(std::string_view key, std::string_view text);
    // The file's text, indented when asked.
    std::string Text(bool indented = false) const;

private:
    struct Json;
    std::unique_ptr<Json> json_;
};

// The subtitle file name of a game index ("Subtitles/hlm.json", "Subtitles/vth.json", "Subtitles/cld.json").
std::string SubtitleFileOf(int game);

} // namespace Karnwick::Testing
