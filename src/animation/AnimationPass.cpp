/*
 * Holds the one register set shared by the pass and forwards playback to UpdateObjectAnimation,
 * while the other two steps have empty bodies.
 */
#include "animation/AnimationPass.h"

#include "animation/ObjectAnimation.h"

namespace Engine::Animation {

PassRegisters& Registers() {
    static PassRegisters registers;
    return registers;
}

void RunValuePrograms(ValuesRecord*, const void*) {}

void PlayObject(vur::ziz::GameObject* object) {
    UpdateObjectAnimation(object);
}

void RunAnimatedObjectPass(std::pmr::memory_resource&, vur::ziz::WorldContainer&, World::ActivationGroup&) {}

} // namespace Engine::Animation
