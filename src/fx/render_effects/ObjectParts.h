// What the palette fade and the dissolve change on an object: the children of its visual's material
// list and their first elements, the colour of its shadow, and its linked kind-30 modifiers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Render {
struct MaterialLayer;
}
namespace Engine::Resource {
struct ListNode;
}

namespace Engine::FX::RenderEffects {

inline constexpr std::uint32_t ModifierDisabled = 0x2000000;
inline constexpr std::uint32_t ElementTranslucent = 0x10;
inline constexpr std::uint32_t ElementOpaque = 0x800;

// The visual's material tree when it is a list (flag 0x4000 and a visual record needed), or null.
Resource::ListNode* VisualList(vur::ziz::GameObject* object);
// Whether list child `index` is a material (type 5).
bool IsMaterialChild(const Resource::ListNode& list, std::size_t index);
// The first element of list child `index` when it is a material with elements, or null.
Render::MaterialLayer* FirstElement(Resource::ListNode& list, std::size_t index);
// Sets (on) or clears flag 0x2000000 of the object's kind-30 modifiers whose payload id is linkId;
// nothing for a negative linkId.
void SwitchLinkedModifiers(vur::ziz::GameObject* object, std::int32_t linkId, bool on);

} // namespace Engine::FX::RenderEffects
