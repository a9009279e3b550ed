/*
 * Turns plain vertices into the interleaved bytes of a vertex format. One table gives the
 * attribute offsets and the minimum stride of each format, and both the stride query and the
 * writer read it, so they cannot disagree. The sample functions supply vertices whose values
 * follow from their index, so a test can work out what it should read back.
 */
#include "support/VertexStreamWriter.h"

#include <algorithm>
#include <cstring>

namespace Karnwick::Testing {
namespace {

// Offsets of normal, skin indices, skin weights, texture coordinate and extra vector (-1: absent), and
// the minimum stride; the position is at 0.
struct StreamLayout {
    int normal, skin, weights, uv, extra;
    std::uint32_t stride;
};

// The stride is where the last attribute ends: format 7 has its extra vector at 52, three floats
// long, so 52 + 12 = 64. Formats 9 to 15 have no layout and give nullopt, like those above 16.
std::optional<StreamLayout> StreamLayoutOf(std::uint32_t format) {
    switch (format) {
    case 0:
    case 1:
        return StreamLayout{-1, -1, -1, 12, -1, 20};
    case 2:
    case 4:
    case 5:
        return StreamLayout{12, -1, -1, 24, -1, 32};
    case 3:
        return StreamLayout{12, 24, 32, 44, -1, 52};
    case 6:
    case 8:
    case 16:
        return StreamLayout{12, -1, -1, 24, 32, 44};
    case 7:
        return StreamLayout{12, 24, 32, 44, 52, 64};
    default:
        return std::nullopt;
    }
}

void PutStreamField(std::vector<std::uint8_t>& out, std::size_t at, int offset, const void* value,
                    std::size_t size) {
    // An offset of -1 means the format lacks the attribute. The test must come before the cast,
    // which would turn -1 into an offset outside the buffer.
    if (offset >= 0)
        std::memcpy(out.data() + at + static_cast<std::size_t>(offset), value, size);
}

} // namespace

std::optional<std::uint32_t> StreamMinimumStride(std::uint32_t format) {
    const std::optional<StreamLayout> layout = StreamLayoutOf(format);
    return layout ? std::optional(layout->stride) : std::nullopt;
}

std::vector<std::uint8_t> VertexStreamBytes(std::uint32_t format, std::span<const StreamVertex> vertices,
                                            std::uint32_t stride) {
    // Format 0 has a layout, so the fallback can be dereferenced without a test.
    const StreamLayout layout = StreamLayoutOf(format).value_or(*StreamLayoutOf(0));
    if (stride == 0)
        stride = layout.stride;
    std::vector<std::uint8_t> out(vertices.size() * stride, 0xEE);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const StreamVertex& v = vertices[i];
        const std::size_t at = i * stride;
        // A stride shorter than the layout (for damaged fixtures) keeps what fits.
        std::vector<std::uint8_t> element(layout.stride + 12, 0xEE);
        // Each field is written at full size into a scratch element as long as the layout needs,
        // whatever the stride; only the copy below cuts it to length.
        PutStreamField(element, 0, 0, v.position, sizeof v.position);
        PutStreamField(element, 0, layout.normal, v.normal, sizeof v.normal);
        PutStreamField(element, 0, layout.skin, v.skin, sizeof v.skin);
        PutStreamField(element, 0, layout.weights, v.weights, sizeof v.weights);
        PutStreamField(element, 0, layout.uv, v.uv, sizeof v.uv);
        PutStreamField(element, 0, layout.extra, v.extra, sizeof v.extra);
        // For format 2, whose layout is 32 bytes, a stride of 40 leaves 8 filler bytes after each
        // vertex, and a stride of 28 cuts off the second texture coordinate.
        std::memcpy(out.data() + at, element.data(), std::min<std::size_t>(stride, layout.stride));
    }
    return out;
}

StreamVertex SampleStreamVertex(std::uint32_t i) {
    const float f = static_cast<float>(i);
    StreamVertex v;
    v.position[0] = f;
    v.position[1] = 2.0f * f;
    v.position[2] = 3.0f * f + 0.5f;
    v.normal[2] = 1.0f;
    // The first skin row runs 0, 3, 6, 9 and starts again at vertex 4, where 12 mod 12 is 0.
    v.skin[0] = static_cast<std::uint16_t>((3 * i) % 12);
    v.skin[1] = 3;
    v.skin[2] = 7;
    v.skin[3] = 0xFFFF;
    v.weights[0] = 0.5f;
    v.weights[1] = 0.25f;
    v.weights[2] = 0.25f;
    v.uv[0] = 0.25f * f;
    v.uv[1] = 1.0f - 0.25f * f;
    v.extra[0] = 1.0f;
    return v;
}

std::vector<StreamVertex> SampleStreamVertices(std::uint32_t count) {
    std::vector<StreamVertex> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out.push_back(SampleStreamVertex(i));
    return out;
}

} // namespace Karnwick::Testing
