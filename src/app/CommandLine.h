// The command line: "--map NAME" or "--map=NAME" starts at a named Special Load Map.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Engine::Core {

using SpecialLoadMapList = std::vector<std::pair<std::uint32_t, std::string>>;

// False ends start-up. Uses the current game's Special Load Maps.
bool ParseCommandLine(int argc, char** argv);
// The same against a given list of maps.
bool ParseCommandLine(int argc, char** argv, const SpecialLoadMapList& maps);

} // namespace Engine::Core
