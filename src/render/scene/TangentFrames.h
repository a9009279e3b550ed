// Tangent frames for per-pixel lit meshes: vertices split where the texture mapping allows no single
// frame, frames cached per mesh range while the mesh data stays the same, the lit vertex stream built
// from them; and the cached inverse of an object's transform that brings its lights into object space.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace Engine::Render {

struct TangentMesh {
    std::span<const float> positions;          // three floats a vertex
    std::span<const float> normals;            // three floats a vertex, or empty
    std::span<const float> textureCoordinates; // two floats each
    std::span<const std::uint16_t> positionIndices;
    std::span<const std::uint16_t> textureIndices; // as long as positionIndices
};

// The frame of one index of a range: the frame normal and the binormal.
struct TangentFrame {
    float normal[3] = {};
    float binormal[3] = {};
};

// The vertex the per-pixel lit draws read (44 bytes).
struct LitVertex {
    float position[3] = {};
    float normal[3] = {};
    float uv[2] = {};
    float binormal[3] = {};
};
static_assert(sizeof(LitVertex) == 44);

// One per mesh owner: the mesh arrays as last seen and the frames of each range asked for since.
class TangentFrameCache {
public:
    // The frames of the range (first index, index count), empty when the mesh or the range is not usable.
    const std::vector<TangentFrame>& FramesFor(const TangentMesh& mesh, std::uint32_t first, std::uint32_t count,
                                               bool mirror);
    // The lit vertices of the range from the given positions and texture coordinates (positionCount and
    // uvCount count vertices and coordinate pairs); false, with the list empty, when they do not fit.
    bool BuildLitVertices(const TangentMesh& mesh, std::uint32_t first, std::uint32_t count, bool mirror,
                          const float* positions, std::uint32_t positionCount, const float* uvs, std::uint32_t uvCount,
                          std::vector<LitVertex>& out);
    std::size_t RangeCount() const { return ranges_.size(); }

private:
    struct Range {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        bool mirror = false;
        std::vector<TangentFrame> frames;
    };
    bool SameMesh(const TangentMesh& mesh) const;

    std::vector<float> positions_;
    std::vector<float> normals_;
    std::vector<float> uvs_;
    std::vector<std::uint16_t> positionIndices_;
    std::vector<std::uint16_t> textureIndices_;
    bool seen_ = false;
    std::deque<Range> ranges_; // a returned frame list stays where it is while ranges are added
};

// The range's position indices after splitting and the vertex count they index.
struct TangentSplit {
    std::vector<std::uint32_t> indices;
    std::uint32_t vertexCount = 0;
};

// One frame per index of the range; false when an index is out of range or a value is not finite. split,
// when given, receives the rewritten triangle list.
bool ComputeTangentFrames(const TangentMesh& mesh, std::uint32_t first, std::uint32_t count, bool mirror,
                          std::vector<TangentFrame>& out, TangentSplit* split = nullptr);
// Unit area-weighted normals of the whole index list (three floats a vertex; zero where nothing adds).
void ComputeVertexNormals(const TangentMesh& mesh, bool mirror, std::vector<float>& out);

struct LightSpaceLight {
    Math::Vec3 position;
    Math::Vec3 direction; // the light's y axis in object space
    float meanScale = 0.0f;
};

// The inverse of an object's transform, worked out again only when the transform changes.
struct LightTransformCache {
    Math::Transform::Value transform;
    Math::Transform::Flags flags;
    Math::Transform::Value inverse;
    Math::Transform::Flags inverseFlags;
    float meanScale = 0.0f;
    std::uint8_t dependentValid[4] = {}; // cleared with every change; their owners fill them
    std::uint8_t valid = 0;

    void Update(const Math::Transform::Value& m, const Math::Transform::Flags& f);
    LightSpaceLight TransformLight(const Math::Transform::Value& light, const Math::Transform::Flags& lightFlags) const;
};

// Whether a material draws its shadowed pass: shadows on, the second game, a word with 0x280, pass flag
// 0x10000 and a or b set.
bool UsesShadowedMaterialPass(std::uint32_t word, std::uint32_t passFlags, bool a, bool b);

} // namespace Engine::Render
