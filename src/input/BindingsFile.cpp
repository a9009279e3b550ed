#include "input/BindingsFile.h"

namespace Engine::Input {

// The binding map and its file reader belong to the input module; until it is in place loading a
// profile's bindings keeps the current map.
void LoadBindings(const std::filesystem::path&) {}

} // namespace Engine::Input
