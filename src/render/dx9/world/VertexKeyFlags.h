// The two flags of the pending vertex-program key that the lit draw sets for itself: the per-draw
// scalar, which the programs read as the extrusion distance (c29.w) and which pushes the vertices along
// their normals while it is not zero (the shells of a material), and the program of the instanced quads,
// which reads the packed layout (a base position, two edge vectors and four texture-coordinate pairs per
// quad, the corner's weights from stream 0).
#pragma once

#include "render/dx9/shaders/VertexShaderKey.h"

#include <cstdint>

namespace Engine::Render::DX9 {

class VertexShaderGenerator;

// The scalar the programs read now (c29.w of the constant copy).
float DrawScalar(const VertexShaderGenerator& generator);
// Stores the scalar, marking c29 dirty when it differs from the stored one (a NaN always differs), and
// sets the key's extrusion flag to (scalar != 0), marking the key dirty when the flag changes.
void SetDrawScalar(VertexShaderGenerator& generator, float scalar);

// The key of the instanced quads' program made from a pending key: the packed layout with a transform,
// a normal (the packed vertex's normal is (0, 0, 0, 1)), a vertex colour and one texture-coordinate set;
// no skinning, swapped sets, point size or tangent-space lights, which the packed vertex cannot feed.
VertexShaderVariantKey InstancedQuadKey(const VertexShaderVariantKey& key);
// Binds the instanced quads' program: the pending key becomes InstancedQuadKey of itself for the bind
// and is put back right after it (the key is marked dirty both times). False when the bind fails.
bool BindInstancedProgram(VertexShaderGenerator& generator, std::uint32_t boneLimit);

} // namespace Engine::Render::DX9
