// The render flag word of version-4-and-later graphic objects, rewritten into the form the renderers read.
#pragma once

#include <cstdint>

namespace Engine::Resource {

std::uint32_t MapGraphicFlags(std::uint32_t flags);

} // namespace Engine::Resource
