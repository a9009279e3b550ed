/*
 * Decodes vertex program text into instructions over numbered rows and runs them on the CPU, a
 * block of lanes at a time. DecodeVertexProgram maps registers to rows, splits matrix instructions
 * into dot products and gives each constant or immediate source its own uniform slot.
 * VertexMachine::Bind must follow for each set of constants, since it fills those slots and picks
 * the table for relative reads. The caller then puts inputs into the rows, calls Run with the same
 * program for each block, and reads the output rows. Run clears neither rows nor the address
 * register, so unwritten ones keep values from earlier blocks.
 */
#include "render/dx9/d3d9/VertexProgram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::Render::DX9::D3D9 {
namespace {

// Thrown by the decoding helpers and caught in DecodeVertexProgram, which returns the message as
// its result; it never leaves this unit.
struct VertexDecodeFault {
    std::string message;
};

// The row of a destination or source register; -1 for a kind that has no row.
int RowOf(const Operand& reg, const std::array<int, 12>& outputRows) {
    switch (reg.kind) {
    case RegisterKind::Temp:
        // The bound matters because the rows are contiguous: r32 would otherwise land on the row
        // of v0. Callers turn -1 into a decode fault.
        return reg.index < 32 ? VertexRows::Temps + reg.index : -1;
    case RegisterKind::Input:
        return reg.index < 16 ? VertexRows::Inputs + reg.index : -1;
    case RegisterKind::Position:
        return VertexRows::Position;
    case RegisterKind::ColourOut:
        return reg.index < 2 ? VertexRows::Colours + reg.index : -1;
    case RegisterKind::TexcoordOut:
        return reg.index < 8 ? VertexRows::Texcoords + reg.index : -1;
    case RegisterKind::Fog:
        return VertexRows::Fog;
    case RegisterKind::PointSize:
        return VertexRows::PointSize;
    case RegisterKind::Output:
        // The o registers have no fixed row; their meaning comes from the declarations gathered by
        // OutputRows.
        return reg.index < 12 ? outputRows[reg.index] : -1;
    default:
        return -1;
    }
}

// These operations read one component, taken from swizzle position 3. A replicated swizzle such as
// .xxxx puts the chosen component there as in every other position.
bool ScalarSource(Opcode op) {
    switch (op) {
    case Opcode::Rcp:
    case Opcode::Rsq:
    case Opcode::Exp:
    case Opcode::Expp:
    case Opcode::Log:
    case Opcode::Logp:
    case Opcode::Pow:
    case Opcode::Sincos:
        return true;
    default:
        return false;
    }
}

// The swizzle positions an instruction reads of source k.
std::uint8_t NeededPositions(Opcode op, std::uint8_t mask, int k) {
    // Positions count after the swizzle: bit 0 stands for whatever component the swizzle puts
    // first. Bind and Resolve use the mask to leave out work, so an operation in Run that reads a
    // position must have its bit set here.
    switch (op) {
    case Opcode::Dp3:
    case Opcode::Nrm:
        return 0x7;
    case Opcode::Dp4:
        return 0xF;
    case Opcode::Crs:
        return 0x7;
    case Opcode::Lit:
        return 0xB; // x, y, w
    case Opcode::Dst:
        return k == 0 ? 0x6 : 0xA; // src0 y, z; src1 y, w
    case Opcode::Mova:
    case Opcode::Mov:
    default:
        // Componentwise operations read just the positions they write, so the write mask serves as
        // the read mask.
        return ScalarSource(op) ? 0x8 : mask;
    }
}

// Turns a parsed operand into the form Resolve reads, throwing for what the machine cannot supply.
// It also marks the program as relative when a constant is addressed through a0.
VertexSource SourceOf(const Operand& reg, const std::array<int, 12>& outputRows, VertexProgram& program,
                      const std::vector<Definition>& definitions) {
    VertexSource source;
    source.swizzle = reg.swizzle;
    source.modifier = static_cast<std::uint8_t>((reg.negate ? 1 : 0) | (reg.absolute ? 2 : 0));
    if (reg.complement || reg.bias || reg.signedScale || reg.doubled)
        throw VertexDecodeFault{"a pixel-program source modifier in a vertex program"};
    if (reg.kind == RegisterKind::Constant) {
        if (reg.relative) {
            // The base register is not checked here, because the final register is known only per
            // lane at run time; Resolve does the range check.
            source.kind = VertexSource::Relative;
            source.index = reg.index;
            program.relative = true;
            return source;
        }
        // A constant defined in the program hides the application's register of the same number,
        // so definitions are searched first. The position found also indexes program.immediates,
        // which is filled in the same order.
        for (std::size_t d = 0; d < definitions.size(); ++d)
            if (definitions[d].kind == RegisterKind::Constant && definitions[d].index == reg.index) {
                source.kind = VertexSource::Immediate;
                source.index = static_cast<std::uint16_t>(d);
                return source;
            }
        // Checked after any matrix offset has been added, so a matrix that starts at c254 fails on
        // its third row.
        if (reg.index >= 256)
            throw VertexDecodeFault{"a constant beyond c255"};
        source.kind = VertexSource::Constant;
        source.index = reg.index;
        return source;
    }
    // Integer and boolean registers are usable only when the program defines them; Bind receives
    // float constants alone.
    if (reg.kind == RegisterKind::IntConstant || reg.kind == RegisterKind::BoolConstant) {
        for (std::size_t d = 0; d < definitions.size(); ++d)
            if (definitions[d].kind == reg.kind && definitions[d].index == reg.index) {
                source.kind = VertexSource::Immediate;
                source.index = static_cast<std::uint16_t>(d);
                return source;
            }
        throw VertexDecodeFault{"integer or boolean constants set by the application are not read"};
    }
    if (reg.kind == RegisterKind::Address)
        throw VertexDecodeFault{"the address register read as a source"};
    const int row = RowOf(reg, outputRows);
    if (row < 0)
        throw VertexDecodeFault{"a register the vertex machine does not have"};
    source.kind = VertexSource::Row;
    source.index = static_cast<std::uint16_t>(row);
    return source;
}

// Output rows of vs_3_0's o registers by their declarations.
std::array<int, 12> OutputRows(const ProgramText& text) {
    std::array<int, 12> rows;
    // Registers that stay at -1, being undeclared or declared with a usage that has no row, cause
    // a fault only if an instruction uses them.
    rows.fill(-1);
    for (const Declaration& d : text.declarations) {
        if (d.reg.kind != RegisterKind::Output || d.reg.index >= 12)
            continue;
        int row = -1;
        if (d.usage == D3DDECLUSAGE_POSITION && d.usageIndex == 0)
            row = VertexRows::Position;
        else if (d.usage == D3DDECLUSAGE_COLOR && d.usageIndex < 2)
            row = VertexRows::Colours + d.usageIndex;
        else if (d.usage == D3DDECLUSAGE_TEXCOORD && d.usageIndex < 8)
            row = VertexRows::Texcoords + d.usageIndex;
        else if (d.usage == D3DDECLUSAGE_FOG)
            row = VertexRows::Fog;
        else if (d.usage == D3DDECLUSAGE_PSIZE)
            row = VertexRows::PointSize;
        rows[d.reg.index] = row;
    }
    return rows;
}

// Emits one machine instruction. The operation and source count come as arguments because
// AppendMatrix passes a dot product in place of the matrix operation; constantOffset moves source
// 1 to the matrix row wanted.
void Append(VertexProgram& program, const Instruction& in, const std::array<int, 12>& outputRows,
            const std::vector<Definition>& definitions, int sourceCount, Opcode op, int constantOffset) {
    VertexInstruction out;
    out.op = op;
    out.saturate = in.saturate;
    out.mask = in.destination.mask;
    if (in.destination.kind == RegisterKind::Address) {
        if (op != Opcode::Mov && op != Opcode::Mova)
            throw VertexDecodeFault{"only mov and mova write the address register"};
        out.toAddress = true;
        // Both moves become Mova from here on; this flag alone keeps the difference between
        // rounding and flooring.
        out.roundAddress = op == Opcode::Mova;
        out.op = Opcode::Mova;
        // The machine holds one address value a lane, so only the first position is read. The mask
        // must be set before NeededPositions uses it below.
        out.mask = 1;
    } else {
        const int row = RowOf(in.destination, outputRows);
        if (row < 0 || in.destination.kind == RegisterKind::Input)
            throw VertexDecodeFault{"a destination the vertex machine does not have"};
        out.destination = static_cast<std::uint8_t>(row);
        // Records output rows relative to Position: oPos sets bit 0, and oT1 in row 52 sets bit 4.
        if (row >= VertexRows::Position)
            program.writtenRows |= 1u << (row - VertexRows::Position);
    }
    out.sourceCount = static_cast<std::uint8_t>(sourceCount);
    for (int k = 0; k < sourceCount; ++k) {
        Operand reg = in.sources[static_cast<std::size_t>(k)];
        // The offset also applies to a relative source, where it moves the base, so each matrix
        // row is addressed through a0 in the same way.
        if (k == 1 && constantOffset > 0)
            reg.index = static_cast<std::uint16_t>(reg.index + constantOffset);
        VertexSource source = SourceOf(reg, outputRows, program, definitions);
        source.needed = NeededPositions(out.op, out.mask, k);
        // Each such source gets a slot of its own, even when two read the same register, because
        // the sign and absolute value are baked into the slot.
        if (source.kind == VertexSource::Constant || source.kind == VertexSource::Immediate)
            source.uniform = program.uniformCount++;
        // Run writes a whole component before the next one, so a source that reads the destination
        // through another swizzle would see new values. For mov r0, r0.yxzw, y would be copied
        // from the x just overwritten. Such instructions write to a scratch register first. With
        // an unchanged swizzle each component is read before it is written.
        if (source.kind == VertexSource::Row && source.index == out.destination && !out.toAddress) {
            for (int c = 0; c < 4; ++c)
                if ((source.needed >> c & 1) && source.swizzle[static_cast<std::size_t>(c)] != c)
                    out.throughScratch = true;
        }
        out.sources[static_cast<std::size_t>(k)] = source;
    }
    program.code.push_back(out);
}

// Each matrix instruction becomes one dot product a row, the matrix's rows in consecutive registers.
void AppendMatrix(VertexProgram& program, const Instruction& in, const std::array<int, 12>& outputRows,
                  const std::vector<Definition>& definitions, int rows, bool four) {
    // The dot products run one after another, so the second would read a vector whose x the first
    // had already replaced.
    if (in.sources[0].kind == in.destination.kind && in.sources[0].index == in.destination.index)
        throw VertexDecodeFault{"a matrix instruction that writes its own source"};
    // Row r writes component r alone: m4x4 oPos, v0, c0 becomes dp4 oPos.x, v0, c0 up to dp4
    // oPos.w, v0, c3. Rows the mask leaves out cost nothing.
    for (int r = 0; r < rows; ++r) {
        if (!(in.destination.mask >> r & 1))
            continue;
        Instruction row = in;
        row.destination.mask = static_cast<std::uint8_t>(1u << r);
        Append(program, row, outputRows, definitions, 2, four ? Opcode::Dp4 : Opcode::Dp3, r);
    }
}

} // namespace

