// How audio names become paths under the sound folder: the project's streamed-file lists say which names
// are localised (they live in the voice folder); names the project does not list are looked for.
#pragma once

#include "audio/assets/Files.h"
#include "audio/vusk/Project.h"

#include <string>
#include <string_view>
#include <vector>

namespace Engine::Audio::Assets {

struct FileLocations {
    std::string voiceFolder;                     // the selected voice pack's folder
    std::string rootFolder;                      // "sound"
    std::vector<std::string> alternativeFolders; // tried before the root folder
};

// The path of an audio name: the listed name under the root (or the first alternative that holds it),
// with the voice folder when it is localised; an unlisted name where the file set finds it, without and
// then with the voice folder; else the normalised name itself.
std::string ResolveAudioPath(const Files& files, std::string_view name, const Vusk::Project& project,
                             const FileLocations& locations);

} // namespace Engine::Audio::Assets
