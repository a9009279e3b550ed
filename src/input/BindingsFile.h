// "bindings.ini": the binding map of one profile, read and written through the INI document.
#pragma once

#include "input/Bindings.h"

#include <filesystem>
#include <optional>

namespace Engine::Input {

// The map a "bindings.ini" holds; none when the file cannot be read, lacks the section "bindings", has
// a section that is not "binding.<anything>", or holds an invalid binding.
std::optional<BindingMap> ParseBindings(const std::filesystem::path& path);
// Writes the current map (actions ascending, each list in order) through a replacing write, so a
// failure leaves the old file intact and no partial file behind. False on failure or an empty path.
bool WriteBindings(const std::filesystem::path& path);
// Replaces the map from the folder's "bindings.ini": the defaults when the file is missing (which is
// then written), unreadable or invalid (which is left alone).
void LoadBindings(const std::filesystem::path& profileFolder);
// Writes the folder's "bindings.ini"; logs and returns false on failure.
bool SaveBindings(const std::filesystem::path& profileFolder);

} // namespace Engine::Input
