// The post-effects' pixel programs: eleven pixel-profile slots (5, 26, 2, 15, 27, 23, 24, 25, 20, 40, 39)
// that the profile list normally fills; PcRenderContext::CreatePostFxPrograms fills an empty one with
// its own program (render/dx9/postfx/PostFxPrograms.cpp). And the ps_2_0 compile they and the smart blur
// share.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Render::DX9 {

inline constexpr std::array<std::uint32_t, 11> PostFxProgramSlots = {5,  26, 2,  15, 27, 23,
                                                                     24, 25, 20, 40, 39};

// Compiles ps_2_0 HLSL (optimisation level 3, no defines or include handler) and creates the program;
// null on any failure. A compile failure writes the compiler's message (empty without one) to
// compileError when given, and sets compileFailed.
IDirect3DPixelShader9* CompilePixelProgram(IDirect3DDevice9* device, std::string_view source,
                                           const char* name, const char* entry, bool* compileFailed,
                                           std::string* compileError = nullptr);

// The HLSL of a post-effect slot other than 5 (empty for other numbers).
std::string_view PostFxProgramSource(std::uint32_t slot);
// Tests: the slot's program text replaced (an empty text puts the built-in one back).
void ReplacePostFxProgramSourceForTesting(std::uint32_t slot, std::string_view text);

} // namespace Engine::Render::DX9
