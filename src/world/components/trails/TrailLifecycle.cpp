// Making, copying, resetting and switching trails.
#include "render/SceneTrails.h"
#include "resources/Requests.h"
#include "world/components/framework/Modifier.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"

#include <algorithm>
#include <memory>

namespace Engine::World::Components {

Trail::Trail(const Trail& other)
    : bones(other.bones), mode(other.mode), smooth(other.smooth), ownSpace(other.ownSpace),
      centred(other.centred), swappedTexture(other.swappedTexture), segmentInterval(other.segmentInterval),
      trailId(other.trailId), pointOffset(other.pointOffset), owner(other.owner),
      graphicObject(other.graphicObject), rings(other.rings), previous(other.previous), head(other.head),
      accumulator(other.accumulator), segmentTimer(other.segmentTimer), lastTime(other.lastTime),
      valid(other.valid) {
    // The destructor gives one use back per trail, so the copied pointer needs a use of its own.
    AddRefGraphicTree(graphicObject);
}

Trail::~Trail() {
    // The range covers the trail's own bytes, graphicObject among them, so a request that
    // completes later has no slot here to write to.
    Resource::Requests::WithdrawSlots(this, this + 1);
    ReleaseGraphicTree(graphicObject);
}

// Settings, owner, graphic object and lastTime stay. With the rings empty and valid cleared,
// BuildTrailGeometryInto produces nothing until sampling has filled them again.
void ResetTrail(Trail& trail) {
    trail.rings.clear();
    trail.previous.clear();
    trail.head = 0;
    trail.accumulator = 0.0;
    trail.segmentTimer = 0.0;
    trail.valid = 0;
}

Trail* CreateTrail(vur::ziz::GameObject* owner, Modifier* modifier, const Trail* templateTrail) {
    if (!modifier)
        return nullptr;
    auto trail = templateTrail ? std::make_shared<Trail>(*templateTrail) : std::make_shared<Trail>();
    trail->owner = owner;
    // Drops the samples copied from the template, which belong to another ribbon.
    ResetTrail(*trail);
    // Has to come before the assignment below, which gives up the modifier's hold on the old
    // payload. The kind test keeps payloads of other types away from the trail renderer.
    if (modifier->payload && modifier->kind == TrailKind)
        Render::ForgetSceneTrail(modifier->payload.get());
    modifier->payload = trail;
    if (!templateTrail)
        modifier->flags |= ModifierActive;
    // The modifier's payload owns the trail; the returned pointer is valid as long as that payload
    // lives.
    return trail.get();
}

bool HasTrail(const vur::ziz::GameObject* object) {
    return object && std::any_of(object->modifiers.begin(), object->modifiers.end(),
                                 [](const Modifier* m) { return m && m->kind == TrailKind && m->payload; });
}

void SetTrailEnabled(vur::ziz::GameObject* object, std::int32_t trailId, bool enabled) {
    if (!object || !object->animation.aiEnabled)
        return;
    for (Modifier* m : object->modifiers) {
        Trail* trail = m && m->kind == TrailKind ? PayloadAs<Trail>(*m) : nullptr;
        if (!trail || (trailId != -1 && trail->trailId != trailId))
            continue;
        const bool current = !(m->flags & ModifierSuspended);
        // Asking for the state a trail already has keeps its ribbon. After a real change the old
        // samples would join up with the bone's new position.
        if (current != enabled)
            ResetTrail(*trail);
        if (enabled)
            m->flags &= ~ModifierSuspended;
        else
            m->flags |= ModifierSuspended;
    }
}

void SetTrailStyle(vur::ziz::GameObject* object, std::int32_t trailId, std::uint8_t value) {
    if (!object)
        return;
    for (Modifier* m : object->modifiers) {
        Trail* trail = m && m->kind == TrailKind ? PayloadAs<Trail>(*m) : nullptr;
        // One value sets both bytes, so this call cannot centre a ribbon without also swapping its
        // texture axes.
        if (trail && (trailId == -1 || trail->trailId == trailId))
            trail->centred = trail->swappedTexture = value;
    }
}

void CopyTrailGraphic(vur::ziz::GameObject* object, const vur::ziz::GameObject* source) {
    const auto firstPlain = [](const vur::ziz::GameObject* o) -> Trail* {
        if (!o)
            return nullptr;
        for (Modifier* m : o->modifiers)
            if (Trail* trail = m && m->kind == TrailKind ? PayloadAs<Trail>(*m) : nullptr;
                trail && trail->trailId == 0)
                return trail;
        return nullptr;
    };
    Trail* to = firstPlain(object);
    const Trail* from = firstPlain(source);
    // Copying a trail's graphic to itself would change nothing, so the use counts are left alone.
    if (!to || !from || to == from)
        return;
    Resource::GraphicObject* old = to->graphicObject;
    // The new use is taken before the old one is returned; if both trails already share the
    // object, its count ends where it began.
    AddRefGraphicTree(from->graphicObject);
    to->graphicObject = from->graphicObject;
    ReleaseGraphicTree(old);
}

} // namespace Engine::World::Components
