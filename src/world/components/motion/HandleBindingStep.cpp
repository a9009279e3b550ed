// Kinds 38 and 43: an object that takes the rotation (38) or the position (43) of another object named
// by a resource key, once that object is loaded and live.
#include "world/components/motion/SimpleMotion.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::World::Components {

std::shared_ptr<vur::ziz::GameObject> HandleBindingTarget(const HandleBinding& payload) {
    if (!payload.handle || !payload.handle->object)
        return {};
    return Objects::SharedFromPointer(
        Objects::LivePointer(static_cast<const vur::ziz::GameObject*>(payload.handle->object)));
}

void UpdateHandleBinding(HandleBinding& payload, vur::ziz::GameObject& object) {
    const std::shared_ptr<vur::ziz::GameObject> bound = HandleBindingTarget(payload);
    if (!bound)
        return;
    Math::Transform::Value& world = object.worldTransform.matrix;
    const Math::Transform::Value& source = bound->worldTransform.matrix;
    if (payload.variant == 1) {
        world.SetTranslation(source.Translation());
    } else {
        for (int row = 0; row < 3; ++row)
            world.SetAxis(row, source.Axis(row));
        object.worldTransform.flags.hasRotation = 1;
    }
    // An object whose parent is gone keeps its old local transform.
    if (vur::ziz::IsAttached(object) && object.attachParent && !Objects::IsLive(object.attachParent))
        return;
    object.UpdateLocalFromWorld();
}

} // namespace Engine::World::Components
