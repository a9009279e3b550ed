// The refresh of an object after loading or activation, and moving an object onto another.
#include "animation/objects/ObjectAnimation.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/wind/Wind.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/hierarchy/ParentWalk.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicNodeState.h"
#include "world/objects/ObjectRegistry.h"

namespace vur::ziz {
namespace {

namespace Objects = Engine::World::Objects;

// Whether the refresh of the object first refreshes the object its initial transform is relative to.
bool RefreshesParentFirst(const GameObject& object) {
    return IsAttached(object) && !(object.flagWord & ObjectFlags::PartObject) && object.parent;
}

void RefreshOne(GameObject& object) {
    object.FollowParent();
    if ((object.flagWord & ObjectFlags::Visual) && object.visual) {
        Engine::Render::ObjectVisual& visual = *object.visual;
        Engine::World::ResetGraphicNodeState(visual.graphicTree, visual.emitterSet.get());
        Engine::World::ResetGraphicNodeState(visual.materialTree, visual.emitterSet.get());
        visual.treesReset = 1;
    }
    if (object.flagWord & ObjectFlags::Behaviour) {
        object.displayScaleSet = 0;
        for (std::size_t i = 0; i < object.modifiers.size() && Objects::IsLive(&object); ++i)
            Engine::World::Components::RebindModifier(&object, object.modifiers[i]);
    }
    if (Objects::IsLive(&object))
        Engine::FX::Wind::ResetObjectState(&object);
}

} // namespace

void GameObject::RebindAfterLoad() {
    // Parents first, from the top: the chain of first parents is walked up front, so that a chain that
    // comes back to an object met before ends there.
    Engine::World::ParentWalk walk;
    walk.Visit(this);
    for (GameObject* o = this; RefreshesParentFirst(*o) && walk.Visit(o->parent);)
        o = o->parent;
    const auto& chain = walk.Chain();
    for (std::size_t i = chain.size(); i-- > 0;)
        RefreshOne(*chain[i]);
}

void GameObject::MoveToObject(GameObject* other, int mode) {
    if (!Objects::IsLive(this) || !Objects::IsLive(other))
        return;
    const int game = Engine::Core::CurrentGame();
    const bool wasAttached = IsAttached(*this);
    const bool otherFirst = (game == 2 && mode == 1) ? IsAttached(*other) : wasAttached;
    if (otherFirst)
        other->UpdateAttachedTransform();
    Engine::World::TransformValue& world = worldTransform;
    const Engine::World::TransformValue& target = other->worldTransform;
    if (mode == 1 && game == 0) {
        world = target;
    } else {
        if (mode == 1) {
            for (int row = 0; row < 3; ++row)
                world.matrix.SetAxis(row, target.matrix.Axis(row));
            world.flags.hasRotation |= target.flags.hasRotation;
        }
        world.matrix.SetTranslation(target.matrix.Translation());
        world.flags.hasTranslation = 1;
    }
    if (wasAttached)
        UpdateLocalFromWorld();
    if (flagWord & ObjectFlags::FollowsOffset)
        Engine::Animation::EvaluateObjectPose(this, 3);
    if (mode == 1 && (flagWord & ObjectFlags::Dynamics) && dynamics)
        dynamics->recordFlags |= 0x800000u;
}

} // namespace vur::ziz
