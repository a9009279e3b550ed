/*
 * Pairs a definition's colours and extensions words, index by index, as the two ends of one colour
 * record, and obtains handles for source objects.
 */
#include "fx/Particles.h"

namespace Engine::FX::Particles {

ColorRecord Definition::Colors() const {
    ColorRecord record;
    for (int i = 0; i < 4; ++i) {
        record.minimum[i] = colours[i];
        record.maximum[i] = extensions[i];
    }
    return record;
}

Resource::References::HandlePtr MakeSourceHandle(vur::ziz::GameObject* object) {
    return object ? Resource::References::AcquireByObject(object) : nullptr;
}

} // namespace Engine::FX::Particles
