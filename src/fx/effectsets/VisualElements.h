// What effect sets look up on objects: the effect root that slots are counted from, the elements of a
// visual whose alpha they animate (the layers of the visual's materials), and the byte wrap of alphas.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Render {
struct MaterialLayer;
}

namespace Engine::FX {

// Climbs from the object to its parent while the object is live, not yet visited and has flag bit 0; the
// first live object without that bit is the root. A dead or repeated object ends the walk, and the
// starting object is the root then.
vur::ziz::GameObject* EffectRoot(vur::ziz::GameObject* object);
// The root, replaced by its child in the slot (low byte) when the root has a visual and either a visual
// record or child objects; null when that child is missing.
vur::ziz::GameObject* EffectTarget(vur::ziz::GameObject* owner, std::uint32_t targetSlot);
// An element of the object's visual: the material tree, a list's child by listIndex, then that
// material's layer by elementIndex. Needs flag 0x4000 and a visual record with a material tree; null when
// any step is missing or an index is negative or out of range.
Render::MaterialLayer* FindVisualElement(vur::ziz::GameObject* object, std::int32_t listIndex,
                                         std::int32_t elementIndex);
// Whether the object has a visual whose element tree exists.
bool HasElementTree(const vur::ziz::GameObject* object);

inline constexpr std::uint32_t ElementFlag = 0x800; // the element flag that effect sets switch
std::uint8_t ElementAlpha(const Render::MaterialLayer& element);
void SetElementAlpha(Render::MaterialLayer& element, std::uint8_t alpha);
bool ElementFlagSet(const Render::MaterialLayer& element);
void SetElementFlag(Render::MaterialLayer& element, bool on);

// x truncated toward zero, modulo 256, into 0..255; 0 for a non-finite value.
std::uint8_t WrapByte(double x);

} // namespace Engine::FX
