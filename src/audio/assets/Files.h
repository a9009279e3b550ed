// The file set that every audio name is resolved through: a folder of loose files, looked in first, then
// an ordered list of audio archives. The audio session builds it and replaces it whole when the voice
// pack changes.
#pragma once

#include "audio/assets/Archive.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Engine::Audio::Assets {

struct Files {
    std::filesystem::path folder; // empty: no loose files
    std::vector<std::shared_ptr<const Archive>> archives;

    // The extent of a UTF-8 name: a loose file below the folder (found without regard to case; a name
    // that is not well-formed UTF-8, or that would leave the folder, finds none), else the first archive
    // that holds it. A loose file of 4 GiB or more counts as absent and hides the archives' entries.
    std::optional<Extent> Resolve(std::string_view name) const;
};

} // namespace Engine::Audio::Assets
