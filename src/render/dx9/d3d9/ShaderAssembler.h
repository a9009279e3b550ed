// The built-in stand-in of the platform's shader assembler. It reads vs_1_1, vs_2_0, vs_3_0, ps.1.1 and
// ps_2_0 text (either spelling of the version line): declarations, constant definitions, the
// instructions of each model with their modifiers, register kinds and numbers within the model's
// limits, write masks, swizzles and relative constant addressing. A program gives a blob that carries
// its text (ShaderProgram.h); a fault gives an error text naming the line and no blob.
#pragma once

#include "render/dx9/d3d9/Blob.h"
#include "render/dx9/d3d9/ShaderProgram.h"
#include "render/dx9/d3d9/Types.h"

#include <string>
#include <string_view>
#include <variant>

namespace Engine::Render::DX9::D3D9 {

struct AssemblyError {
    unsigned line = 0;
    std::string message; // "name(line): error: what"
};

// The program, or the first error; sourceName prefixes the error ("memory" when empty).
std::variant<ShaderProgram, AssemblyError> AssembleProgram(std::string_view text,
                                                           std::string_view sourceName);

} // namespace Engine::Render::DX9::D3D9

// The platform's entry point: S_OK with the program blob, or E_FAIL with an error blob. Defines and
// includes are not supported (they must be null); flags are ignored.
HRESULT D3DAssemble(const void* source, std::size_t length, LPCSTR sourceName,
                    const D3D_SHADER_MACRO* defines, ID3DInclude* include, UINT flags, ID3DBlob** code,
                    ID3DBlob** errors);
using pD3DAssemble = HRESULT (*)(const void*, std::size_t, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*,
                                 UINT, ID3DBlob**, ID3DBlob**);
