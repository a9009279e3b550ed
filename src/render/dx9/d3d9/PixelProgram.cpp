/*
 * Turns parsed ps.1.x text into a flat instruction list and executes that list in software over
 * short runs of pixels. DecodePixelProgram checks registers and opcodes once, so the machine can
 * index its register file with the decoded numbers without checking them again. Begin then loads
 * the constant registers for a draw, and Run loads the colours, walks the list and writes r0 out
 * as 0..255 values. Texture opcodes build coordinates and go through Sample or a run sampler into
 * their t register, while arithmetic opcodes share one write-back with scale, clamp and mask.
 * Begin must come before Run, and n must not exceed SpanPixels, because the registers and work
 * rows are that long.
 */
#include "render/dx9/d3d9/PixelProgram.h"

#include "render/dx9/d3d9/Formats.h"
#include "render/dx9/d3d9/Surface.h"
#include "render/dx9/d3d9/Texture.h"
#include "render/dx9/d3d9/TextureSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Render::DX9::D3D9 {
namespace {

constexpr float PixelRange = 8.0f; // the ps.1.x range the device reports (PixelShader1xMaxValue)

// Thrown by the register helpers and the opcode switch, and caught inside DecodePixelProgram,
// which returns the message as its string result.
struct PixelDecodeFault {
    std::string message;
};

// Maps a register kind and index onto the machine's single numbering, so t2 becomes 2 + 2 = 4 and
// c7 becomes 8 + 7 = 15. An index past the end of its bank has to throw, since it would otherwise
// land in the next bank: r2 would read as t0. Relative addressing of constants is refused as well,
// because the number is fixed at decode time.
int PixelRegisterOf(const Operand& reg) {
    switch (reg.kind) {
    case RegisterKind::Temp:
        if (reg.index < 2)
            return PixelRegisters::Temps + reg.index;
        break;
    case RegisterKind::Texture:
        if (reg.index < 4)
            return PixelRegisters::Textures + reg.index;
        break;
    case RegisterKind::Input:
        if (reg.index < 2)
            return PixelRegisters::Colours + reg.index;
        break;
    case RegisterKind::Constant:
        if (reg.index < 8 && !reg.relative)
            return PixelRegisters::Constants + reg.index;
        break;
    default:
        break;
    }
    throw PixelDecodeFault{"a register the pixel machine does not have"};
}

// Copies the operand's modifiers for Run to apply, and records in the program that v1 is read, so
// that whoever sets up the draw knows that specular colour is needed.
PixelSource PixelSourceOf(const Operand& reg, PixelProgram& program) {
    PixelSource source;
    source.reg = static_cast<std::uint8_t>(PixelRegisterOf(reg));
    source.swizzle = reg.swizzle;
    source.negate = reg.negate;
    source.complement = reg.complement;
    source.bias = reg.bias;
    source.signedScale = reg.signedScale;
    source.doubled = reg.doubled;
    if (reg.absolute)
        throw PixelDecodeFault{"_abs in a ps.1.x program"};
    if (source.reg == PixelRegisters::Colours + 1)
        program.readsSpecular = true;
    return source;
}

} // namespace

