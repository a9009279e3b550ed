/*
 * Appends one quad to four parallel lists, keeping four vertices, four colours and six indices per
 * quad in step.
 */
#include "fx/EffectGeometry.h"

namespace Engine::FX::EffectGeometry {

bool AppendQuad(const Math::Vec3 (&corners)[4], const std::uint32_t (&colors)[4],
                std::vector<float>& positions, std::vector<float>& textureCoordinates,
                std::vector<std::uint16_t>& indices, std::vector<std::uint32_t>& colorList) {
    // A quad adds 48 bytes of positions. After 16383 quads the list holds 786384 bytes and one
    // more fits, with indices 65532 to 65535; at 786432 bytes the next is refused.
    if (positions.size() * sizeof(float) > PositionByteLimit)
        return false;
    // Taken before the corners go in, so it is the index of the first new vertex.
    const auto n = static_cast<std::uint16_t>(positions.size() / 3);
    for (const Math::Vec3& corner : corners)
        positions.insert(positions.end(), {corner.x, corner.y, corner.z});
    textureCoordinates.insert(textureCoordinates.end(), {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f});
    indices.insert(indices.end(), {n, static_cast<std::uint16_t>(n + 1), static_cast<std::uint16_t>(n + 2),
                                   static_cast<std::uint16_t>(n + 1), static_cast<std::uint16_t>(n + 2),
                                   static_cast<std::uint16_t>(n + 3)});
    colorList.insert(colorList.end(), std::begin(colors), std::end(colors));
    return true;
}

} // namespace Engine::FX::EffectGeometry