// Stops at the first thing the machine cannot run and returns the reason, so a partly decoded
// program is never handed out.
std::variant<VertexProgram, std::string> DecodeVertexProgram(const ProgramText& text) {
    if (text.stage != ShaderStage::Vertex)
        return std::string("not a vertex program");
    VertexProgram program;
    try {
        const std::array<int, 12> outputRows = OutputRows(text);
        for (const Definition& d : text.definitions) {
            // Every definition is stored, integer and boolean ones included, so that positions
            // here match those in text.definitions, which SourceOf relies on.
            program.immediates.push_back(d.values);
            if (d.kind == RegisterKind::Constant) {
                program.definesConstants = true;
                program.definedConstants.emplace_back(d.index, static_cast<std::uint16_t>(program.immediates.size() - 1));
            }
        }
        // Records which declared inputs the caller has to fill, by row and usage.
        for (const Declaration& d : text.declarations)
            if (d.reg.kind == RegisterKind::Input && d.reg.index < 16)
                program.inputs.push_back({static_cast<std::uint8_t>(VertexRows::Inputs + d.reg.index), d.usage, d.usageIndex});
        for (const Instruction& in : text.instructions) {
            switch (in.op) {
            case Opcode::Nop:
                break;
            case Opcode::M4x4: case Opcode::M4x3: case Opcode::M3x4: case Opcode::M3x3: case Opcode::M3x2: {
                // Rows of the result, and whether each dot product reads four components or three.
                const int rows = in.op == Opcode::M4x4 || in.op == Opcode::M3x4 ? 4 : in.op == Opcode::M3x2 ? 2 : 3;
                const bool four = in.op == Opcode::M4x4 || in.op == Opcode::M4x3;
                AppendMatrix(program, in, outputRows, text.definitions, rows, four);
                break;
            }
            case Opcode::Mov: case Opcode::Add: case Opcode::Sub: case Opcode::Mul: case Opcode::Mad:
            case Opcode::Dp3: case Opcode::Dp4: case Opcode::Rsq: case Opcode::Rcp: case Opcode::Min:
            case Opcode::Max: case Opcode::Slt: case Opcode::Sge: case Opcode::Exp: case Opcode::Expp:
            case Opcode::Log: case Opcode::Logp: case Opcode::Lit: case Opcode::Dst: case Opcode::Frc:
            case Opcode::Abs: case Opcode::Nrm: case Opcode::Pow: case Opcode::Crs: case Opcode::Sgn:
            case Opcode::Mova: case Opcode::Sincos: case Opcode::Lrp:
                // Run reads only the first source of sincos and sgn, so the further operands that
                // vs_2_0 gives them are dropped here.
                Append(program, in, outputRows, text.definitions,
                       in.op == Opcode::Sincos ? 1 : in.op == Opcode::Sgn ? 1 : in.sourceCount, in.op, 0);
                break;
            default:
                // A single unsupported instruction refuses the whole program.
                return std::string("the vertex machine does not run flow control or texture reads");
            }
        }
    } catch (const VertexDecodeFault& fault) {
        return fault.message;
    }
    return program;
}