// Returns either a whole program or the reason it cannot run, never a partial list. The bit masks
// gathered on the way (sampledStages, coordinateSets) tell the pixel setup which stages and
// coordinates to provide.
std::variant<PixelProgram, std::string> DecodePixelProgram(const ProgramText& text) {
    if (text.stage != ShaderStage::Pixel)
        return std::string("not a pixel program");
    if (text.major != 1)
        return std::string("the pixel machine runs ps.1.x programs only");
    PixelProgram program;
    try {
        for (const Definition& d : text.definitions)
            if (d.kind == RegisterKind::Constant && d.index < 8) {
                // If a constant is defined twice the later definition wins. Its bit, such as 0x08
                // for c3, makes Begin prefer this value to the device's.
                program.defined[d.index] = d.values;
                program.definedMask = static_cast<std::uint8_t>(program.definedMask | 1u << d.index);
            }
        for (const Instruction& in : text.instructions) {
            PixelInstruction out;
            out.op = in.op;
            out.mask = in.destination.mask;
            out.shift = in.shift;
            out.saturate = in.saturate;
            switch (in.op) {
            case Opcode::Nop:
                continue;
            case Opcode::Tex:
            case Opcode::Texcoord:
            case Opcode::Texkill: {
                // These three name only their t register here, and its index doubles as the
                // texture stage and coordinate set in Run. An index of 4 or more would run past
                // the four stages.
                if (in.destination.kind != RegisterKind::Texture || in.destination.index >= 4)
                    throw PixelDecodeFault{"a texture instruction without a texture register"};
                out.destination = static_cast<std::uint8_t>(PixelRegisters::Textures + in.destination.index);
                program.coordinateSets = static_cast<std::uint8_t>(program.coordinateSets | 1u << in.destination.index);
                program.kills |= in.op == Opcode::Texkill;
                if (in.op == Opcode::Tex)
                    program.sampledStages = static_cast<std::uint8_t>(program.sampledStages | 1u << in.destination.index);
                program.code.push_back(out);
                continue;
            }
            case Opcode::Texbem:
            case Opcode::Texbeml:
            case Opcode::Texreg2ar:
            case Opcode::Texreg2gb:
            case Opcode::Texm3x2pad:
            case Opcode::Texm3x2tex: {
                if (in.destination.kind != RegisterKind::Texture || in.destination.index >= 4 || in.sourceCount != 1)
                    throw PixelDecodeFault{"a texture instruction without a texture register"};
                out.destination = static_cast<std::uint8_t>(PixelRegisters::Textures + in.destination.index);
                out.sourceCount = 1;
                out.sources[0] = PixelSourceOf(in.sources[0], program);
                const unsigned set = in.destination.index;
                // The texreg2 opcodes take u and v from the source register, so they need no
                // interpolated set; the others combine the source with their own set's
                // coordinates.
                if (in.op != Opcode::Texreg2ar && in.op != Opcode::Texreg2gb)
                    program.coordinateSets = static_cast<std::uint8_t>(program.coordinateSets | 1u << set);
                // The pad instruction only computes a value for the following texm3x2tex and reads
                // no texture, so its stage may stay empty.
                if (in.op != Opcode::Texm3x2pad)
                    program.sampledStages = static_cast<std::uint8_t>(program.sampledStages | 1u << set);
                program.code.push_back(out);
                continue;
            }
            case Opcode::Mov: case Opcode::Add: case Opcode::Sub: case Opcode::Mul: case Opcode::Mad:
            case Opcode::Lrp: case Opcode::Dp3: case Opcode::Cnd:
                break;
            default:
                throw PixelDecodeFault{"an instruction the pixel machine does not run"};
            }
            out.destination = static_cast<std::uint8_t>(PixelRegisterOf(in.destination));
            // Only r0-r1 and t0-t3, numbers 0 to 5, can be written. This keeps the constants that
            // Begin loaded intact over all the runs of a draw.
            if (out.destination >= PixelRegisters::Colours)
                throw PixelDecodeFault{"a destination the pixel machine does not have"};
            out.sourceCount = in.sourceCount;
            for (std::size_t k = 0; k < in.sourceCount && k < 3; ++k)
                out.sources[k] = PixelSourceOf(in.sources[k], program);
            program.code.push_back(out);
        }
    } catch (const PixelDecodeFault& fault) {
        return fault.message;
    }
    return program;
}

// Constants are clamped to the range as they are loaded, so a device value of 20 becomes 8. The
// device array is read only for registers the program does not define, and must have an entry for
// each of those. Whole rows are filled, so that later runs of any length up to SpanPixels can use
// them.
void PixelMachine::Begin(const PixelProgram& program, const std::array<float, 4>* constants) {
    for (int k = 0; k < 8; ++k) {
        const std::array<float, 4>& value = program.definedMask >> k & 1 ? program.defined[static_cast<std::size_t>(k)]
                                                                        : constants[k];
        Register& reg = regs_[static_cast<std::size_t>(PixelRegisters::Constants + k)];
        for (int c = 0; c < 4; ++c)
            std::fill(reg.c[c], reg.c[c] + SpanPixels, std::clamp(value[static_cast<std::size_t>(c)], -PixelRange, PixelRange));
    }
}

