// Game data names come from a case-insensitive file system and may use backslashes.
#pragma once

#include <filesystem>
#include <string_view>

namespace Engine::Text {

// A name below a folder of game data, spelled as it exists there when it does (names match without
// regard to case); as given otherwise.
std::filesystem::path GameDataPath(const std::filesystem::path& folder, std::string_view name);

} // namespace Engine::Text
