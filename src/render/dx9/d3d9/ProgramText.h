// The text of an assembled program read into its parts: the version, declarations, constant definitions
// and instructions, each operand as its register kind and number with swizzle, write mask and modifiers.
// The vertex and pixel interpreters (VertexProgram.h, PixelProgram.h) turn this into their compact forms
// once, when a shader is made; the text itself has passed the assembler's checks.
#pragma once

#include "render/dx9/d3d9/ShaderProgram.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

enum class Opcode : std::uint8_t {
    Nop, Mov, Add, Sub, Mul, Mad, Dp3, Dp4, Rsq, Rcp, Min, Max, Slt, Sge, Exp, Expp, Log, Logp, Lit, Dst,
    Frc, M4x4, M4x3, M3x3, M3x4, M3x2, Abs, Nrm, Pow, Crs, Sgn, Mova, Sincos, Lrp, Cnd, Cmp, Dp2add, Texld,
    Texldp, Texldb, Texldl, Texkill, Tex, Texcoord, Texbem, Texbeml, Texreg2ar, Texreg2gb, Texm3x2pad,
    Texm3x2tex, Texm3x3pad, Texm3x3tex, Texm3x3spec, Texm3x3vspec
};

enum class RegisterKind : std::uint8_t {
    Temp,         // r
    Input,        // v
    Constant,     // c
    Address,      // a0
    Texture,      // t
    Sampler,      // s
    IntConstant,  // i
    BoolConstant, // b
    Position,     // oPos
    ColourOut,    // oD
    TexcoordOut,  // oT
    Fog,          // oFog
    PointSize,    // oPts
    Output,       // o (vs_3_0)
    PixelColour,  // oC
    PixelDepth,   // oDepth
    Loop,         // aL
    Face          // vFace
};

struct Operand {
    RegisterKind kind = RegisterKind::Temp;
    std::uint16_t index = 0;
    bool relative = false; // c[a0.x + index]
    std::array<std::uint8_t, 4> swizzle{0, 1, 2, 3};
    std::uint8_t mask = 0xF;
    // Source modifiers: the ps.1.x range changes apply first, then the sign.
    bool negate = false;
    bool complement = false; // 1 - x
    bool bias = false;       // x - 0.5
    bool signedScale = false; // _bx2: 2x - 1
    bool doubled = false;    // _x2
    bool absolute = false;   // _abs
};

struct Instruction {
    Opcode op = Opcode::Nop;
    Operand destination;
    std::array<Operand, 4> sources{};
    std::uint8_t sourceCount = 0;
    bool saturate = false;
    std::int8_t shift = 0; // _x2 1, _x4 2, _d2 -1
    bool coissue = false;
};

struct Declaration {
    BYTE usage = 0;
    BYTE usageIndex = 0;
    Operand reg;
};

struct Definition {
    RegisterKind kind = RegisterKind::Constant;
    std::uint16_t index = 0;
    std::array<float, 4> values{};
};

struct ProgramText {
    ShaderStage stage = ShaderStage::Vertex;
    int major = 0;
    int minor = 0;
    std::vector<Instruction> instructions;
    std::vector<Declaration> declarations;
    std::vector<Definition> definitions;
};

// The parts of the text, or why it cannot be read.
std::variant<ProgramText, std::string> ReadProgramText(std::string_view text);

} // namespace Engine::Render::DX9::D3D9
