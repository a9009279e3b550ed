// Whether an object shows the cloak effect: a render-effect selector among its modifiers that selects
// effect 6 (the effect the "dezuzazo_devivud" setting governs). Cloaked objects cast no object shadow and
// are drawn by the cloak pass when the setting is on.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Render {

inline constexpr unsigned CloakEffectNumber = 6;

// False in the first game and for an object whose active byte is clear.
bool HasCloakEffect(const vur::ziz::GameObject& object);

} // namespace Engine::Render
