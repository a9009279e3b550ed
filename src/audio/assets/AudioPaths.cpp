/*
 * Turns an audio name into a path in one of two ways, depending on whether the project's lists
 * hold it. A listed name takes its prefix from the list entry and falls back to the root folder;
 * an unlisted one is probed under each prefix and falls back to its normalised key. In both, the
 * first path that the file set resolves wins.
 */
#include "audio/assets/AudioPaths.h"

#include "audio/assets/Names.h"

namespace Engine::Audio::Assets {
namespace {

const Vusk::StreamedFile* FindListed(const Vusk::Project& project, const std::string& key) {
    for (const std::vector<Vusk::StreamedFile>& list : project.streamedFiles)
        for (const Vusk::StreamedFile& file : list)
            if (MatchesNormalized(file.name, key))
                return &file;
    return nullptr;
}

} // namespace

std::string ResolveAudioPath(const Files& files, std::string_view name, const Vusk::Project& project,
                             const FileLocations& locations) {
    const std::string key = NormalizeName(name);
    if (const Vusk::StreamedFile* listed = FindListed(project, key)) {
        const std::string_view prefix = listed->localised ? std::string_view(locations.voiceFolder) : "";
        for (const std::string& alternative : locations.alternativeFolders) {
            std::string path = ComposeAudioPath(alternative, prefix, name);
            if (files.Resolve(path))
                return path;
        }
        // Returned without a lookup, so the file set may not hold this path.
        return ComposeAudioPath(locations.rootFolder, prefix, name);
    }
    std::vector<std::string_view> prefixes{""};
    if (!locations.voiceFolder.empty())
        prefixes.push_back(locations.voiceFolder);
    // With alternatives A and B and voice folder V, the order is A, B, A with V, B with V, and
    // only then the root folder.
    for (const std::string_view prefix : prefixes)
        for (const std::string& alternative : locations.alternativeFolders) {
            std::string path = ComposeAudioPath(alternative, prefix, name);
            if (files.Resolve(path))
                return path;
        }
    for (const std::string_view prefix : prefixes) {
        std::string path = ComposeAudioPath(locations.rootFolder, prefix, name);
        if (files.Resolve(path))
            return path;
    }
    return key;
}

} // namespace Engine::Audio::Assets
