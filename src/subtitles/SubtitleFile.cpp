/*
 * Reads a JSON subtitle file into a Document of sound lines, movie lines and menu texts. ReadFile
 * loads the text, ParseDocument walks the root object, ParseLine handles one element of "lines"
 * and ParseCue one timed text. The first problem ends the whole parse with a message naming the
 * element, so a caller gets a complete document or none. Cues leave ParseLine sorted by start,
 * which FindCue needs for its search.
 */
#include "subtitles/SubtitleFile.h"

#include "core/Files.h"
#include "core/strings/HexDigits.h"
#include "core/strings/TextCase.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Engine::Subtitles {
namespace {

using nlohmann::json;

// Builds the place shown in error messages, such as lines[2].cues[0].
std::string ElementPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

// One or more hexadecimal digits after an optional "0x" (only when more follows) that fit in 32 bits.
std::optional<std::uint32_t> ParseSoundId(std::string_view text) {
    // "0x1100B0" and "1100B0" give the same ID. A bare "0x" keeps its prefix, so the digit parser
    // sees the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    return Text::ParseHexDigits(text, 0xFFFFFFFFu);
}

// The result points into the object and lasts only as long as it does. A member holding JSON null
// counts as present, so the type checks of the callers reject it.
const json* Member(const json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

std::optional<Document> ReadFile(const std::filesystem::path& path, std::string& error) {
    const std::optional<std::string> text = Files::ReadWholeFile(path);
    if (!text) {
        error = "cannot open the file";
        return std::nullopt;
    }
    return ParseDocument(*text, error);
}

std::optional<Document> ParseDocument(std::string_view text, std::string& error) {
    error.clear();
    json root;
    // The JSON library reports syntax errors by throwing; they become an error text here.
    try {
        root = json::parse(text);
    } catch (const json::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
    if (!root.is_object()) {
        error = "the file must contain one JSON object";
        return std::nullopt;
    }
    Document document;
    // Both "lines" and "menu" may be absent, so an empty object gives an empty document.
    if (const json* lines = Member(root, "lines")) {
        if (!lines->is_array()) {
            error = "lines must be an array";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < lines->size(); ++i)
            if (!ParseLine((*lines)[i], ElementPath("lines", i), document, error))
                return std::nullopt;
    }
    if (const json* menu = Member(root, "menu")) {
        if (!menu->is_object()) {
            error = "menu must be an object";
            return std::nullopt;
        }
        for (const auto& [key, value] : menu->items()) {
            if (!value.is_string()) {
                error = "menu." + key + " must be a string";
                return std::nullopt;
            }
            document.menu[key] = value.get_ref<const std::string&>();
        }
    }
    return document;
}

// Null means either an absent member or one of the wrong type, and only the error text tells them
// apart. Callers must therefore start with an empty error, which is why ParseLine and ParseCue
// clear it first.
const std::string* OptionalString(const json& object, const char* name, const std::string& path,
                                  std::string& error) {
    const json* member = Member(object, name);
    if (!member)
        return nullptr;
    if (member->is_string())
        return &member->get_ref<const std::string&>();
    error = path + "." + name + " must be a string";
    return nullptr;
}

bool ParseLine(const json& value, const std::string& path, Document& document, std::string& error) {
    error.clear();
    if (!value.is_object()) {
        error = path + " must be an object";
        return false;
    }
    const json* movie = Member(value, "movie");
    std::uint32_t soundId = 0;
    // A movie name takes precedence: when it is present, "sound" is not looked at.
    if (movie) {
        if (!movie->is_string() || movie->get_ref<const std::string&>().empty()) {
            error = path + ".movie must be a movie file name, e.g. \"cine_010\"";
            return false;
        }
    } else {
        const json* sound = Member(value, "sound");
        const std::optional<std::uint32_t> id =
            sound && sound->is_string() ? ParseSoundId(sound->get_ref<const std::string&>()) : std::nullopt;
        if (!id) {
            error = path + ".sound must be a hexadecimal sound ID string, e.g. \"1100B0\"";
            return false;
        }
        soundId = *id;
    }

    Line line;
    const std::string* type = OptionalString(value, "type", path, error);
    if (!type && !error.empty())
        return false;
    // Another type, or none, simply means no cutscene; it is not an error.
    line.cutscene = type && *type == "cutscene";
    const std::string* speakerMember = OptionalString(value, "speaker", path, error);
    if (!speakerMember && !error.empty())
        return false;
    const std::string speaker = speakerMember ? *speakerMember : std::string();

    // Without "cues" the line object is itself the single cue, and its own text, start and end are
    // read. An empty array is accepted and gives a line that never shows a cue.
    if (const json* cues = Member(value, "cues")) {
        if (!cues->is_array()) {
            error = path + ".cues must be an array";
            return false;
        }
        line.cues.reserve(cues->size());
        for (std::size_t j = 0; j < cues->size(); ++j) {
            Cue cue;
            if (!ParseCue((*cues)[j], ElementPath(path + ".cues", j), cue, error))
                return false;
            line.cues.push_back(std::move(cue));
        }
    } else {
        Cue cue;
        if (!ParseCue(value, path, cue, error))
            return false;
        line.cues.push_back(std::move(cue));
    }
    // The line's speaker is the default, also for a cue whose own speaker is an empty string.
    for (Cue& cue : line.cues)
        if (cue.speaker.empty())
            cue.speaker = speaker;
    // FindCue takes the last cue that has started. The stable sort keeps file order for equal
    // starts, so with starts 0, 2 and 2 the third cue is chosen at 2.5 seconds.
    std::stable_sort(line.cues.begin(), line.cues.end(),
                     [](const Cue& a, const Cue& b) { return a.start < b.start; });

    if (movie) {
        // A movie line is a cutscene whatever its type says. For both maps, a later line with the
        // same key replaces the earlier one, and their cues are not merged.
        line.cutscene = true;
        document.movieLines.insert_or_assign(MovieKey(movie->get_ref<const std::string&>()), std::move(line));
    } else {
        document.soundLines.insert_or_assign(soundId, std::move(line));
    }
    return true;
}

// Fills the cue as it goes, so after a failure it may be half set and must be dropped, as
// ParseLine does.
bool ParseCue(const json& value, const std::string& path, Cue& cue, std::string& error) {
    error.clear();
    if (!value.is_object()) {
        error = path + " must be an object";
        return false;
    }
    const json* text = Member(value, "text");
    if (!text || !text->is_string()) {
        error = path + ".text must be a string";
        return false;
    }
    cue.text = text->get_ref<const std::string&>();
    const std::string* speaker = OptionalString(value, "speaker", path, error);
    if (!speaker && !error.empty())
        return false;
    if (speaker)
        cue.speaker = *speaker;
    if (const json* start = Member(value, "start")) {
        if (!start->is_number() || start->get<double>() < 0.0) {
            error = path + ".start must be a number of seconds, at least 0";
            return false;
        }
        cue.start = start->get<float>();
    }
    if (const json* end = Member(value, "end")) {
        // Compared as floats, the form in which both are stored, so start must be read first. A
        // start of 100000 and an end of 100000.001 round to the same float and are refused.
        if (!end->is_number() || !(end->get<float>() > cue.start)) {
            error = path + ".end must be a number of seconds after start";
            return false;
        }
        cue.end = end->get<float>();
        // Without this flag FindCue lets the cue run until the next one starts.
        cue.hasEnd = true;
    }
    return true;
}

// Lookups in the movie lines must build their key with this function too. "Movies/Cine_010.avi:1"
// loses its directory, then the part from the colon, then the extension, leaving Cine_010 for the
// case folding.
std::string MovieKey(std::string_view name) {
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // Done after the directory is gone; otherwise the colon of a drive letter would cut the name
    // down to that letter.
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
        name = name.substr(0, colon);
    // Only the last extension goes, so "a.b.avi" gives "a.b". A leading dot does not start an
    // extension, and ".intro" stays whole.
    if (name != "." && name != "..")
        if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot != 0)
            name = name.substr(0, dot);
    std::string key(name);
    for (char& c : key)
        c = Text::FoldAsciiCase(c);
    return key;
}

} // namespace Engine::Subtitles
