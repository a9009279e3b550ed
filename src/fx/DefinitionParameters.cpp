/*
 * Connects numbered parameters to the fields of a particle definition in two separate numberings:
 * one for the words a definition carries, listed in NamedParameters, and one for the fields that
 * scripts reach by pointer.
 */
#include "fx/DefinitionParameters.h"

#include <bit>

namespace Engine::FX {

void PlaceNamedParameters(Particles::Definition& definition) {
    // The word's bits are reinterpreted, not converted: 0x3F800000 becomes 1.0.
    for (const NamedParameter& named : NamedParameters)
        definition.*named.field = std::bit_cast<float>(definition.Parameter(named.number));
}

float* ScriptParameterField(Particles::Definition& d, std::int32_t number) {
    Particles::ShapeRecord& s = d.shape;
    Particles::LifeTiming& t = d.timing;
    Particles::StepParameters& m = d.motion;
    Particles::RotationRange& r = m.rotations[0];
    // The position in this list is the script's number, so inserting or reordering entries
    // renumbers those that follow. Entry 32 stays null as a placeholder that keeps the force
    // field's floats at 33 and 34.
    float* const fields[ScriptParameterCount] = {
        &s.offset.y,
        &s.extentA,
        &s.extentB,
        &s.extentC,
        &s.speedMin,
        &s.speedMax,
        &s.angleA,
        &s.angleB,
        &s.sizeMin,
        &s.sizeMax,
        &s.radiusMin,
        &s.radiusMax,
        &t.lifeMin,
        &t.lifeMax,
        &t.fadeOutMin,
        &t.fadeOutMax,
        &t.fadeInMin,
        &t.fadeInMax,
        &d.growFactor,
        &m.gravity.x,
        &m.gravity.y,
        &m.gravity.z,
        &m.dragFactor,
        &m.floorOffset,
        &m.floorRestitution,
        &m.ceilingOffset,
        &m.ceilingRestitution,
        &r.angleMin,
        &r.angleMax,
        &r.spinMin,
        &r.spinMax,
        &d.baseRate,
        nullptr,
        &d.forceField.strength,
        &d.forceField.second,
    };
    return number >= 0 && number < ScriptParameterCount ? fields[number] : nullptr;
}

} // namespace Engine::FX
