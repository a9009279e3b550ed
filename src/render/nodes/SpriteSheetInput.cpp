/*
 * Flattens a particle definition and its runtime into the plain records that the quad builder
 * reads. GatherSpriteSheetInput fills the effect once, then adds one system per existing instance,
 * choosing its billboard axes from the emitter's rows or the instance's own and the camera's axes.
 * The result refers to particles by pool block and borrows colour pointers, so it has to be used
 * while the runtime still holds the same particles.
 */
#include "render/nodes/SpriteSheetInput.h"

#include "core/AppState.h"
#include "fx/Particles.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Runtime.h"
#include "fx/particles/StepOperations.h"

#include <algorithm>

namespace Engine::FX {

namespace {

// Rows 0 to 2 of a transform's rotation, or of an instance's own 4 x 3 transform widened to a matrix.
void RowsOf(const Math::Transform::Value& transform, Math::Vec3 (&rows)[3]) {
    for (int r = 0; r < 3; ++r)
        rows[r] = transform.Axis(r);
}

void RowsOf(const Particles::EmitterRows& own, Math::Vec3 (&rows)[3]) {
    const Math::Matrix4 m = Math::Expand4x3ToMatrix(own.m);
    for (int r = 0; r < 3; ++r)
        rows[r] = {m.m[r][0], m.m[r][1], m.m[r][2]};
}

} // namespace

CameraAxes CameraAxes::OfView(const Math::Matrix4& view) {
    CameraAxes out;
    // With row vectors a world axis is a column of the view matrix, so each is read down the rows;
    // the translation in row 3 is left out.
    out.right = {view.m[0][0], view.m[1][0], view.m[2][0]};
    out.up = {view.m[0][1], view.m[1][1], view.m[2][1]};
    out.depth = {view.m[0][2], view.m[1][2], view.m[2][2]};
    return out;
}

void CameraAxes::Rows(float (&out)[2][3]) const {
    out[0][0] = right.x, out[0][1] = right.y, out[0][2] = right.z;
    out[1][0] = up.x, out[1][1] = up.y, out[1][2] = up.z;
}

SpriteSheetEffect SpriteSheetEffectOf(const Particles::Definition& d) {
    SpriteSheetEffect effect;
    effect.flags = {d.flagsA, d.flagsB, Core::CurrentGame() == 0};
    effect.columns = d.gridColumns;
    effect.rows = d.gridRows;
    effect.fadeFactor = d.growFactor;
    const Particles::ColorRecord colours = d.Colors();
    for (int i = 0; i < 4; ++i)
        effect.colours[i] = colours.minimum[i];
    return effect;
}

void GatherSpriteSheetInput(const Particles::Definition& d, const Particles::Runtime& runtime,
                            const Math::Transform::Value& transform, const CameraAxes& camera,
                            SpriteSheetInput& input) {
    input.effect = SpriteSheetEffectOf(d);
    input.systems.clear();
    const bool thirdGame = Core::CurrentGame() == 2;
    const Math::Vec3 view[3] = {camera.right, camera.up, camera.depth};
    Math::Vec3 given[3];
    RowsOf(transform, given);
    for (const std::unique_ptr<Particles::Instance>& instance : runtime.instances) {
        // Empty entries are skipped, so a system's index need not match its instance's.
        if (!instance)
            continue;
        const Particles::SlotRange& slots = instance->slots;
        SpriteSheetSystem& system = input.systems.emplace_back();
        // An instance without an allocation still gets an entry, but an inactive one, which the
        // quad builder and the count below pass over.
        system.active = slots.allocated != 0;
        // A range never holds more particles than its capacity, whatever its count says.
        system.count = static_cast<std::uint16_t>(std::min<std::uint32_t>(slots.count, slots.capacity));
        system.firstBlock = slots.firstBlock;
        Math::Vec3 own[3];
        // The array stays unset without an own transform; the selection below then reads the
        // emitter's rows instead.
        if (instance->hasTransform)
            RowsOf(instance->transform, own);
        // The definition names no orientation bytes: the primary flags choose the axes.
        Particles::SelectQuadAxes(system.axes, 0, 0, d.flagsA, instance->hasTransform ? own : given, view,
                                  thirdGame);
        // The builder indexes these entries by particle up to the count, so a shorter array is not
        // used at all. The pointer is borrowed: the quads must be built before that storage
        // changes. Setting it also makes the builder work out every particle's colour singly,
        // without the colour table.
        if (!slots.colors.empty() && slots.colors.size() >= system.count)
            system.particleColours = slots.colors.data();
    }
}

// An upper bound on the quads: the builder also cuts off runs that reach past the end of the pool,
// which this sum does not.
std::size_t SpriteSheetParticleCount(const SpriteSheetInput& input) {
    std::size_t total = 0;
    for (const SpriteSheetSystem& system : input.systems)
        if (system.active)
            total += system.count;
    return total;
}

} // namespace Engine::FX
