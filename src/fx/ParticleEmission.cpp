/*
 * Forwards emission requests to one process-wide callable, which SetEmissionSink swaps. The sink
 * runs synchronously inside TriggerEmission, on the caller's thread.
 */
#include "fx/ParticleEmission.h"

namespace Engine::FX::Particles {
namespace {

EmissionSink& Sink() {
    static EmissionSink sink;
    return sink;
}

} // namespace

void TriggerEmission(vur::ziz::GameObject* particleObject, const float (&point)[3],
                     const Math::Transform::Value* transform) {
    if (Sink())
        Sink()(particleObject, point, transform);
}

EmissionSink SetEmissionSink(EmissionSink sink) {
    // Moving leaves the stored function in an unspecified state, which the assignment that follows
    // replaces.
    EmissionSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

} // namespace Engine::FX::Particles
