#include "resources/VertexStreams.h"

#include <cstring>

namespace Engine::Render {
namespace {

// Position at 0 in every format.
constexpr VertexFormatLayout PositionAndCoordinate{-1, -1, -1, 12, -1, 20};
constexpr VertexFormatLayout Lit{12, -1, -1, 24, -1, 32};
constexpr VertexFormatLayout Skinned{12, 24, 32, 44, -1, 52};
constexpr VertexFormatLayout Tangent{12, -1, -1, 24, 32, 44};
constexpr VertexFormatLayout SkinnedTangent{12, 24, 32, 44, 52, 64};

template <typename T>
void CopyAttribute(std::vector<T>& out, std::size_t perVertex, const std::uint8_t* source,
                   std::uint32_t count, std::uint32_t stride, int offset) {
    out.resize(static_cast<std::size_t>(count) * perVertex);
    T* target = out.data();
    const std::size_t width = perVertex * sizeof(T);
    for (std::uint32_t i = 0; i < count; ++i, target += perVertex)
        std::memcpy(target, source + static_cast<std::size_t>(i) * stride + offset, width);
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
    if (layout == nullptr || count == 0 || stride < layout->minimumStride ||
        static_cast<std::uint64_t>(count) * stride > bytes.size())
        return out;
    const std::uint8_t* source = bytes.data();
    CopyAttribute(out.positions, 3, source, count, stride, 0);
    if (layout->normal >= 0)
        CopyAttribute(out.normals, 3, source, count, stride, layout->normal);
    CopyAttribute(out.textureCoordinates, 2, source, count, stride, layout->textureCoordinate);
    if (layout->skinIndices >= 0) {
        CopyAttribute(out.skinIndices, 4, source, count, stride, layout->skinIndices);
        CopyAttribute(out.skinWeights, 3, source, count, stride, layout->skinWeights);
    }
    if (layout->extraVector >= 0)
        CopyAttribute(out.extraVectors, 3, source, count, stride, layout->extraVector);
    out.valid = 1;
    return out;
}

} // namespace Engine::Render
