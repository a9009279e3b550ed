/*
 * Processes vertices in blocks of up to VertexLanes, through register rows laid out by component
 * and lane. Fetch fills the input rows, the vertex program or FixedFunction produces the output
 * rows, and Block gathers those into ClipVertex entries. Prepare resolves bindings, constants and
 * the transform once for the draw and must return null before Process or ProcessRange is called.
 * It keeps pointers to the program, the state's constants and the vertex memory, so these must
 * outlive the processing.
 */
#include "render/dx9/d3d9/VertexStage.h"

#include "render/dx9/d3d9/Buffers.h"
#include "render/dx9/d3d9/Shaders.h"
#include "render/dx9/d3d9/VertexFormats.h"
#include "render/dx9/d3d9/VertexReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Engine::Render::DX9::D3D9 {
namespace {

// Lies outside the D3DDECLTYPE values, so it cannot be mistaken for a real element type.
constexpr BYTE AbsentElement = 0xFF;

// a x b of two row-major 4 x 4 matrices.
std::array<float, 16> Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Row r of a meets column c of b, so for row vectors the product applies a first and b
            // second.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out[static_cast<std::size_t>(r * 4 + c)] = sum;
        }
    return out;
}

// Copies the bytes, since vertex data may be unaligned for T.
template <class T> T Load(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Rows of the fixed-function inputs.
constexpr int FixedPosition = VertexRows::Inputs + 0;
constexpr int FixedDiffuse = VertexRows::Inputs + 1;
constexpr int FixedSpecular = VertexRows::Inputs + 2;
constexpr int FixedTexcoord = VertexRows::Inputs + 3; // + set, 0..7
// Comes after the eight coordinate sets in rows 3 to 10. The twelve fixed inputs fit the 16
// entries of bindings_.
constexpr int FixedPointSize = VertexRows::Inputs + 11;

} // namespace

