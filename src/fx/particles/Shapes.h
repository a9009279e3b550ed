// Where a new particle starts and how fast it leaves: the nine emission shapes placed in the emitter's
// frame, the emitter's mesh (a random vertex, or a random point of a random triangle the particle then
// sticks to), bones, and the initial velocity modes. Stuck particles are placed again every step from their
// barycentric weights or bone-space offset.
#pragma once

#include "fx/particles/Spawn.h"

namespace Engine::FX::Particles {

struct MeshFlags {
    bool stickToTriangles = false;
    bool offsetAlongNormal = false;
};

// The frame origin moved by the shape kind's draws, then by the shape offset.
Math::Vec3 SampleShapePoint(const EmitterFrame& frame, const ShapeRecord& shape);
// point -= row 1 * y, row 0 * x, row 2 * z, each only when that component is not 0.
void ApplyShapeOffset(Math::Vec3& point, const EmitterFrame& frame, const Math::Vec3& offset);
// Modes 0 to 3 (mode 4 and any other give zero, without a draw).
Math::Vec3 SampleInitialVelocity(const EmitterFrame& frame, const ShapeRecord& shape,
                                 const Math::Vec3& position);
// Places the particle on the context's mesh (shape kind 6 only); false when there is no usable mesh.
bool EmitFromMesh(Particle& particle, const EmissionContext& context, const EmitterFrame& frame,
                  const ShapeRecord& shape, MeshFlags flags);
// The world position of a mesh-stuck particle from its triangle and weights (the particle's own position
// when the mesh cannot place it). With the normal flag the weighted normals times the normal offset are
// added, and their sum also goes to normalOut when given.
Math::Vec3 SampleMeshPoint(const Particle& particle, const EmissionContext& context, bool withNormal,
                           Math::Vec3* normalOut);
// The world position of a bone-stuck particle of the object; its own position when the bone is gone.
Math::Vec3 SampleBonePoint(const Particle& particle, const vur::ziz::GameObject* object);

} // namespace Engine::FX::Particles
