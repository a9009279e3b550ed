// Input bindings kept per profile in "bindings.ini".
#pragma once

#include <filesystem>

namespace Engine::Input {

// Replaces the binding map from the folder's "bindings.ini", writing the defaults when it is missing.
void LoadBindings(const std::filesystem::path& profileFolder);

} // namespace Engine::Input