const char* VertexStage::Prepare(const PipelineState& state, const void* user, UINT userStride,
                                 std::uint32_t setMask) {
    std::array<D3DVERTEXELEMENT9, 16> fvfElements;
    // Points into the declaration or into the local fvfElements, so it is good for this call
    // alone; the bindings copy what they need from it.
    const D3DVERTEXELEMENT9* elements = nullptr;
    std::size_t elementCount = 0;
    if (state.declaration) {
        elements = state.declaration->Elements().data();
        elementCount = state.declaration->Elements().size();
    } else {
        elementCount = FvfDeclaration(state.fvf, fvfElements);
        elements = fvfElements.data();
    }
    program_ = nullptr;
    // The lighting and blending states are checked only without a shader, because a program
    // replaces the whole fixed-function path. A shader that has no machine form reports its own
    // reason.
    if (state.vertexShader) {
        const IDirect3DVertexShader9& shader = *state.vertexShader.Get();
        if (!shader.Machine())
            return shader.MachineProblem();
        program_ = shader.Machine();
    } else if (state.renderStates[D3DRS_LIGHTING])
        return "fixed-function lighting is not done";
    else if (state.renderStates[D3DRS_VERTEXBLEND] != 0 || state.renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE])
        return "fixed-function vertex blending is not done";
    constants_ = state.vertexConstants.data();
    // The render state stores the bits of a float in an integer: 0x3F800000 is 1.0.
    pointSize_ = std::bit_cast<float>(state.renderStates[D3DRS_POINTSIZE]);
    fogFromSpecular_ = !program_;
    // Keeps the eight sets that ClipVertex has room for, so the bit walks below cannot index past
    // texture[7].
    setMask_ = setMask & 0xFF;

    // Each input register with the element that fills it.
    bindingCount_ = 0;
    // The first element with the wanted usage and index wins, and position 0 also accepts a
    // POSITIONT element. An input without a match still gets a binding, marked absent, so that
    // Fetch writes defaults instead of leaving an earlier draw's values in the row.
    auto bind = [&](std::uint8_t row, BYTE usage, BYTE index) {
        Binding binding;
        binding.row = row;
        binding.type = AbsentElement;
        for (std::size_t e = 0; e < elementCount; ++e) {
            const D3DVERTEXELEMENT9& element = elements[e];
            const bool position = usage == D3DDECLUSAGE_POSITION &&
                                  element.Usage == D3DDECLUSAGE_POSITIONT && index == 0 && element.UsageIndex == 0;
            if ((element.Usage != usage || element.UsageIndex != index) && !position)
                continue;
            binding.type = element.Type;
            // A draw from user memory has one block of vertices, so the element's stream number
            // plays no part.
            if (user) {
                binding.base = static_cast<const std::uint8_t*>(user) + element.Offset;
                binding.stride = userStride;
            } else {
                const StreamSlot& slot = state.streams[element.Stream];
                // The base includes the slot and element offsets. A stream without a buffer leaves
                // it null, and the input then counts as absent, which keeps Fetch from computing
                // addresses from a null base.
                binding.base = slot.buffer ? slot.buffer->Memory().Bytes().data() + slot.offset + element.Offset
                                           : nullptr;
                binding.stride = slot.stride;
                if (!binding.base)
                    binding.type = AbsentElement;
            }
            break;
        }
        if (bindingCount_ < bindings_.size())
            bindings_[bindingCount_++] = binding;
    };
    if (program_) {
        for (const VertexInput& input : program_->inputs)
            bind(input.row, input.usage, input.usageIndex);
        // Output components the program does not write keep these for the whole draw.
        static const ClipVertex defaults;
        for (int row = VertexRows::Position; row < VertexRows::Count; ++row) {
            VertexMachine::Register& r = machine_.Row(row);
            // A program that writes no fog leaves 1 (no fog), and one that writes no point size
            // leaves the render state's size. Rows without a case of their own start as (0, 0, 0,
            // 1).
            const std::array<float, 4> value = row == VertexRows::Position ? defaults.position
                                               : row == VertexRows::Colours ? defaults.diffuse
                                               : row == VertexRows::Colours + 1 ? defaults.specular
                                               : row == VertexRows::Fog ? std::array<float, 4>{1, 0, 0, 1}
                                               : row == VertexRows::PointSize
                                                   ? std::array<float, 4>{pointSize_, 0, 0, 1}
                                                   : std::array<float, 4>{0, 0, 0, 1};
            // A component is an array with one value per lane, so the default is spread over all
            // lanes.
            for (int c = 0; c < 4; ++c)
                std::fill(r.c[c], r.c[c] + VertexLanes, value[static_cast<std::size_t>(c)]);
        }
        // Hands over the constants once for the draw; the Run calls in Block pass just the
        // program.
        machine_.Bind(*program_, constants_);
        return nullptr;
    }
    // The order of these calls fixes the indices: bindings_[0] is position, [1] diffuse and [2]
    // specular. The check below and FixedFunction test them by index, so a new input must go after
    // these three.
    bind(FixedPosition, D3DDECLUSAGE_POSITION, 0);
    bind(FixedDiffuse, D3DDECLUSAGE_COLOR, 0);
    bind(FixedSpecular, D3DDECLUSAGE_COLOR, 1);
    for (BYTE set = 0; set < 8; ++set)
        bind(static_cast<std::uint8_t>(FixedTexcoord + set), D3DDECLUSAGE_TEXCOORD, set);
    bind(FixedPointSize, D3DDECLUSAGE_PSIZE, 0);
    // Also reached when the position element exists but its stream has no buffer. With a program
    // the check is not made, as the program chooses its own inputs.
    if (bindings_[0].type == AbsentElement)
        return "the vertices have no position";
    // World, view and projection are combined once here, so a vertex costs a single matrix
    // product.
    const std::array<float, 16> worldView =
        Multiply(state.transforms.Get(D3DTS_WORLD), state.transforms.Get(D3DTS_VIEW));
    // Multiply takes matrices but returns a flat array; both hold 16 floats row by row, so a plain
    // copy converts one to the other.
    D3DMATRIX combined;
    std::memcpy(combined.m, worldView.data(), sizeof combined.m);
    transform_ = Multiply(combined, state.transforms.Get(D3DTS_PROJECTION));
    return nullptr;
}