// Must run before Run whenever the program or the constants change. The pointer may be kept for
// relative reads, so the constants have to stay alive and in place until the last block has run.
void VertexMachine::Bind(const VertexProgram& program, const std::array<float, 4>* constants) {
    if (uniforms_.size() < program.uniformCount)
        uniforms_.resize(program.uniformCount);
    for (const VertexInstruction& in : program.code)
        for (int k = 0; k < in.sourceCount; ++k) {
            const VertexSource& source = in.sources[static_cast<std::size_t>(k)];
            if (source.kind != VertexSource::Constant && source.kind != VertexSource::Immediate)
                continue;
            const std::array<float, 4>& value =
                source.kind == VertexSource::Constant ? constants[source.index] : program.immediates[source.index];
            // The slot is filled by component, not by swizzle position, and Resolve applies the
            // swizzle again. For .xxxx only c[0] is filled, and all four positions point to it.
            Register& spread = uniforms_[source.uniform];
            for (int i = 0; i < 4; ++i) {
                if (!(source.needed >> i & 1))
                    continue;
                const auto c = static_cast<std::size_t>(source.swizzle[static_cast<std::size_t>(i)]);
                float v = value[c];
                // The absolute value comes before the sign, so both together give -|v|, as in
                // Resolve.
                if (source.modifier & 2)
                    v = std::fabs(v);
                if (source.modifier & 1)
                    v = -v;
                std::fill(spread.c[c], spread.c[c] + VertexLanes, v);
            }
        }
    relativeTable_ = constants;
    // Direct reads of defined constants go through the immediates, but a relative read can reach
    // any register. The definitions are therefore laid over a copy of all 256, and only for
    // programs that need both.
    if (program.relative && program.definesConstants) {
        definedCopy_.assign(constants, constants + 256);
        for (const auto& [reg, immediate] : program.definedConstants)
            if (reg < 256)
                definedCopy_[reg] = program.immediates[immediate];
        relativeTable_ = definedCopy_.data();
    }
}