// Fills all four channels of out for n pixels from one of three sources: a depth comparison, a
// constant when no texture is there, or the stage's sampler. Only the depth branch looks at z.
void PixelMachine::Sample(const PixelStage& stage, const float* u, const float* v, const float* z, int n,
                          Register& out) {
    if (stage.depthTexture) {
        // A compare sample: 1 where the coordinate's depth is not behind the stored one.
        const IDirect3DSurface9* level = stage.depthTexture->Level(0);
        const D3DFORMAT format = level->Desc().Format;
        const int width = static_cast<int>(level->Desc().Width);
        const int height = static_cast<int>(level->Desc().Height);
        const bool wide = format != D3DFMT_D16;
        // Reads a depth value with the position clamped to the surface's edges, which is what
        // makes the out-of-range neighbours of the filter valid. In the 32-bit formats depth sits
        // in the upper 24 bits, so the shift drops the low byte. The memcpy avoids reading the
        // bytes through a differently typed pointer.
        auto stored = [&](int x, int y) {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
            const std::uint8_t* row = level->Memory().Row(static_cast<std::uint32_t>(y));
            if (wide) {
                std::uint32_t value;
                std::memcpy(&value, row + static_cast<std::size_t>(x) * 4, 4);
                return value >> 8;
            }
            std::uint16_t value;
            std::memcpy(&value, row + static_cast<std::size_t>(x) * 2, 2);
            return std::uint32_t{value};
        };
        for (int i = 0; i < n; ++i) {
            // The reference must be in the same integer units as the stored depth, since the two
            // are compared directly as integers.
            const std::uint32_t reference = DepthUnits(format, std::clamp(z[i], 0.0f, 1.0f));
            // Texel centres lie at half positions, so half a texel is taken off: with u = 0.5 and
            // a width of 4, x is 1.5, halfway between texels 1 and 2.
            const float x = u[i] * static_cast<float>(width) - 0.5f;
            const float y = v[i] * static_cast<float>(height) - 0.5f;
            float lit;
            // Infinity and NaN cannot be converted to int, so such a pixel counts as lit without
            // touching the surface.
            if (!std::isfinite(x) || !std::isfinite(y))
                lit = 1.0f;
            else if (stage.linear) {
                const float fx = std::floor(x), fy = std::floor(y);
                // The clamp keeps the conversion to int defined for huge coordinates; stored()
                // then brings the position to the edge.
                const int x0 = static_cast<int>(std::clamp(fx, -2.0f, 65536.0f));
                const int y0 = static_cast<int>(std::clamp(fy, -2.0f, 65536.0f));
                const float ax = x - fx, ay = y - fy;
                auto pass = [&](int sx, int sy) { return reference <= stored(sx, sy) ? 1.0f : 0.0f; };
                // Each texel is compared first and the 0 or 1 results are blended, because a blend
                // of the depths themselves would give a depth that belongs to neither surface. If
                // only the left two of four texels pass and ax is 0.25, the result is 0.75.
                lit = (pass(x0, y0) * (1 - ax) + pass(x0 + 1, y0) * ax) * (1 - ay) +
                      (pass(x0, y0 + 1) * (1 - ax) + pass(x0 + 1, y0 + 1) * ax) * ay;
            } else {
                // Adding the half back selects the texel that contains the coordinate: u = 0.6
                // over a width of 4 gives x = 1.9, then floor(2.4) = 2.
                const int sx = static_cast<int>(std::clamp(std::floor(x + 0.5f), -2.0f, 65536.0f));
                const int sy = static_cast<int>(std::clamp(std::floor(y + 0.5f), -2.0f, 65536.0f));
                lit = reference <= stored(sx, sy) ? 1.0f : 0.0f;
            }
            for (int c = 0; c < 4; ++c)
                out.c[c][i] = lit;
        }
        return;
    }
    if (!stage.sampler) {
        for (int c = 0; c < 4; ++c)
            std::fill(out.c[c], out.c[c] + n, c == 3 ? 1.0f : 0.0f);
        return;
    }
    stage.sampler->Sample(u, v, n, texels_);
    Unpack(n, out);
}

