// The render effects' part of the per-step effects pass (palette fades and dissolves).
#pragma once

namespace Engine::Core {
struct EffectsPass;
}

namespace Engine::FX::RenderEffects {

void UpdatePass(const Core::EffectsPass& pass);

} // namespace Engine::FX::RenderEffects
