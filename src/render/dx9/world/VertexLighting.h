// Vertex colours lit on the CPU for draws without a device mesh or per-pixel lighting. Two models: the
// float model (ambient plus up to four lights in world space, channels clamped) and the packed model
// (per-vertex base colours, up to four lights added in object space with per-byte saturation, optional
// ambient add and modulation). The last result is kept: the same geometry under the same lights is not
// lit again. Main thread only.
#pragma once

#include "core/math/Transform.h"
#include "render/scene/LightsInterface.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::DX9::VertexLighting {

// Vertices from this index on get neither the ambient add nor the modulation of the packed model.
inline constexpr std::uint32_t PackedAmbientVertexLimit = 15000;

// One device colour (alpha 24-31, red 16-23, green 8-15, blue 0-7) per vertex. `expanded` is the world
// matrix with its axis scales multiplied in (rows 0-2 the axes, row 3 the translation); `world` and
// `flags` the transform it came from. Positions and normals are 3 floats a vertex; normals may be null.
const std::vector<std::uint32_t>& Compute(const Math::Transform::Value& expanded,
                                          const Math::Transform::Value& world,
                                          const Math::Transform::Flags& flags, const float* positions,
                                          const float* normals, std::uint32_t vertexCount,
                                          const LightSet& set);

// The packed model for one object into `out` (vertexCount colours); nothing without a matrix,
// positions, output or vertices.
void ComputeForObject(const Math::Transform::Value* world, const Math::Transform::Flags& flags,
                      const float* positions, const float* normals, std::uint32_t vertexCount,
                      const LightSet& set, std::uint32_t* out);

// 0xFF alpha and the clamped, rounded ambient in device order.
std::uint32_t AmbientColour(const LightSet& set);

// Per-byte saturating sum on the upper seven bits of each byte; with flags bit 7 the per-byte
// saturating difference a - b.
std::uint32_t CombineColour(std::uint32_t a, std::uint32_t b, std::uint32_t flags);

// The matrix of a transform with its axis scales multiplied into rows 0-2 and the fourth column
// (0, 0, 0, 1) when the scale flag is set; the value itself otherwise.
Math::Transform::Value ExpandWorldMatrix(const Math::Transform::Value& world,
                                         const Math::Transform::Flags& flags);

} // namespace Engine::Render::DX9::VertexLighting
