#include "animation/AnimationPass.h"

namespace Engine::Animation {

PassRegisters& Registers() {
    static PassRegisters registers;
    return registers;
}

void RunValuePrograms(ValuesRecord*, const void*) {}

void PlayObject(vur::ziz::GameObject*) {}

void RunAnimatedObjectPass(std::pmr::memory_resource&, vur::ziz::WorldContainer&, World::ActivationGroup&) {}

} // namespace Engine::Animation
