// The texture registry: texture slots and palettes.
#pragma once

namespace Engine::Resource::Textures {

// Program teardown: frees every slot's palette, empties the tables and resets the counters.
void ReleaseRegistry();

} // namespace Engine::Resource::Textures
