// What the world asks of the modifier kinds when an object is spawned from a template, initialised, reset
// or re-parented: copying a template's modifiers and re-binding modifiers to their owner.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct Modifier;

// Resets or re-binds one modifier of the object (its run-time links); nothing for a null owner or
// modifier. Throws a logic error "Wind source bound before Wind::Init" for a wind source without the wind
// system.
void RebindModifier(vur::ziz::GameObject* object, Modifier* modifier);
// Re-binds every modifier of the object and of each of its children, with the object as their context.
void RebindChildModifiers(vur::ziz::GameObject* object);
// Replaces the object's modifiers by copies of the template's (nothing when the template has none). The
// time goes to the release of the replaced effect sets.
void CopyModifiers(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject, float time);

} // namespace Engine::World::Components