// Points out[i] at the lanes for swizzle position i. Plain rows and uniforms are not copied;
// relative fetches and modified rows go to scratch registers of their own slot, so up to three
// sources do not disturb each other.
void VertexMachine::Resolve(const VertexSource& source, int slot, const float* (&out)[4]) {
    constexpr int N = VertexLanes;
    switch (source.kind) {
    case VertexSource::Row: {
        const Register& row = rows_[source.index];
        for (int i = 0; i < 4; ++i)
            out[i] = row.c[source.swizzle[static_cast<std::size_t>(i)]];
        break;
    }
    case VertexSource::Constant:
    case VertexSource::Immediate: {
        // Spread by Bind, modifiers included.
        const Register& spread = uniforms_[source.uniform];
        for (int i = 0; i < 4; ++i)
            out[i] = spread.c[source.swizzle[static_cast<std::size_t>(i)]];
        // Returns past the modifier step, since applying a negation again would undo it.
        return;
    }
    case VertexSource::Relative: {
        Register& scratch = scratch_[static_cast<std::size_t>(slot)];
        // A component named twice in the swizzle is fetched once; later positions reuse its lanes.
        std::uint8_t filled = 0; // components of scratch holding the source's components
        for (int i = 0; i < 4; ++i) {
            const int c = source.swizzle[static_cast<std::size_t>(i)];
            if ((source.needed >> i & 1) && !(filled >> c & 1)) {
                for (int l = 0; l < N; ++l) {
                    // Each lane has its own address: base 10 with addresses 3 and -11 reads c13 in
                    // one lane and 0 in the other, because register -1 is out of range.
                    const std::int64_t at = std::int64_t{source.index} + address_[l];
                    scratch.c[c][l] = at >= 0 && at < 256 ? relativeTable_[at][static_cast<std::size_t>(c)] : 0.0f;
                }
                filled = static_cast<std::uint8_t>(filled | 1u << c);
            }
            out[i] = scratch.c[c];
        }
        break;
    }
    }
    if (source.modifier == 0)
        return;
    // The sign and absolute value, over the positions read, into this slot's scratch.
    Register& modified = scratch_[static_cast<std::size_t>(3 + slot)];
    for (int i = 0; i < 4; ++i) {
        if (!(source.needed >> i & 1))
            continue;
        float* to = modified.c[i];
        const float* in = out[i];
        if (source.modifier & 2)
            for (int l = 0; l < N; ++l)
                to[l] = (source.modifier & 1) ? -std::fabs(in[l]) : std::fabs(in[l]);
        else
            for (int l = 0; l < N; ++l)
                to[l] = -in[l];
        out[i] = to;
    }
}

