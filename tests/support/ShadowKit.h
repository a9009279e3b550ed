// Object-shadow fixtures on top of WorldBuilder objects: owners with a kind-6 shadow controller and
// casters with a kind-28 render-effect selector set to the cloak.
//
//   WorldBuilder world{2};
//   vur::ziz::GameObject& owner = world.Object().At(0, 0, 0).Box({-1, -1, 0}, {1, 1, 2});
//   AddShadowController(owner);
#pragma once

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"

namespace Karnwick::Testing {

// A kind-6 modifier with its controller; it becomes the object's shadow modifier.
Engine::World::Components::Modifier& AddShadowController(vur::ziz::GameObject& owner);
// A kind-28 modifier whose selector names the cloak effect.
Engine::World::Components::Modifier& AddCloak(vur::ziz::GameObject& object);

// A square of side 2 around the origin at height z: four corners, two triangles facing up, one group.
Engine::Resource::MeshRecord ShadowSquare(float z);

// Gives the object a visual whose single material receives object shadows (material flag 0x80), or,
// with receives false, one that does not; the object lets go of it when the guard goes.
class ReceiverVisual {
public:
    explicit ReceiverVisual(vur::ziz::GameObject& object, bool receives = true);
    ~ReceiverVisual();
    ReceiverVisual(const ReceiverVisual&) = delete;
    ReceiverVisual& operator=(const ReceiverVisual&) = delete;

private:
    Engine::Render::Material material_;
    Engine::Render::ObjectVisual visual_;
    vur::ziz::GameObject& object_;
};

} // namespace Karnwick::Testing
