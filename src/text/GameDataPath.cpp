/*
 * Resolves a game data name to the spelling found on disk, so that names written in another case
 * also work on case-sensitive file systems.
 */
#include "text/GameDataPath.h"

#include "core/Files.h"

#include <optional>
#include <string>
#include <utility>

namespace Engine::Text {

std::filesystem::path GameDataPath(const std::filesystem::path& folder, std::string_view name) {
    if (std::optional<std::filesystem::path> found = Files::FindCaseInsensitive(folder, name))
        return std::move(*found);
    // A missing name still gives a path, so the failure surfaces when the caller opens it.
    return folder / std::filesystem::path(std::string(name));
}

} // namespace Engine::Text
