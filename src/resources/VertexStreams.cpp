/*
 * Splits an interleaved vertex buffer into one tightly packed array per attribute.
 * FindVertexFormat picks a static table of byte offsets, and ConvertVertexStream uses it both to
 * size the arrays and to steer one pass over the source, with a write cursor for each array. An
 * attribute the format lacks has offset -1, so its array stays empty and its cursor never moves.
 */
#include "resources/VertexStreams.h"

#include <cstring>

namespace Engine::Render {
namespace {

// Position at 0 in every format.
constexpr VertexFormatLayout PositionAndCoordinate{-1, -1, -1, 12, -1, 20};
constexpr VertexFormatLayout Lit{12, -1, -1, 24, -1, 32};
constexpr VertexFormatLayout Skinned{12, 24, 32, 44, -1, 52};
constexpr VertexFormatLayout Tangent{12, -1, -1, 24, 32, 44};
// The last number is where the last attribute ends: three floats from 52 end at 64.
constexpr VertexFormatLayout SkinnedTangent{12, 24, 32, 44, 52, 64};

// Copies one attribute of n bytes from the element to the array slot and moves the slot on; nothing when
// the format lacks the attribute.
template <std::size_t Bytes, typename T> void CopyField(const std::uint8_t* element, int offset, T*& out) {
    if (offset < 0)
        return;
    // The stride need not be a multiple of four, so an element may be unaligned and is copied
    // bytewise.
    std::memcpy(out, element + offset, Bytes);
    out += Bytes / sizeof(T);
}

} // namespace

const VertexFormatLayout* FindVertexFormat(std::uint32_t format) {
    switch (format) {
    case 0:
    case 1:
        return &PositionAndCoordinate;
    case 2:
    case 4:
    case 5:
        return &Lit;
    case 3:
        return &Skinned;
    case 6:
    case 8:
    case 16:
        return &Tangent;
    case 7:
        return &SkinnedTangent;
    default:
        return nullptr;
    }
}

VertexStreams ConvertVertexStream(std::uint32_t format, std::uint32_t count, std::uint32_t stride,
                                  std::span<const std::uint8_t> bytes) {
    VertexStreams out;
    const VertexFormatLayout* layout = FindVertexFormat(format);
    // In 32 bits, 0x10000000 vertices of 32 bytes would wrap to 0 and pass the length test.
    if (layout == nullptr || count == 0 || stride < layout->minimumStride ||
        static_cast<std::uint64_t>(count) * stride > bytes.size())
        return out;
    const std::size_t n = count;
    out.positions.resize(3 * n);
    out.textureCoordinates.resize(2 * n);
    if (layout->normal >= 0)
        out.normals.resize(3 * n);
    // The tables give skin indices and weights together or not at all, so one offset decides for
    // both arrays.
    if (layout->skinIndices >= 0) {
        out.skinIndices.resize(4 * n);
        out.skinWeights.resize(3 * n);
    }
    if (layout->extraVector >= 0)
        out.extraVectors.resize(3 * n);
    float* position = out.positions.data();
    float* normal = out.normals.data();
    float* coordinate = out.textureCoordinates.data();
    std::uint16_t* skin = out.skinIndices.data();
    float* weight = out.skinWeights.data();
    float* extra = out.extraVectors.data();
    // One pass over the source, every attribute of an element at once.
    const std::uint8_t* element = bytes.data();
    for (std::size_t i = 0; i < n; ++i, element += stride) {
        CopyField<12>(element, 0, position);
        CopyField<12>(element, layout->normal, normal);
        CopyField<8>(element, layout->skinIndices, skin);
        CopyField<12>(element, layout->skinWeights, weight);
        CopyField<8>(element, layout->textureCoordinate, coordinate);
        CopyField<12>(element, layout->extraVector, extra);
    }
    out.valid = 1;
    return out;
}

} // namespace Engine::Render
