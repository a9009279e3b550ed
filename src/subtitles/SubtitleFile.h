// Subtitle files: the UTF-8 JSON text "Subtitles/hlm.json", "vth.json" or "cld.json" of a language pack.
// One object with an optional "lines" array (timed cues of a movie, keyed by its name, or of a sound,
// keyed by its hexadecimal id) and an optional "menu" object (translations of the engine texts). A file
// becomes a whole document or none with one error text: the JSON library's message for a syntax error,
// "cannot open the file", or a schema message that starts with the path of the offending value
// ("lines[3].cues[0].start must be ..."). Nothing here logs or keeps state.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Engine::Subtitles {

struct Cue {
    float start = 0.0f; // seconds from the start of the movie or sound
    float end = 0.0f;   // seconds, above start; only when hasEnd
    bool hasEnd = false;
    std::string speaker; // UTF-8; the line's speaker when the cue names none
    std::string text;    // UTF-8
};

struct Line {
    bool cutscene = false;
    std::vector<Cue> cues; // by start, file order among equal starts
};

struct Document {
    std::unordered_map<std::uint32_t, Line> soundLines;
    std::unordered_map<std::string, Line> movieLines; // by MovieKey
    std::map<std::string, std::string> menu;          // engine-text key -> translated text
};

// Reads and parses the whole file.
std::optional<Document> ReadFile(const std::filesystem::path& path, std::string& error);
std::optional<Document> ParseDocument(std::string_view text, std::string& error);
// One element of "lines" under its path ("lines[2]"), stored into the document (a line of a key
// already present replaces it).
bool ParseLine(const nlohmann::json& value, const std::string& path, Document& document, std::string& error);
// One cue object under its path.
bool ParseCue(const nlohmann::json& value, const std::string& path, Cue& cue, std::string& error);
// The member's string; null when it is absent (error untouched) or not a string (error set).
const std::string* OptionalString(const nlohmann::json& object, const char* name, const std::string& path,
                                  std::string& error);
// The movie's file name without folders, anything from a ":" on and its extension, ASCII lower-cased:
// "Video/CINE_010.bik", "cine_010" and "CINE_010.BIK" all give "cine_010".
std::string MovieKey(std::string_view name);

} // namespace Engine::Subtitles
