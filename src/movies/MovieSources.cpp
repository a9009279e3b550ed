/*
 * Works out where a requested movie may lie on disk. MovieSearchFolders lists the Video folders,
 * packs before the game's own, and MovieCandidates pairs each folder with the relative name and
 * its replacement file types. Both lists run in order of preference, so their order matters to a
 * caller that takes the first usable entry.
 */
#include "movies/MoviePlayback.h"

#include "audio/session/Session.h"
#include "core/Files.h"
#include "core/strings/TextCase.h"
#include "movies/MovieDecoder.h"
#include "text/TextLanguages.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace Engine::Movies {

namespace {

// Skips an empty base and a folder already listed, so a voice pack and a text language that share
// a folder give one entry.
void AddResolvedVideoFolder(std::vector<std::filesystem::path>& folders, const std::filesystem::path& base) {
    if (base.empty())
        return;
    const std::filesystem::path video = Text::ResolvePathIgnoringCase(base, "Video");
    if (!video.empty() && std::find(folders.begin(), folders.end(), video) == folders.end())
        folders.push_back(video);
}

} // namespace

std::vector<std::filesystem::path> MovieSearchFolders() {
    std::vector<std::filesystem::path> folders;
    // The selected voice pack's folder, then the text language's pack, then the game's.
    if (const std::optional<std::size_t> voice = Audio::Session::SelectedVoicePack()) {
        const std::vector<Audio::Session::VoicePack>& packs = Audio::Session::VoicePacks();
        if (*voice < packs.size())
            AddResolvedVideoFolder(folders, packs[*voice].packFolder);
    }
    const std::vector<Text::TextLanguage>& languages = Text::TextLanguages();
    const std::size_t current = Text::CurrentTextLanguageIndex();
    if (current < languages.size())
        AddResolvedVideoFolder(folders, languages[current].packFolder);
    // Added without a condition, so the result has at least one folder even when no pack applies.
    folders.push_back(Files::ResolvePath("Video"));
    return folders;
}

std::vector<MovieCandidate> MovieCandidates(const std::vector<std::filesystem::path>& folders,
                                            const std::filesystem::path& relative) {
    std::vector<std::string_view> alternatives;
    if (IsBinkName(relative)) {
        // The first component finds "artworks/a/b" by its top folder, while the parent finds
        // "x/cine/b" by the folder that directly holds the file.
        const std::string first = relative.begin()->string();
        const std::string parent = relative.parent_path().filename().string();
        if (relative.has_parent_path() &&
            (Text::EqualsIgnoringCase(first, "artworks") || Text::EqualsIgnoringCase(first, "weapons")))
            alternatives = {".png", ".jpg", ".jpeg"};
        else if (!relative.has_parent_path() || Text::EqualsIgnoringCase(parent, "cine") ||
                 Text::EqualsIgnoringCase(relative.extension().string(), ".int"))
            alternatives = {".mp4"};
    }
    std::vector<MovieCandidate> candidates;
    for (const std::filesystem::path& folder : folders) {
        // Replacements come before the original name within a folder, and folders stay outermost:
        // for folders A and B and the .mp4 replacement the order is A's .mp4, A's original, B's
        // .mp4, B's original.
        for (const std::string_view extension : alternatives)
            candidates.push_back({folder, std::filesystem::path(relative).replace_extension(extension)});
        candidates.push_back({folder, relative});
    }
    return candidates;
}

} // namespace Engine::Movies
