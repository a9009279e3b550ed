// How the renderers draw particles: each visible particle is the system's template object, moved, turned
// and scaled onto the particle for the length of a callback. PrepareDrawState gives the transform that
// places a whole system; UpdateParticleAttachments (once per step, from the effects pass) refreshes the
// wave-deformation copies that particles of a waving template carry. Two small matrix helpers serve the
// strand geometry. Main thread only.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/objects/TransformValue.h"

#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX {

// A frame relative to another: position, first and second axis; invalid when the inverse does not exist
// or the product is not finite.
struct Frame {
    bool valid = false;
    Math::Vec3 position;
    Math::Vec3 axisX;
    Math::Vec3 axisY;
};

// The frame of the product of a's inverse and b (the inverse alone without b): its translation row and its
// first two rows normalised.
Frame RelativeFrame(const World::TransformValue& a, bool scaleA, const World::TransformValue* b, bool scaleB);

namespace Particles {

struct Definition;
struct Particle;
struct Runtime;

using DrawTransform = World::TransformValue;
using DeformationRecords = std::vector<WaveDeformation::Deformer>;
// Called once per visible particle with the template object placed on it and the particle's
// wave-deformation records (null for none).
using ParticleCallback = void (*)(void* context, vur::ziz::GameObject* templateObject,
                                  const DeformationRecords* records);

// 1 through the life phase; over a fade phase, rising or falling with the definition's fade flags.
float FadeFactor(const Particle& particle, const Definition& definition);
// The system's placement: identity (no flags) unless the definition keeps its particles relative to the
// object (extended bits 9: translation, 10: rotation); in the third game a bound instance's emitter
// transform under its source.
DrawTransform& PrepareDrawState(DrawTransform& out, const Definition& definition,
                                const World::TransformValue& objectTransform, const Runtime& runtime);
// Calls f for every visible particle of the object's runtime. False when the walk was cut short: the
// registry moved on (objects were destroyed), the runtime went or the object let it go. The template
// object has its own transform again whenever the call returns.
bool ForEachVisibleParticle(vur::ziz::GameObject* object, const std::shared_ptr<Runtime>& runtime,
                            const World::TransformValue& objectTransform, ParticleCallback f, void* context);
// Rebuilds the item entries of every live instance: one wave-deformation copy of the template per visible
// particle when the template waves, none otherwise.
void UpdateParticleAttachments(Runtime& runtime, Definition& definition, float frameTime, double gameTime);
// Rows 0 to 2 the axes (times their scale with applyScale and the scale flag), row 3 the translation.
Math::Matrix4 TransformToMatrix4(const World::TransformValue& value, bool applyScale);

} // namespace Particles
} // namespace Engine::FX