// Splits the packed texels in texels_ into channels in 0..1, with alpha in the top byte and then
// red, green and blue. 0x80FF0000 gives red 1 and alpha 128/255, about 0.5.
void PixelMachine::Unpack(int n, Register& out) const {
    for (int i = 0; i < n; ++i) {
        const std::uint32_t p = texels_[i];
        out.c[0][i] = static_cast<float>((p >> 16) & 0xFF) * (1.0f / 255.0f);
        out.c[1][i] = static_cast<float>((p >> 8) & 0xFF) * (1.0f / 255.0f);
        out.c[2][i] = static_cast<float>(p & 0xFF) * (1.0f / 255.0f);
        out.c[3][i] = static_cast<float>(p >> 24) * (1.0f / 255.0f);
    }
}

// Executes the list in order over n pixels at once, one instruction for the whole run before the
// next. The colour planes are copied into registers first and out is written last. Register
// contents other than those loaded here carry over from the previous run.
void PixelMachine::Run(const PixelProgram& program, const PixelInputs& inputs, const std::array<PixelStage, 4>& stages,
                       int n, Planes& out) {
    // Only the flag is reset. The bytes behind Killed() keep their old values until a texkill
    // writes them, so they mean something only when AnyKilled() is true.
    anyKilled_ = false;
    for (int k = 0; k < 2; ++k) {
        const Planes* colour = k == 0 ? inputs.diffuse : inputs.specular;
        Register& reg = regs_[static_cast<std::size_t>(PixelRegisters::Colours + k)];
        // A missing plane leaves v0 or v1 with its former contents, so specular has to be supplied
        // whenever the program's readsSpecular is set.
        if (!colour)
            continue;
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
                reg.c[c][i] = static_cast<float>((*colour)[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]) *
                              (1.0f / 255.0f);
    }
    // r0 starts as 0 (its alpha is read by cnd before any write only in faulty programs).
    auto coordinate = [&](int set, int c) { return inputs.coordinates[set][static_cast<std::size_t>(c)].data(); };
    // Gives an operand with its swizzle and modifiers applied. A plain operand is returned as the
    // live register without a copy; any other is built in the scratch row of its slot, so up to
    // three modified operands of one instruction do not overwrite each other.
    auto source = [&](const PixelSource& s, int slot) -> const Register& {
        const Register& reg = regs_[s.reg];
        const bool plain = !s.negate && !s.complement && !s.bias && !s.signedScale && !s.doubled &&
                           s.swizzle == std::array<std::uint8_t, 4>{0, 1, 2, 3};
        if (plain)
            return reg;
        Register& into = scratch_[static_cast<std::size_t>(slot)];
        for (int c = 0; c < 4; ++c) {
            const float* from = reg.c[s.swizzle[static_cast<std::size_t>(c)]];
            for (int i = 0; i < n; ++i) {
                float x = from[i];
                // The order of these steps matters, with negation last: 0.75 with bias and negate
                // becomes 0.25 and then -0.25, whereas negating first would give -1.25.
                if (s.complement)
                    x = 1.0f - x;
                if (s.bias)
                    x -= 0.5f;
                if (s.signedScale)
                    x = 2.0f * x - 1.0f;
                if (s.doubled)
                    x *= 2.0f;
                if (s.negate)
                    x = -x;
                into.c[c][i] = x;
            }
        }
        return into;
    };
    for (const PixelInstruction& in : program.code) {
        Register& d = regs_[in.destination];
        const int set = in.destination - PixelRegisters::Textures;
        switch (in.op) {
        case Opcode::Tex: {
            const PixelStage& stage = stages[static_cast<std::size_t>(set)];
            // Evenly stepped coordinates let the sampler walk the run by itself. Projection rules
            // this out because it needs a division at each pixel. If SampleRun returns false, the
            // ordinary path below samples the same pixels from their coordinates.
            if (inputs.runs && stage.sampler && !stage.projected) {
                const RunCoordinates& run = inputs.runs[set];
                if (run.stepped && stage.sampler->SampleRun(run.u, run.du, run.v, run.dv, n, texels_)) {
                    Unpack(n, d);
                    continue;
                }
            }
            const float* u = coordinate(set, 0);
            const float* v = coordinate(set, 1);
            const float* z = coordinate(set, 2);
            if (stage.projected) {
                const float* q = coordinate(set, 3);
                for (int i = 0; i < n; ++i) {
                    // A zero divisor yields coordinates of 0 instead of infinity. z is divided
                    // along with u and v because the depth comparison uses it.
                    const float r = q[i] != 0.0f ? 1.0f / q[i] : 0.0f;
                    u_[i] = u[i] * r;
                    v_[i] = v[i] * r;
                    z_[i] = z[i] * r;
                }
                u = u_, v = v_, z = z_;
            }
            Sample(stage, u, v, z, n, d);
            continue;
        }
        case Opcode::Texcoord:
            for (int c = 0; c < 4; ++c) {
                // Alpha is always 1 here. The min only keeps the row index at a component that
                // this opcode uses, since the value read for alpha is ignored.
                const float* from = coordinate(set, std::min(c, 2));
                for (int i = 0; i < n; ++i)
                    d.c[c][i] = c == 3 ? 1.0f : std::clamp(from[i], 0.0f, 1.0f);
            }
            continue;
        case Opcode::Texkill: {
            for (int i = 0; i < n; ++i) {
                // Any of the first three components below zero marks the pixel; exactly 0 does
                // not, and the fourth is not looked at. Marked pixels still run through the
                // remaining instructions.
                const bool kill = coordinate(set, 0)[i] < 0.0f || coordinate(set, 1)[i] < 0.0f || coordinate(set, 2)[i] < 0.0f;
                killed_[i] = kill ? 1 : 0;
                anyKilled_ |= kill;
            }
            continue;
        }
        // The first row of a 3x2 matrix product: the dot product is kept in pad_ and becomes u in
        // texm3x2tex. The pad therefore has to come earlier in the list, and a second pad before
        // the tex would replace its value.
        case Opcode::Texm3x2pad: {
            const Register& s = source(in.sources[0], 0);
            for (int i = 0; i < n; ++i)
                pad_[static_cast<std::size_t>(i)] =
                    coordinate(set, 0)[i] * s.c[0][i] + coordinate(set, 1)[i] * s.c[1][i] + coordinate(set, 2)[i] * s.c[2][i];
            continue;
        }
        case Opcode::Texm3x2tex: {
            const Register& s = source(in.sources[0], 0);
            for (int i = 0; i < n; ++i) {
                u_[i] = pad_[static_cast<std::size_t>(i)];
                v_[i] = coordinate(set, 0)[i] * s.c[0][i] + coordinate(set, 1)[i] * s.c[1][i] + coordinate(set, 2)[i] * s.c[2][i];
                z_[i] = 0.0f;
            }
            Sample(stages[static_cast<std::size_t>(set)], u_, v_, z_, n, d);
            continue;
        }
        case Opcode::Texreg2ar:
        case Opcode::Texreg2gb: {
            const Register& s = source(in.sources[0], 0);
            const bool ar = in.op == Opcode::Texreg2ar;
            // The coordinates are copied into the work rows before sampling, so the source
            // register may be the same as the destination.
            for (int i = 0; i < n; ++i) {
                u_[i] = ar ? s.c[3][i] : s.c[1][i];
                v_[i] = ar ? s.c[0][i] : s.c[2][i];
                z_[i] = 0.0f;
            }
            Sample(stages[static_cast<std::size_t>(set)], u_, v_, z_, n, d);
            continue;
        }
        case Opcode::Texbem:
        case Opcode::Texbeml: {
            const Register& s = source(in.sources[0], 0);
            const PixelStage& stage = stages[static_cast<std::size_t>(set)];
            // A signed texel of the source: its red and green in -1..1.
            for (int i = 0; i < n; ++i) {
                const float du = s.c[0][i] * 2.0f - 1.0f;
                const float dv = s.c[1][i] * 2.0f - 1.0f;
                // The bump values are used by columns: u takes entries 0 and 2, v takes 1 and 3. A
                // red of 0.75 gives du = 0.5, and with bump[0] = 0.1 that moves u by 0.05.
                u_[i] = coordinate(set, 0)[i] + stage.bump[0] * du + stage.bump[2] * dv;
                v_[i] = coordinate(set, 1)[i] + stage.bump[1] * du + stage.bump[3] * dv;
                z_[i] = 0.0f;
            }
            Sample(stage, u_, v_, z_, n, d);
            if (in.op == Opcode::Texbeml)
                for (int i = 0; i < n; ++i) {
                    // The source's blue acts as luminance on the sampled colour, and alpha is left
                    // alone. With blue 0.5, scale 1 and offset 0.25 the colour is multiplied by
                    // 0.75.
                    const float l = std::clamp(s.c[2][i] * stage.bumpScale + stage.bumpOffset, 0.0f, 1.0f);
                    for (int c = 0; c < 3; ++c)
                        d.c[c][i] *= l;
                }
            continue;
        }
        default:
            break;
        }
        const Register* s[3] = {};
        for (int k = 0; k < in.sourceCount; ++k)
            s[k] = &source(in.sources[static_cast<std::size_t>(k)], k);
        // Results are gathered here before any register is written, because an unmodified operand
        // refers to the register itself, which may also be the destination.
        float value[4][SpanPixels];
        switch (in.op) {
        case Opcode::Mov:
            for (int c = 0; c < 4; ++c)
                std::copy(s[0]->c[c], s[0]->c[c] + n, value[c]);
            break;
        case Opcode::Add:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i)
                    value[c][i] = s[0]->c[c][i] + s[1]->c[c][i];
            break;
        case Opcode::Sub:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i)
                    value[c][i] = s[0]->c[c][i] - s[1]->c[c][i];
            break;
        case Opcode::Mul:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i)
                    value[c][i] = s[0]->c[c][i] * s[1]->c[c][i];
            break;
        case Opcode::Mad:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i)
                    value[c][i] = s[0]->c[c][i] * s[1]->c[c][i] + s[2]->c[c][i];
            break;
        case Opcode::Lrp:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i)
                    value[c][i] = s[0]->c[c][i] * (s[1]->c[c][i] - s[2]->c[c][i]) + s[2]->c[c][i];
            break;
        case Opcode::Dp3:
            for (int i = 0; i < n; ++i)
                value[0][i] = s[0]->c[0][i] * s[1]->c[0][i] + s[0]->c[1][i] * s[1]->c[1][i] + s[0]->c[2][i] * s[1]->c[2][i];
            // The dot product uses three components but fills all four, so the write mask alone
            // decides where it goes.
            for (int c = 1; c < 4; ++c)
                std::copy(value[0], value[0] + n, value[c]);
            break;
        case Opcode::Cnd:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i)
                    value[c][i] = s[0]->c[c][i] > 0.5f ? s[1]->c[c][i] : s[2]->c[c][i];
            break;
        default:
            continue;
        }
        // The scale is applied before the clamp: 0.75 with a shift of 1 becomes 1.5, which
        // saturation then cuts to 1. Shifts other than 1, 2 and -1 leave the value as it is.
        const float scale = in.shift == 1 ? 2.0f : in.shift == 2 ? 4.0f : in.shift == -1 ? 0.5f : 1.0f;
        const float low = in.saturate ? 0.0f : -PixelRange;
        const float high = in.saturate ? 1.0f : PixelRange;
        for (int c = 0; c < 4; ++c)
            if (in.mask >> c & 1)
                for (int i = 0; i < n; ++i)
                    d.c[c][i] = std::clamp(value[c][i] * scale, low, high);
    }
    const Register& r0 = regs_[PixelRegisters::Temps];
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < n; ++i) {
            // The added half makes the truncating conversion round to nearest: 0.5 becomes 128.0
            // and is stored as 128, while 1.0 becomes 255.5 and is stored as 255.
            const float x = std::clamp(r0.c[c][i], 0.0f, 1.0f) * 255.0f + 0.5f;
            out[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(x);
        }
}

} // namespace Engine::Render::DX9::D3D9
