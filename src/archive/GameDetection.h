// Which of the three games lies in a folder, from the main archive's name and BIG version.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vur::Archive {

// 0 Hollowmere, 1 Vorthane, 2 Caldreth; throws std::runtime_error when the folder holds no usable
// main archive.
int DetectGame(const std::filesystem::path& folder);
// Throws for a version other than 37 or 38.
int GameForArchiveVersion(const std::filesystem::path& archive, std::uint32_t version);

} // namespace vur::Archive
