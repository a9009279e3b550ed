// Vertex programs run in software. A program's text (vs_1_1, vs_2_0 and the register kinds of vs_3_0
// that need no flow control) is decoded once, when the shader is made, into a compact list of
// instructions over numbered rows; the machine then runs that list over blocks of up to VertexLanes
// vertices at a time, every register held as four rows of lanes, so that each instruction costs one
// dispatch per block and its arithmetic runs over whole rows.
#pragma once

#include "render/dx9/d3d9/ProgramText.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

inline constexpr int VertexLanes = 16;

// The rows of the machine's register file.
namespace VertexRows {
inline constexpr int Temps = 0;     // r0-r31
inline constexpr int Inputs = 32;   // v0-v15
inline constexpr int Position = 48; // oPos
inline constexpr int Colours = 49;  // oD0, oD1
inline constexpr int Texcoords = 51; // oT0-oT7
inline constexpr int Fog = 59;      // oFog (x)
inline constexpr int PointSize = 60; // oPts (x)
inline constexpr int Count = 61;
} // namespace VertexRows

// A source as the machine reads it.
struct VertexSource {
    enum Kind : std::uint8_t { Row, Constant, Relative, Immediate };
    Kind kind = Row;
    std::uint8_t modifier = 0; // bit 0 negate, bit 1 absolute value
    std::uint16_t index = 0;   // row, constant register, relative base or immediate number
    std::array<std::uint8_t, 4> swizzle{0, 1, 2, 3};
    std::uint8_t needed = 0; // the swizzle positions the instruction reads
    std::uint16_t uniform = 0; // Constant, Immediate: its broadcast register in the machine (VertexMachine::Bind)
};

struct VertexInstruction {
    Opcode op = Opcode::Nop;
    std::uint8_t destination = 0; // row; unused when toAddress
    std::uint8_t mask = 0xF;
    bool saturate = false;
    bool toAddress = false;     // writes a0 (mov in vs_1_1 floors, mova rounds)
    bool roundAddress = false;
    bool throughScratch = false; // the destination is also read with another swizzle
    std::uint8_t sourceCount = 0;
    std::array<VertexSource, 3> sources{};
};

// An input register and the declaration element that fills it.
struct VertexInput {
    std::uint8_t row = 0;
    BYTE usage = 0;
    BYTE usageIndex = 0;
};

struct VertexProgram {
    std::vector<VertexInstruction> code;
    std::vector<std::array<float, 4>> immediates; // constants the program defines
    std::vector<VertexInput> inputs;
    std::uint32_t writtenRows = 0; // bit (row - Position) for each output row the program writes
    std::uint16_t uniformCount = 0; // sources read from constants or immediates
    bool relative = false;
    bool definesConstants = false;
    // Registers the program defines, by constant number (relative reads see them).
    std::vector<std::pair<std::uint16_t, std::uint16_t>> definedConstants; // register, immediate
};

// The compact form of a vertex program's text, or why the device cannot run it.
std::variant<VertexProgram, std::string> DecodeVertexProgram(const ProgramText& text);

// Runs a program over blocks of vertices. Inputs go into rows Inputs.. before Run; outputs come out of
// the output rows. Kept by the device, so a draw allocates nothing.
class VertexMachine {
public:
    using Lanes = float[VertexLanes];
    struct Register {
        alignas(64) Lanes c[4];
    };
    // Takes a draw's constants (the 256 float registers of the device): every constant and immediate
    // source of the program is spread over the lanes once, with its sign and absolute value applied,
    // so that the blocks of the draw read it as they read a register.
    void Bind(const VertexProgram& program, const std::array<float, 4>* constants);
    // Runs the program bound last over one block.
    void Run(const VertexProgram& program);
    Register& Row(int row) { return rows_[row]; }
    const Register& Row(int row) const { return rows_[row]; }

private:
    void Resolve(const VertexSource& source, int slot, const float* (&out)[4]);
    std::array<Register, VertexRows::Count> rows_{};
    std::array<Register, 6> scratch_{}; // fetched sources, then their modified forms
    alignas(64) std::int32_t address_[VertexLanes]{};
    std::vector<Register> uniforms_;                 // by VertexSource::uniform; grows, never shrinks
    const std::array<float, 4>* relativeTable_ = nullptr; // what c[a0.x + n] reads
    std::vector<std::array<float, 4>> definedCopy_; // constants with the program's definitions, when relative
};

} // namespace Engine::Render::DX9::D3D9
