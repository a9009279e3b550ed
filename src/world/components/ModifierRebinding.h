// What the world asks of the modifier kinds when an object is refreshed after loading or a part takes
// over a variant: re-binding one modifier and copying a template's modifiers.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct Modifier;

// Resets or re-binds one modifier of the object after its (re)initialisation.
void RebindModifier(vur::ziz::GameObject* object, Modifier* modifier);
// Replaces the object's modifiers by deep copies of the template's.
void CopyModifiers(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject, float time);

} // namespace Engine::World::Components
