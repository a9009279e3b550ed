/*
 * Keeps the subtitle state in function-local statics and fills it in two passes. The first parses
 * each pack's file only to learn whether it is usable and keeps a name and a path; the second
 * parses the chosen file again and keeps its document. Selection first drops what came from the
 * previous document, so a failure at a later step leaves no subtitles instead of stale ones. The
 * selected index is a position in the language list, so the list has to be filled before a
 * selection and the index means nothing once the list changes.
 */
#include "subtitles/Subtitles.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/strings/TextCase.h"
#include "core/strings/Utf8.h"
#include "text/PrintableName.h"
#include "text/TextLanguages.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace Engine::Subtitles {

std::vector<SubtitleLanguage>& SubtitleLanguages() {
    static std::vector<SubtitleLanguage> languages;
    return languages;
}

std::optional<Document>& LoadedDocument() {
    static std::optional<Document> document;
    return document;
}

std::optional<std::size_t>& SelectedSubtitleLanguage() {
    static std::optional<std::size_t> selected;
    return selected;
}

std::vector<std::uint32_t>& SubtitleCodePoints() {
    static std::vector<std::uint32_t> codes;
    return codes;
}

std::string_view SubtitleFileName(int game) {
    // The array position is the game index; the range test comes before the cast, so -1 or 3 gives
    // an empty view instead of a read past the array.
    static constexpr std::array<std::string_view, 3> names = {"Subtitles/hlm.json", "Subtitles/vth.json",
                                                              "Subtitles/cld.json"};
    return game >= 0 && game < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(game)]
                                                              : std::string_view();
}

void LoadCatalog() {
    std::vector<std::string> errors;
    // The list is replaced as a whole, so a repeated call adds no duplicates. Selection comes last
    // because it searches this list.
    SubtitleLanguages() = ReadLanguageFiles(std::string(SubtitleFileName(Core::App().gameIndex)), errors);
    // Pack names and member names come from the files: no control byte reaches the log.
    for (const std::string& error : errors)
        Log::WarnFormatted("subtitles: %s", Text::PrintableName(error).c_str());
    SelectForTextLanguage();
}

std::vector<SubtitleLanguage> ReadLanguageFiles(const std::filesystem::path& relative,
                                                std::vector<std::string>& errors) {
    std::string shownRelative = relative.string();
    // Only the error text uses forward slashes; the lookup below keeps the path as given.
    std::replace(shownRelative.begin(), shownRelative.end(), '\\', '/');
    std::vector<SubtitleLanguage> languages;
    for (const Text::LanguagePack& pack : Text::ListLanguagePacks()) {
        std::filesystem::path path = Text::ResolvePathIgnoringCase(pack.folder, relative.string());
        // The error_code overload does not throw; a failed query counts as no file. A pack without
        // subtitles is skipped silently, since only a file that fails to parse is an error.
        std::error_code kindError;
        if (path.empty() || !std::filesystem::is_regular_file(path, kindError))
            continue;
        std::string error;
        // The parsed document is a temporary and is dropped here, so memory holds one language's
        // subtitles and not those of every pack.
        if (ReadFile(path, error))
            languages.push_back({pack.name, std::move(path)});
        else
            errors.push_back(pack.name + "/" + shownRelative + ": " + error);
    }
    return languages;
}

std::optional<std::size_t> FindLanguage(std::string_view name) {
    if (name.empty())
        return std::nullopt;
    const std::vector<SubtitleLanguage>& languages = SubtitleLanguages();
    for (std::size_t i = 0; i < languages.size(); ++i)
        if (Text::EqualsIgnoringCase(languages[i].name, name))
            return i;
    return std::nullopt;
}

void SelectForTextLanguage() {
    // The active cues point into the document, so they are emptied before it is destroyed.
    ActiveCues().clear();
    LoadedDocument().reset();
    SelectedSubtitleLanguage().reset();
    SubtitleCodePoints().clear();

    const Text::TextLanguage* textLanguage = Text::CurrentTextLanguage();
    if (SubtitleLanguages().empty() || !textLanguage)
        return;
    std::optional<std::size_t> index = FindLanguage(textLanguage->displayName);
    if (!index)
        index = FindLanguage(textLanguage->name);
    if (!index) {
        Log::Write(Log::Info, "subtitles: none in the text language");
        return;
    }
    const SubtitleLanguage& language = SubtitleLanguages()[*index];
    std::string error;
    // The file may have changed or gone since the catalog was read, so this second read can fail
    // and is checked again.
    std::optional<Document> document = ReadFile(language.path, error);
    if (!document) {
        Log::WarnFormatted2("subtitles: %s: %s",
                            Text::PrintableName(language.path.filename().string()).c_str(),
                            Text::PrintableName(error).c_str());
        return;
    }
    LoadedDocument() = std::move(document);
    SelectedSubtitleLanguage() = index;
    // CollectCodePoints reads the installed document, not the local one, so it has to run after
    // the move above.
    SubtitleCodePoints() = CollectCodePoints();
    Log::InfoFormattedSize("subtitles: %s, %zu lines", Text::PrintableName(language.name).c_str(),
                           LoadedDocument()->soundLines.size());
}

void AppendCodePoints(std::string_view text, std::vector<std::uint32_t>& codes) {
    std::size_t position = 0;
    while (position < text.size()) {
        const char32_t code = Text::StepUtf8(text, position);
        // Code 0 ends the scan; text behind an embedded NUL adds nothing.
        if (code == 0)
            break;
        codes.push_back(static_cast<std::uint32_t>(code));
    }
}

void AppendCueCodePoints(const Line& line, std::vector<std::uint32_t>& codes) {
    for (const Cue& cue : line.cues) {
        AppendCodePoints(cue.speaker, codes);
        AppendCodePoints(cue.text, codes);
    }
}

std::vector<std::uint32_t> CollectCodePoints() {
    std::vector<std::uint32_t> codes;
    if (const std::optional<Document>& document = LoadedDocument()) {
        for (const auto& [id, line] : document->soundLines)
            AppendCueCodePoints(line, codes);
        for (const auto& [key, line] : document->movieLines)
            AppendCueCodePoints(line, codes);
    }
    // std::unique removes only neighbouring duplicates, so the sort must come first: 66, 65, 66
    // becomes 65, 66, 66 and then 65, 66.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

void ClearCatalog() {
    LoadedDocument().reset();
}

bool IsCatalogLoaded() {
    return LoadedDocument().has_value();
}

void ResetSelection() {
    ActiveCues().clear();
    LoadedDocument().reset();
    SelectedSubtitleLanguage().reset();
    SubtitleCodePoints().clear();
    SubtitleLanguages().clear();
}

} // namespace Engine::Subtitles
