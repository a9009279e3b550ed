// Objects and worlds for the visual natives' tests: a projection record given to a world for a scope, a
// visual record given to an object, and an object with children (parts) that has no visual.
//
//   ProjectionScope projection(world.World());   // perspective, identity view, scales 100 and 50, 640 x 480
//   GameObject& shown = WithVisual(world.Object().Get());
//   GameObject& owner = OwnerOfParts(world, {&shown});
#pragma once

#include "support/WorldBuilder.h"
#include "world/view/ViewProjection.h"

#include <initializer_list>
#include <memory>

namespace Karnwick::Testing {

class ProjectionScope {
public:
    explicit ProjectionScope(vur::ziz::WorldContainer& world);
    ~ProjectionScope();
    ProjectionScope(const ProjectionScope&) = delete;
    ProjectionScope& operator=(const ProjectionScope&) = delete;

    Engine::World::ViewProjection& Projection() { return *projection_; }

private:
    vur::ziz::WorldContainer& world_;
    Engine::World::ViewProjection* saved_;
    std::unique_ptr<Engine::World::ViewProjection> projection_;
};

// Gives the object a visual record (flag 0x4000) when it has none.
vur::ziz::GameObject& WithVisual(vur::ziz::GameObject& object);

// A registered object with children (flag 0x2) and no visual, whose part list holds the parts.
vur::ziz::GameObject& OwnerOfParts(WorldBuilder& world, std::initializer_list<vur::ziz::GameObject*> parts);

} // namespace Karnwick::Testing
