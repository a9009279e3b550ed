// The demo game folder: a "tovrin.bf" main archive of the second game written with the fixture writers,
// so that start-up detects Vorthane, mounts the archive with its resource-size table, world list and
// level list, and finds a pack for the start world and for every level. Used by the karnwick_demo_data
// tool (scripts/demo) and by the test that runs the real program.
//
//   WriteDemoFolder(folder);   // folder/"tovrin.bf"
#pragma once

#include "support/PackWriter.h"

#include <array>
#include <cstdint>
#include <filesystem>

namespace Karnwick::Testing {

inline constexpr int DemoGame = 1;
// The demo's worlds, in level-list order; the first is the archive's start world.
inline constexpr std::array<std::uint32_t, 2> DemoWorldKeys{0x0A000001u, 0x0A000002u};
inline constexpr std::uint32_t DemoStartWorldKey = DemoWorldKeys[0];
// Textures each world lists (its pack holds one record per key).
inline constexpr std::size_t DemoTexturesPerWorld = 2;

// The demo's main archive, for tests that change or damage it before writing.
MainArchiveWriter DemoMainArchive();
// Writes the demo's main archive into the folder (created when missing); returns the archive's path.
std::filesystem::path WriteDemoFolder(const std::filesystem::path& folder);

} // namespace Karnwick::Testing
