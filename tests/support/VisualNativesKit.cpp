/*
 * Prepares worlds and objects for tests of visual code. ProjectionScope lends a world its own
 * projection record and puts the former pointer back at its end; the two functions give an object
 * a visual or make a parent for existing objects.
 */
#include "support/VisualNativesKit.h"

#include "render/ObjectVisual.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Karnwick::Testing {

ProjectionScope::ProjectionScope(vur::ziz::WorldContainer& world)
    : world_(world), saved_(world.view.projection),
      projection_(std::make_unique<Engine::World::ViewProjection>()) {
    Engine::World::ViewProjection& p = *projection_;
    p.perspective = 1;
    p.horizontalScale = 100.0f;
    p.verticalScale = 50.0f;
    p.width = 640;
    p.height = 480;
    p.centreX = 320;
    p.centreY = 240;
    world.view.projection = projection_.get();
}

ProjectionScope::~ProjectionScope() {
    // The old pointer goes back before the member that owns the lent record is destroyed. Nested
    // scopes on one world must therefore end in reverse order.
    world_.view.projection = saved_;
}

vur::ziz::GameObject& WithVisual(vur::ziz::GameObject& object) {
    if (!object.visual)
        object.visual = Engine::World::Objects::NewObjectVisual();
    // The flag is set even when the object already had a visual, so flag and record agree
    // afterwards.
    object.flagWord |= vur::ziz::ObjectFlags::Visual;
    return object;
}

vur::ziz::GameObject& OwnerOfParts(WorldBuilder& world, std::initializer_list<vur::ziz::GameObject*> parts) {
    vur::ziz::GameObject& owner =
        world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Animated).Get();
    owner.animation.partList.parts.assign(parts);
    return owner;
}

} // namespace Karnwick::Testing
