/*
 * Collects what the strand builder needs for a modifier: shape points from the object's mesh and
 * the modifier's context object. BuildModifierStrands hands these to Build with the caller's
 * camera, which CameraOfView can derive from a view matrix.
 */
#include "fx/geometry/StrandSources.h"

#include "fx/geometry/Strands.h"
#include "fx/particles/Emit.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

namespace Engine::FX::EffectGeometry {

namespace {

constexpr std::uint32_t StrandKind = 23;

} // namespace

std::span<const Math::Vec3> StrandShapeOf(const vur::ziz::GameObject& object,
                                          std::vector<Math::Vec3>& scratch) {
    scratch.clear();
    const std::span<const float> positions = Particles::EmissionPositions(Particles::MeshOfObject(&object));
    // Leftover floats are ignored: seven give two points.
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        scratch.push_back({positions[i], positions[i + 1], positions[i + 2]});
    return scratch;
}

World::TransformValue CameraOfView(const Math::Matrix4& view) {
    World::TransformValue camera;
    Math::Matrix4 inverse;
    if (!Math::TryInvertMatrix4(inverse, view))
        return camera;
    // The fourth column is not copied; row 3 carries the position.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            camera.matrix.m[r][c] = inverse.m[r][c];
    camera.flags.hasTranslation = 1;
    camera.flags.hasRotation = 1;
    return camera;
}

bool BuildModifierStrands(const vur::ziz::GameObject& object, World::Components::Modifier& modifier,
                          const World::TransformValue& camera) {
    auto* parameters = World::Components::PayloadAs<StrandParameters>(modifier);
    if (modifier.kind != StrandKind || !parameters)
        return false;
    // Kept between calls for its capacity and shared by all of them, so calls must not overlap.
    static std::vector<Math::Vec3> shape;
    // With a null skin the skinned layout builds nothing.
    return Build(object, *parameters, StrandShapeOf(object, shape), nullptr, camera, modifier.context);
}

} // namespace Engine::FX::EffectGeometry
