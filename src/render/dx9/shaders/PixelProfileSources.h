// The texts of the pixel-shader profiles (ps.1.1, profile 13 and the floating-point shadow receivers
// ps_2_0) and of the water programs. Notation of the comments: Tn the colour stage n samples, tn
// coordinate set n read as a colour, C and S the diffuse and specular inputs, cN a pixel constant.
#pragma once

#include <string>

namespace Engine::Render::DX9 {

// Profiles 1-9, 11, 12, 14-27, 38-40; null for any other number.
const char* PixelProfileSource(unsigned profile);
// Profile 13 (the depth written into a floating-point shadow map).
const char* DepthProfileSource();
// Shadow receivers 28-37: ps.1.1 reading hardware depth-compare samples, or ps_2_0 comparing the depth
// of a floating-point map; empty for another number.
std::string ShadowProfileSource(unsigned profile, bool depthTextures);
// Water pixel profile 10 and the body of the water vertex program (without its version line).
const char* WaterPixelSource();
const char* WaterVertexBody();

} // namespace Engine::Render::DX9
