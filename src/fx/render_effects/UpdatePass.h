// The render effects' share of the per-step effects pass (fx/particles/UpdateEffects.h): one step of a
// kind-28 modifier's palette fade or dissolve.
#pragma once

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::FX::RenderEffects {

// A palette fade steps with the owner's step time (0 while the modifier is paused, backward while the
// time rewind plays back); without a fade, a sub-kind-0 selector's dissolve steps with the frame time
// unless paused. The parent is the object the pass's gathering started from.
void StepModifier(World::Components::Modifier& m, vur::ziz::GameObject* owner, vur::ziz::GameObject* parent,
                  float globalTime, float frameTime, bool rewinding);

} // namespace Engine::FX::RenderEffects
