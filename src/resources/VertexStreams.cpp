#include "resources/VertexStreams.h"

namespace Engine::Render {

VertexStreams ConvertVertexStream(std::uint32_t, std::uint32_t, std::uint32_t,
                                  std::span<const std::uint8_t>) {
    return {};
}

} // namespace Engine::Render
