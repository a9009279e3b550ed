#include "resources/textures/TextureRegistry.h"

namespace Engine::Resource::Textures {

// Interim form until the texture registry lands: nothing is registered.
void ReleaseRegistry() {}

} // namespace Engine::Resource::Textures
