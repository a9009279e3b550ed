// Which of the three games lies in a folder, from the main archive's name and BIG version.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vur::Archive {

inline constexpr int Hollowmere = 0;
inline constexpr int Vorthane = 1;
inline constexpr int Caldreth = 2;

// "vur3.bf" (a regular file) means Caldreth; otherwise the BIG version of "tovrin.bf" tells Hollowmere
// (37) from Vorthane (38). Names are found without regard to case. Throws std::runtime_error with a
// "Cannot detect the game: ..." message when the folder holds no usable main archive, or the file
// system's own error when the status of "vur3.bf" cannot be queried.
int DetectGame(const std::filesystem::path& folder);

// The game of an archive that was read: 37 is Hollowmere; 38 is Caldreth when the file is named
// "vur3.bf" (any case), otherwise Vorthane. Throws std::runtime_error for any other version.
int GameForArchiveVersion(const std::filesystem::path& archive, std::uint32_t version);

} // namespace vur::Archive
