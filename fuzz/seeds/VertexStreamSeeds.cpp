// Seeds of the vertex stream reader (fuzz/targets/vertex_streams.cpp): a stream of every format at its
// minimum and a longer stride, and the refused shapes (short stride, too few bytes, a count whose
// product with the stride wraps 32 bits).
#include "seeds/SeedWriter.h"
#include "support/ByteWriter.h"
#include "support/VertexStreamWriter.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

std::vector<std::uint8_t> Stream(std::uint32_t count, std::uint32_t stride,
                                 const std::vector<std::uint8_t>& bytes) {
    ByteWriter w;
    w.U32(count).U32(stride).Bytes(bytes);
    return w.Take();
}

} // namespace

void WriteVertexStreamSeeds(SeedWriter& out) {
    const std::vector<StreamVertex> vertices = SampleStreamVertices(4);
    for (const std::uint32_t format : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 16u}) {
        const std::uint32_t stride = *StreamMinimumStride(format);
        const std::string name = "format" + std::to_string(format);
        // Bones and tangents asked for in the choice byte's upper bits.
        const auto choice = static_cast<std::uint8_t>(format | 0x10 | 0x40);
        out.Add("vertex_streams", name, Stream(4, stride, VertexStreamBytes(format, vertices)), choice);
        out.Add("vertex_streams", name + "-long-stride",
                Stream(4, stride + 8, VertexStreamBytes(format, vertices, stride + 8)), choice);
    }
    out.Add("vertex_streams", "short-stride", Stream(4, 63, VertexStreamBytes(7, vertices, 63)), 7);
    out.Add("vertex_streams", "too-few-bytes", Stream(5, 64, VertexStreamBytes(7, vertices)), 7);
    out.Add("vertex_streams", "wrapping-count", Stream(0x4000001, 64, VertexStreamBytes(7, vertices)), 7);
    out.Add("vertex_streams", "unknown-format", Stream(4, 64, VertexStreamBytes(7, vertices)), 9);
}

} // namespace Karnwick::Fuzz
