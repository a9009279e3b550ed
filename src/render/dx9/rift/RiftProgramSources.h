// The texts of the rift-vortex programs: the noise library both pixel programs start with, and the
// tunnel and swirl programs with their quad and tube vertex programs.
#pragma once

#include <string_view>

namespace Engine::Render::DX9::RiftVortex {

std::string_view NoiseLibrarySource();
std::string_view TunnelVertexSource();
std::string_view TunnelPixelSource();
std::string_view QuadVertexSource();
std::string_view SwirlPixelSource();

} // namespace Engine::Render::DX9::RiftVortex