// Takes vertex l from numbers[l], or from first + l when numbers is null. The type is tested once
// for a binding, outside the lane loops. Lanes from n on keep old values, which Block does not
// gather.
void VertexStage::Fetch(const std::uint32_t* numbers, std::uint32_t first, int n) {
    for (std::size_t b = 0; b < bindingCount_; ++b) {
        const Binding& binding = bindings_[b];
        VertexMachine::Register& row = machine_.Row(binding.row);
        auto at = [&](int l) {
            const std::uint32_t v = numbers ? numbers[l] : first + static_cast<std::uint32_t>(l);
            // The base already points at the element in vertex 0, so with stride 32 vertex 5 is
            // 160 bytes on. The number is widened before the product.
            return binding.base + std::size_t{v} * binding.stride;
        };
        switch (binding.type) {
        // Handled without calling at(), because the base of an absent input is null.
        case AbsentElement:
            for (int l = 0; l < n; ++l) {
                row.c[0][l] = row.c[1][l] = row.c[2][l] = 0.0f;
                row.c[3][l] = 1.0f;
            }
            break;
        // The missing z and w are written out because the row still holds the previous block's
        // values. The result matches DecodeElement, as it does for the two float types below.
        case D3DDECLTYPE_FLOAT2:
            for (int l = 0; l < n; ++l) {
                const std::uint8_t* p = at(l);
                row.c[0][l] = Load<float>(p);
                row.c[1][l] = Load<float>(p + 4);
                row.c[2][l] = 0.0f;
                row.c[3][l] = 1.0f;
            }
            break;
        case D3DDECLTYPE_FLOAT3:
            for (int l = 0; l < n; ++l) {
                const std::uint8_t* p = at(l);
                row.c[0][l] = Load<float>(p);
                row.c[1][l] = Load<float>(p + 4);
                row.c[2][l] = Load<float>(p + 8);
                row.c[3][l] = 1.0f;
            }
            break;
        case D3DDECLTYPE_FLOAT4:
            for (int l = 0; l < n; ++l) {
                const std::uint8_t* p = at(l);
                for (int c = 0; c < 4; ++c)
                    row.c[c][l] = Load<float>(p + 4 * c);
            }
            break;
        case D3DDECLTYPE_D3DCOLOR:
            for (int l = 0; l < n; ++l) {
                // Same channel order as DecodeElement, but multiplied by the reciprocal, so the
                // last bit can differ from its division.
                const std::uint32_t colour = Load<std::uint32_t>(at(l));
                row.c[0][l] = static_cast<float>((colour >> 16) & 0xFF) * (1.0f / 255.0f);
                row.c[1][l] = static_cast<float>((colour >> 8) & 0xFF) * (1.0f / 255.0f);
                row.c[2][l] = static_cast<float>(colour & 0xFF) * (1.0f / 255.0f);
                row.c[3][l] = static_cast<float>(colour >> 24) * (1.0f / 255.0f);
            }
            break;
        default:
            // The remaining types go through the general decoder one vertex at a time, and its
            // four floats are then spread over the component arrays.
            for (int l = 0; l < n; ++l) {
                float value[4];
                DecodeElement(binding.type, at(l), value);
                for (int c = 0; c < 4; ++c)
                    row.c[c][l] = value[c];
            }
            break;
        }
    }
}

void VertexStage::FixedFunction() {
    constexpr int N = VertexLanes;
    const VertexMachine::Register& in = machine_.Row(FixedPosition);
    VertexMachine::Register& position = machine_.Row(VertexRows::Position);
    // A row vector times the matrix: component c uses elements c, 4 + c, 8 + c and 12 + c. The
    // input's w is not read but taken as 1, so the last row is added whole: with no rotation or
    // scale, x = 2 and element 12 at 10 give 12. All lanes are computed, whatever the block's
    // count.
    for (int c = 0; c < 4; ++c)
        for (int l = 0; l < N; ++l)
            position.c[c][l] = in.c[0][l] * transform_[static_cast<std::size_t>(c)] +
                               in.c[1][l] * transform_[static_cast<std::size_t>(4 + c)] +
                               in.c[2][l] * transform_[static_cast<std::size_t>(8 + c)] +
                               transform_[static_cast<std::size_t>(12 + c)];
    auto copy = [&](int from, int to) {
        const VertexMachine::Register& source = machine_.Row(from);
        VertexMachine::Register& target = machine_.Row(to);
        for (int c = 0; c < 4; ++c)
            std::copy(source.c[c], source.c[c] + N, target.c[c]);
    };
    // The absent case needs its own fill: Fetch put (0, 0, 0, 1) in the input row, and copying
    // that would give black instead of white.
    const bool diffuse = bindings_[1].type != AbsentElement;
    if (diffuse)
        copy(FixedDiffuse, VertexRows::Colours);
    else
        for (int c = 0; c < 4; ++c)
            std::fill(machine_.Row(VertexRows::Colours).c[c], machine_.Row(VertexRows::Colours).c[c] + N, 1.0f);
    if (bindings_[2].type != AbsentElement)
        copy(FixedSpecular, VertexRows::Colours + 1);
    else
        for (int c = 0; c < 4; ++c)
            std::fill(machine_.Row(VertexRows::Colours + 1).c[c], machine_.Row(VertexRows::Colours + 1).c[c] + N, 0.0f);
    // sets & (sets - 1) clears the lowest set bit, so a mask of binary 101 visits set 0, then set
    // 2, and stops.
    for (std::uint32_t sets = setMask_; sets != 0; sets &= sets - 1) {
        const int set = std::countr_zero(sets);
        copy(FixedTexcoord + set, VertexRows::Texcoords + set);
    }
}

