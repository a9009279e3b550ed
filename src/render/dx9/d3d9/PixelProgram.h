// Pixel programs of ps.1.x run in software. The text is decoded once, when the shader is made, into a
// compact list over numbered registers (r0-r1, t0-t3, v0-v1, c0-c7); the machine runs the list over a
// run of pixels at a time, each register four rows of lanes. Texture instructions sample through the
// device's sampler (TextureSampler.h) or, for depth textures, compare the coordinate's depth with the
// stored one (1 where it is not farther, 0 behind, filtered over four texels with a linear filter).
// Arithmetic keeps the ps.1.x range of [-8, 8]; the result r0 is saturated into the target's 0..255.
// Programs of model 2 and above (compiled from HLSL on the platform) are not run.
#pragma once

#include "render/dx9/d3d9/ProgramText.h"
#include "render/dx9/d3d9/PixelSpans.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct IDirect3DBaseTexture9;

namespace Engine::Render::DX9::D3D9 {

namespace PixelRegisters {
inline constexpr int Temps = 0;     // r0, r1
inline constexpr int Textures = 2;  // t0-t3
inline constexpr int Colours = 6;   // v0, v1
inline constexpr int Constants = 8; // c0-c7
inline constexpr int Count = 16;
} // namespace PixelRegisters

struct PixelSource {
    std::uint8_t reg = 0;
    std::array<std::uint8_t, 4> swizzle{0, 1, 2, 3};
    bool negate = false;
    bool complement = false;
    bool bias = false;
    bool signedScale = false;
    bool doubled = false;
};

struct PixelInstruction {
    Opcode op = Opcode::Nop;
    std::uint8_t destination = 0;
    std::uint8_t mask = 0xF;
    std::int8_t shift = 0;
    bool saturate = false;
    std::uint8_t sourceCount = 0;
    std::array<PixelSource, 3> sources{};
};

struct PixelProgram {
    std::vector<PixelInstruction> code;
    std::array<std::array<float, 4>, 8> defined{}; // constants the program defines
    std::uint8_t definedMask = 0;
    std::uint8_t sampledStages = 0;   // stages whose texture the program reads
    std::uint8_t coordinateSets = 0;  // sets whose interpolated coordinates it reads
    bool readsSpecular = false;
    bool kills = false; // texkill
};

std::variant<PixelProgram, std::string> DecodePixelProgram(const ProgramText& text);

// A set's coordinates along a run without perspective: u and v at the run's first pixel and their
// steps from pixel to pixel.
struct RunCoordinates {
    bool stepped = false;
    double u = 0, du = 0, v = 0, dv = 0;
};

// What the machine reads of a run besides its registers.
struct PixelInputs {
    const Planes* diffuse = nullptr;
    const Planes* specular = nullptr;
    // coordinates[set][component][pixel], perspective-corrected, for the sets the program reads.
    const std::array<std::array<float, SpanPixels>, 4>* coordinates = nullptr;
    // Per set, when its coordinates step evenly: tex then samples the run as the fixed-function stages
    // do (TextureSampler::SampleRun). Null: none does.
    const RunCoordinates* runs = nullptr;
};

class TextureSampler;

// A stage's texture as the program samples it.
struct PixelStage {
    TextureSampler* sampler = nullptr; // null: no texture, reads (0, 0, 0, 1)
    const IDirect3DBaseTexture9* depthTexture = nullptr; // compare samples
    bool linear = false;
    bool projected = false;
    std::array<float, 4> bump{}; // BUMPENVMAT00, 01, 10, 11
    float bumpScale = 0.0f, bumpOffset = 0.0f;
};

class PixelMachine {
public:
    // Once a draw: the constants (program definitions first) broadcast into their rows.
    void Begin(const PixelProgram& program, const std::array<float, 4>* constants);
    // Runs the program over n pixels; the result as 8-bit planes.
    void Run(const PixelProgram& program, const PixelInputs& inputs, const std::array<PixelStage, 4>& stages, int n,
             Planes& out);
    // Pixels the program killed (texkill) in the last run.
    const std::uint8_t* Killed() const { return killed_; }
    bool AnyKilled() const { return anyKilled_; }

private:
    using Row = float[SpanPixels];
    struct Register {
        alignas(64) Row c[4];
    };
    void Sample(const PixelStage& stage, const float* u, const float* v, const float* z, int n, Register& out);
    void Unpack(int n, Register& out) const;
    std::array<Register, PixelRegisters::Count> regs_{};
    std::array<Register, 3> scratch_{};
    std::array<float, 2 * SpanPixels> pad_{}; // texm3x2pad's u
    std::uint32_t texels_[SpanPixels]{};
    alignas(64) float u_[SpanPixels]{};
    alignas(64) float v_[SpanPixels]{};
    alignas(64) float z_[SpanPixels]{};
    std::uint8_t killed_[SpanPixels]{};
    bool anyKilled_ = false;
};

} // namespace Engine::Render::DX9::D3D9
