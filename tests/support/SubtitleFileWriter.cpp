/*
 * Builds a subtitle file in memory as ordered JSON and returns it as text. Sound and Movie each
 * append an object to one shared list, so lines come out in call order, while Menu fills a
 * separate key-to-text object. Text assembles both into a fresh root and changes neither, so it
 * can be called between additions.
 */
#include "support/SubtitleFileWriter.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace Karnwick::Testing {
namespace {

nlohmann::ordered_json CuesOf(const std::vector<SubtitleCueSpec>& cues) {
    // Starting from an explicit array makes an empty cue list come out as [] instead of null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SubtitleCueSpec& spec : cues) {
        nlohmann::ordered_json cue = {{"start", spec.start}};
        if (spec.end)
            cue["end"] = *spec.end;
        if (!spec.speaker.empty())
            cue["speaker"] = spec.speaker;
        cue["text"] = spec.text;
        list.push_back(std::move(cue));
    }
    return list;
}

} // namespace

struct SubtitleFileWriter::Json {
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    nlohmann::ordered_json menu = nlohmann::ordered_json::object();
};

SubtitleFileWriter::SubtitleFileWriter() : json_(std::make_unique<Json>()) {}
// Defined here because unique_ptr needs the complete Json type to delete it, and the header only
// declares that type.
SubtitleFileWriter::~SubtitleFileWriter() = default;

SubtitleFileWriter& SubtitleFileWriter::Sound(std::string_view id, const std::vector<SubtitleCueSpec>& cues,
                                              bool cutscene, std::string_view speaker) {
    nlohmann::ordered_json line = {{"sound", std::string(id)}};
    if (cutscene)
        line["type"] = "cutscene";
    if (!speaker.empty())
        line["speaker"] = std::string(speaker);
    line["cues"] = CuesOf(cues);
    json_->lines.push_back(std::move(line));
    return *this;
}

SubtitleFileWriter& SubtitleFileWriter::Movie(std::string_view movie,
                                              const std::vector<SubtitleCueSpec>& cues) {
    json_->lines.push_back({{"movie", std::string(movie)}, {"cues", CuesOf(cues)}});
    return *this;
}

SubtitleFileWriter& SubtitleFileWriter::Menu(std::string_view key, std::string_view text) {
    // A repeated key replaces the earlier text.
    json_->menu[std::string(key)] = std::string(text);
    return *this;
}

std::string SubtitleFileWriter::Text(bool indented) const {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["lines"] = json_->lines;
    if (!json_->menu.empty())
        root["menu"] = json_->menu;
    return root.dump(indented ? 2 : -1);
}

std::string SubtitleFileOf(int game) {
    // The game must be 0, 1 or 2, as it indexes this array directly.
    static const char* const names[] = {"Subtitles/hlm.json", "Subtitles/vth.json", "Subtitles/cld.json"};
    return names[game];
}

} // namespace Karnwick::Testing
