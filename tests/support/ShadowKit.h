// Object-shadow fixtures on top of WorldBuilder objects: owners with a kind-6 shadow controller and
// casters with a kind-28 render-effect selector set to the cloak.
//
//   WorldBuilder world{2};
//   vur::ziz::GameObject& owner = world.Object().At(0, 0, 0).Box({-1, -1, 0}, {1, 1, 2});
//   AddShadowController(owner);
#pragma once

#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"

namespace Karnwick::Testing {

// A kind-6 modifier with its controller; it becomes the object's shadow modifier.
Engine::World::Components::Modifier& AddShadowController(vur::ziz::GameObject& owner);
// A kind-28 modifier whose selector names the cloak effect.
Engine::World::Components::Modifier& AddCloak(vur::ziz::GameObject& object);

} // namespace Karnwick::Testing