// Executes the list in order over all lanes, even if the caller filled fewer; spare lanes compute
// values that the caller ignores.
void VertexMachine::Run(const VertexProgram& program) {
    constexpr int N = VertexLanes;
    // Holds results that must not reach the destination while sources are still being read. It is
    // not cleared between instructions, so only components just computed may be committed.
    Register result;
    for (const VertexInstruction& in : program.code) {
        const float* s[3][4] = {};
        for (int k = 0; k < in.sourceCount; ++k)
            Resolve(in.sources[static_cast<std::size_t>(k)], k, s[k]);
        if (in.toAddress) {
            for (int l = 0; l < N; ++l) {
                const float v = s[0][0][l];
                const float r = in.roundAddress ? std::nearbyint(v) : std::floor(v);
                // The finite check and the clamp keep the conversion to an integer defined; NaN
                // and infinities become 0. The limit of 1024 still reaches well past both ends of
                // the 256 constants.
                address_[l] = std::isfinite(r) ? static_cast<std::int32_t>(std::clamp(r, -1024.0f, 1024.0f)) : 0;
            }
            continue;
        }
        Register& target = in.throughScratch ? result : rows_[in.destination];
        const std::uint8_t mask = in.mask;
        // Writes through target component by component, which is why Append has to detect crossed
        // swizzles.
        auto each = [&](auto f) {
            for (int c = 0; c < 4; ++c)
                if (mask >> c & 1)
                    for (int l = 0; l < N; ++l)
                        target.c[c][l] = f(c, l);
        };
        // The first `count` components of result into the destination, as the mask allows.
        auto commit = [&](int count) {
            for (int c = 0; c < count; ++c)
                if (mask >> c & 1)
                    std::copy(result.c[c], result.c[c] + N, rows_[in.destination].c[c]);
        };
        // Results that go to all components are computed for every lane first, so writing them
        // cannot disturb a source of the same instruction.
        float scalar[N];
        auto broadcast = [&] {
            for (int c = 0; c < 4; ++c)
                if (mask >> c & 1)
                    std::copy(scalar, scalar + N, target.c[c]);
        };
        switch (in.op) {
        case Opcode::Mov:
            each([&](int c, int l) { return s[0][c][l]; });
            break;
        case Opcode::Add:
            each([&](int c, int l) { return s[0][c][l] + s[1][c][l]; });
            break;
        case Opcode::Sub:
            each([&](int c, int l) { return s[0][c][l] - s[1][c][l]; });
            break;
        case Opcode::Mul:
            each([&](int c, int l) { return s[0][c][l] * s[1][c][l]; });
            break;
        case Opcode::Mad:
            each([&](int c, int l) { return s[0][c][l] * s[1][c][l] + s[2][c][l]; });
            break;
        case Opcode::Min:
            // A comparison with NaN is false, so min and max both take the second source when
            // either value is NaN.
            each([&](int c, int l) { return s[0][c][l] < s[1][c][l] ? s[0][c][l] : s[1][c][l]; });
            break;
        case Opcode::Max:
            each([&](int c, int l) { return s[0][c][l] >= s[1][c][l] ? s[0][c][l] : s[1][c][l]; });
            break;
        case Opcode::Slt:
            each([&](int c, int l) { return s[0][c][l] < s[1][c][l] ? 1.0f : 0.0f; });
            break;
        case Opcode::Sge:
            each([&](int c, int l) { return s[0][c][l] >= s[1][c][l] ? 1.0f : 0.0f; });
            break;
        case Opcode::Frc:
            // Taking the floor keeps the result positive for negative input: -0.25 gives -0.25 -
            // (-1) = 0.75.
            each([&](int c, int l) { return s[0][c][l] - std::floor(s[0][c][l]); });
            break;
        case Opcode::Abs:
            each([&](int c, int l) { return std::fabs(s[0][c][l]); });
            break;
        case Opcode::Sgn:
            each([&](int c, int l) { return s[0][c][l] > 0.0f ? 1.0f : s[0][c][l] < 0.0f ? -1.0f : 0.0f; });
            break;
        case Opcode::Lrp:
            // Source 0 is the weight of source 1: 0.25 between 8 and 4 gives 0.25 * (8 - 4) + 4 =
            // 5.
            each([&](int c, int l) { return s[0][c][l] * (s[1][c][l] - s[2][c][l]) + s[2][c][l]; });
            break;
        case Opcode::Dp3:
            for (int l = 0; l < N; ++l)
                scalar[l] = s[0][0][l] * s[1][0][l] + s[0][1][l] * s[1][1][l] + s[0][2][l] * s[1][2][l];
            broadcast();
            break;
        case Opcode::Dp4:
            for (int l = 0; l < N; ++l)
                scalar[l] = s[0][0][l] * s[1][0][l] + s[0][1][l] * s[1][1][l] + s[0][2][l] * s[1][2][l] +
                            s[0][3][l] * s[1][3][l];
            broadcast();
            break;
        case Opcode::Rcp:
            for (int l = 0; l < N; ++l) {
                const float x = s[0][3][l];
                scalar[l] = x == 1.0f ? 1.0f : 1.0f / x;
            }
            broadcast();
            break;
        case Opcode::Rsq:
            for (int l = 0; l < N; ++l) {
                const float x = std::fabs(s[0][3][l]);
                scalar[l] = x == 1.0f ? 1.0f : 1.0f / std::sqrt(x);
            }
            broadcast();
            break;
        case Opcode::Exp:
            for (int l = 0; l < N; ++l)
                scalar[l] = std::exp2(s[0][3][l]);
            broadcast();
            break;
        case Opcode::Log:
            for (int l = 0; l < N; ++l) {
                const float x = std::fabs(s[0][3][l]);
                // Zero gives the lowest finite float instead of minus infinity, so later
                // arithmetic starts from a finite value.
                scalar[l] = x == 0.0f ? -std::numeric_limits<float>::max() : std::log2(x);
            }
            broadcast();
            break;
        case Opcode::Pow:
            for (int l = 0; l < N; ++l)
                scalar[l] = std::pow(std::fabs(s[0][3][l]), s[1][3][l]);
            broadcast();
            break;
        case Opcode::Expp:
            for (int l = 0; l < N; ++l) {
                const float x = s[0][3][l];
                const float whole = std::floor(x);
                // For x = 2.5 this gives 4, 0.5, about 5.657 and 1: the power of the whole part,
                // the fraction, the full power and one.
                const float v[4] = {std::exp2(whole), x - whole, std::exp2(x), 1.0f};
                for (int c = 0; c < 4; ++c)
                    result.c[c][l] = v[c];
            }
            commit(4);
            continue;
        case Opcode::Logp:
            for (int l = 0; l < N; ++l) {
                const float x = std::fabs(s[0][3][l]);
                int exponent = 0;
                // frexp returns a mantissa from 0.5 up to 1, so doubling it and lowering the
                // exponent by one gives the range from 1 up to 2. For 10 it yields 0.625 and 4,
                // which become mantissa 1.25 and exponent 3.
                const float mantissa = x == 0.0f ? 0.0f : std::frexp(x, &exponent) * 2.0f;
                const float v[4] = {x == 0.0f ? -std::numeric_limits<float>::max() : static_cast<float>(exponent - 1),
                                    mantissa,
                                    x == 0.0f ? -std::numeric_limits<float>::max() : std::log2(x), 1.0f};
                for (int c = 0; c < 4; ++c)
                    result.c[c][l] = v[c];
            }
            commit(4);
            continue;
        case Opcode::Lit:
            for (int l = 0; l < N; ++l) {
                const float x = s[0][0][l];
                const float y = s[0][1][l];
                const float power = std::clamp(s[0][3][l], -127.9961f, 127.9961f);
                result.c[0][l] = 1.0f;
                result.c[1][l] = x > 0.0f ? x : 0.0f;
                // Both tests must pass before pow runs, which keeps zero and negative bases out.
                // Inputs x = 0.5, y = 0.5 and w = 2 give (1, 0.5, 0.25, 1).
                result.c[2][l] = x > 0.0f && y > 0.0f ? std::pow(y, power) : 0.0f;
                result.c[3][l] = 1.0f;
            }
            commit(4);
            continue;
        case Opcode::Dst:
            for (int l = 0; l < N; ++l) {
                result.c[0][l] = 1.0f;
                // With source 0 holding d * d in y and z, and source 1 holding 1 / d in y and w,
                // the result is (1, d, d * d, 1 / d). For d = 2 that is (1, 2, 4, 0.5).
                result.c[1][l] = s[0][1][l] * s[1][1][l];
                result.c[2][l] = s[0][2][l];
                result.c[3][l] = s[1][3][l];
            }
            commit(4);
            continue;
        case Opcode::Crs:
            for (int l = 0; l < N; ++l) {
                // Each component needs two others of both sources, so the products are gathered in
                // result before the destination changes.
                result.c[0][l] = s[0][1][l] * s[1][2][l] - s[0][2][l] * s[1][1][l];
                result.c[1][l] = s[0][2][l] * s[1][0][l] - s[0][0][l] * s[1][2][l];
                result.c[2][l] = s[0][0][l] * s[1][1][l] - s[0][1][l] * s[1][0][l];
            }
            // A cross product has no fourth component; w of the destination keeps its value.
            commit(3);
            continue;
        case Opcode::Nrm:
            for (int l = 0; l < N; ++l) {
                const float length2 =
                    s[0][0][l] * s[0][0][l] + s[0][1][l] * s[0][1][l] + s[0][2][l] * s[0][2][l];
                // A zero vector gets scale 0 and stays zero, where the division would give
                // infinity and then NaN.
                const float scale = length2 == 0.0f ? 0.0f : 1.0f / std::sqrt(length2);
                for (int c = 0; c < 4; ++c)
                    result.c[c][l] = s[0][c][l] * scale;
            }
            commit(4);
            continue;
        case Opcode::Sincos:
            for (int l = 0; l < N; ++l) {
                result.c[0][l] = std::cos(s[0][3][l]);
                result.c[1][l] = std::sin(s[0][3][l]);
            }
            // Only x (cosine) and y (sine) are computed, so committing more would copy leftovers
            // from earlier instructions.
            commit(2);
            continue;
        default:
            continue;
        }
        if (in.throughScratch)
            commit(4);
        if (in.saturate) {
            Register& written = rows_[in.destination];
            for (int c = 0; c < 4; ++c)
                if (mask >> c & 1)
                    for (int l = 0; l < N; ++l)
                        written.c[c][l] = std::clamp(written.c[c][l], 0.0f, 1.0f);
        }
    }
}

} // namespace Engine::Render::DX9::D3D9
