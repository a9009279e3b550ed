// Lights in a WorldBuilder world: light objects (flag 0x10, active, in the world's light list) whose
// light record is built from LightResource bytes by the graphic-object loader, so that flags, colours,
// ranges, groups and cones are read as a loaded light's are; and small meshes for tangent frames.
//
//   WorldBuilder world(1);
//   LightKit lights(world);
//   vur::ziz::GameObject& lamp = lights.Point({3, 0, 0}, 0x00FF0000, 2, 8);
//   vur::ziz::GameObject& spot = lights.Light({0, 0, 5}, {.flags = 0x200202, .parameters = {0.2f, 0.4f, 1}});
#pragma once

#include "render/scene/TangentFrames.h"
#include "support/GraphicObjectWriters.h"
#include "support/WorldBuilder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// Flag words of the common light forms (enabled and vertex-lit).
inline constexpr std::uint32_t PointLightFlags = 0x200200;
inline constexpr std::uint32_t DirectionalLightFlags = 0x200201;
inline constexpr std::uint32_t SpotLightFlags = 0x200202;
// The light group g as flag bits.
constexpr std::uint32_t LightGroup(std::uint32_t g) {
    return g << 24;
}

class LightKit {
public:
    explicit LightKit(WorldBuilder& world) : world_(world) {}

    // A light object at the position with the record of the fields (version 10: with its second colour
    // outside the first game).
    vur::ziz::GameObject& Light(const std::array<float, 3>& position, LightFields fields);
    vur::ziz::GameObject& Point(const std::array<float, 3>& position, std::uint32_t colour, float nearRange,
                                float farRange, std::uint32_t extraFlags = 0);
    // A spot light at the position whose y axis (rotation row 1) is axis; inner and outer cone angles.
    vur::ziz::GameObject& Spot(const std::array<float, 3>& position, const std::array<float, 3>& axis,
                               std::uint32_t colour, float farRange, float inner, float outer);

    // An object with a visual (flag 0x4000) at the position with a box volume of half-size half.
    vur::ziz::GameObject& Visual(const std::array<float, 3>& position, float half = 0.5f,
                                 std::uint32_t visualFlags = 0);
    // A floor: an object with a visual whose ambient light (its first linked light) has the colour.
    vur::ziz::GameObject& Floor(const std::array<float, 3>& position, std::uint32_t ambientColour);
    // The object stands on the floor alone: one floor contact in the world's contact list.
    void StandOn(vur::ziz::GameObject& object, vur::ziz::GameObject& floor);

private:
    WorldBuilder& world_;
};

// A mesh whose arrays the TangentMesh view points into.
struct OwnedTangentMesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<std::uint16_t> positionIndices;
    std::vector<std::uint16_t> textureIndices;

    Engine::Render::TangentMesh View() const {
        return {positions, normals, uvs, positionIndices, textureIndices};
    }
};

// Two triangles sharing an edge in the z = 0 plane (vertices 0 to 3 of the unit square), the second one's
// coordinates mirrored in u when mirrored is set.
OwnedTangentMesh SquareMesh(bool mirrored);
// Two triangles sharing vertex 0 whose coordinates turn the tangent by 90 degrees between them.
OwnedTangentMesh RightAngleMesh();
// A grid of cells x cells squares (two triangles each) in the z = 0 plane, its texture cut into four
// islands (a seam along the middle row and column, the right half mirrored).
OwnedTangentMesh SeamedGridMesh(std::uint32_t cells);

} // namespace Karnwick::Testing