// n must be from 1 to VertexLanes, and out must have room for n vertices. Inputs have to be
// fetched before the program or transform runs, since both read them from the rows of machine_.
void VertexStage::Block(const std::uint32_t* numbers, std::uint32_t first, int n, ClipVertex* out) {
    Fetch(numbers, first, n);
    if (program_)
        machine_.Run(*program_);
    else
        FixedFunction();
    const VertexMachine::Register& position = machine_.Row(VertexRows::Position);
    const VertexMachine::Register& diffuse = machine_.Row(VertexRows::Colours);
    const VertexMachine::Register& specular = machine_.Row(VertexRows::Colours + 1);
    const VertexMachine::Register& fog = machine_.Row(VertexRows::Fog);
    const VertexMachine::Register& size = machine_.Row(VertexRows::PointSize);
    for (int l = 0; l < n; ++l) {
        ClipVertex& v = out[l];
        for (std::size_t c = 0; c < 4; ++c) {
            v.position[c] = position.c[c][l];
            // Colours are limited to 0..1, so a program's 1.5 becomes 1. The position passes
            // unchanged, because clipping needs the values outside the volume.
            v.diffuse[c] = std::clamp(diffuse.c[c][l], 0.0f, 1.0f);
            v.specular[c] = std::clamp(specular.c[c][l], 0.0f, 1.0f);
        }
        v.fog = std::clamp(fogFromSpecular_ ? v.specular[3] : fog.c[0][l], 0.0f, 1.0f);
        // The program's row already holds the render state's size if the program did not write it.
        v.pointSize = program_ ? size.c[0][l] : pointSize_;
        // Walks the same mask as FixedFunction, so a set gathered here has been copied there.
        for (std::uint32_t sets = setMask_; sets != 0; sets &= sets - 1) {
            const auto set = static_cast<std::size_t>(std::countr_zero(sets));
            const VertexMachine::Register& t = machine_.Row(VertexRows::Texcoords + static_cast<int>(set));
            for (std::size_t c = 0; c < 4; ++c)
                v.texture[set][c] = t.c[c][l];
        }
    }
}

void VertexStage::Process(const std::uint32_t* numbers, std::size_t count) {
    // The array grows but does not shrink, which saves reallocation between draws. Its size can
    // therefore exceed count, and entries past count are left over from earlier calls. Growing it
    // also invalidates pointers into Output().
    if (output_.size() < count)
        output_.resize(count);
    for (std::size_t at = 0; at < count; at += VertexLanes) {
        // The last block may be short: with 8 lanes, 20 vertices would run as 8, 8 and 4.
        const int n = static_cast<int>(std::min<std::size_t>(VertexLanes, count - at));
        // The list is advanced to the block's first entry; the 0 is not used when numbers are
        // given.
        Block(numbers + at, 0, n, output_.data() + at);
    }
}

void VertexStage::ProcessRange(std::uint32_t first, std::size_t count) {
    if (output_.size() < count)
        output_.resize(count);
    for (std::size_t at = 0; at < count; at += VertexLanes) {
        const int n = static_cast<int>(std::min<std::size_t>(VertexLanes, count - at));
        // Null numbers make Fetch count upwards: with 8 lanes and first = 100, the third block
        // starts at vertex 116. No index list has to be built for a plain range.
        Block(nullptr, first + static_cast<std::uint32_t>(at), n, output_.data() + at);
    }
}

} // namespace Engine::Render::DX9::D3D9
