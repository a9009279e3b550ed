// How the selected object hangs together with others: attaching it to a parent and detaching it, hiding
// and showing it (a hidden object lets go of its parent), its children by slot and by model, its place in
// the current world and the super world, the object its visual belongs with, and the running object
// itself.
#include "ai/natives/objects/ObjectNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "ai/instances/Instance.h"
#include "ai/objects/ObjectEvents.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Objects::Live;
using Objects::RefOf;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

constexpr std::uint32_t HiddenBit = 0x400000u;
constexpr std::uint32_t ReexpressedRest = Flags::FollowsOffset | Flags::Attached | Flags::Animated;
// No hierarchy is deeper than this; a longer walk has met a cycle.
constexpr int LongestChain = 4096;

// Whether candidate is object or hangs below it.
bool IsSelfOrBelow(const GameObject* candidate, const GameObject* object) {
    for (int depth = 0; candidate && depth < LongestChain; ++depth) {
        if (candidate == object)
            return true;
        if (!Objects::IsAttached(*candidate))
            return false;
        candidate = candidate->attachParent;
    }
    return true;
}

// An attached object that does not compose its chain is listed for the chain pass when an ancestor does.
void ListForChainPass(GameObject& o) {
    vur::ziz::WorldContainer* world = World::Session().currentWorld;
    if (!world || (o.flagWord & Flags::PartObject) || !Objects::IsAttached(o))
        return;
    if (Core::CurrentGame() != 0 && !o.hierarchyFlag)
        return;
    const GameObject* ancestor = o.attachParent;
    for (int depth = 0; ancestor && depth < LongestChain; ++depth) {
        if (ancestor->flagWord & Flags::PartObject) {
            World::AddUniquePointerPair(world->partAttachedList, &o, 0);
            return;
        }
        if (!Objects::IsAttached(*ancestor) || !(ancestor->flagWord & Flags::Visual))
            return;
        ancestor = ancestor->attachParent;
    }
}

ObjectRef AttachTo(ObjectArg parentArg, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return {};
    GameObject* previous = o->attachParent;
    const ObjectRef pushed = Objects::IsAttached(*o) ? RefOf(previous) : ObjectRef{};
    GameObject* parent = Live(parentArg);
    if (!parent && Core::CurrentGame() != 0) {
        o->Detach();
        return {};
    }
    // A parent that is the object itself or hangs below it would close a cycle.
    if (parent && IsSelfOrBelow(parent, o))
        return pushed;
    const bool wasAttached = Objects::IsAttached(*o);
    o->PrepareAttachment(0xFFFFFFFFu);
    GameObject* old = wasAttached ? previous : nullptr;
    // The object hangs from the parent and takes its transform from it.
    o->parent = parent;
    o->attachParent = parent;
    o->UpdateLocalFromWorld();
    if (old != parent && parent && (o->flagWord & ReexpressedRest) == ReexpressedRest) {
        const World::TransformValue inWorld = World::Objects::IsLive(old)
                                                  ? Compose(o->attachmentOffset, old->worldTransform)
                                                  : o->attachmentOffset;
        World::SetMatrixAndFlags(o->attachmentOffset,
                                 Compose(inWorld, World::Inverse(parent->worldTransform)));
    }
    ListForChainPass(*o);
    return pushed;
}

void DetachNative(Selected selected) {
    if (GameObject* o = Live(selected))
        o->Detach();
}

ObjectRef GetSelf() {
    return RefOf(World::Objects::LivePointer(Regs.currentObject));
}

std::int32_t IsInCurrentWorld(Selected selected) {
    const GameObject* o = Live(selected);
    const vur::ziz::WorldContainer* world = World::Session().currentWorld;
    return o && world && World::ListHolds(world->objects, o) ? 1 : 0;
}

void MoveToSuperWorld(Selected selected) {
    GameObject* o = Live(selected);
    vur::ziz::WorldContainer* super = World::Session().superWorld;
    if (!o || !o->homeWorld || !super || o->homeWorld == super)
        return;
    if (o->flagWord & Flags::SpawnedCopy) {
        World::RemovePointerPair(o->homeWorld->objects, o);
        World::AddUniquePointerPair(super->objects, o, 0);
    }
    o->homeWorld = super;
}

// An object with a visual record: the object the record names (its first linked object); a proxy of an
// animated object: the owner of the skeleton it uses; none otherwise.
ObjectRef GetVisualOwner(Selected selected) {
    const GameObject* o = Live(selected);
    if (!o)
        return {};
    if (o->flagWord & Flags::Visual)
        return RefOf(o->visual ? o->visual->links.objects[0] : nullptr);
    if (o->flagWord & Flags::Animated)
        return RefOf(o->animation.partList.owner);
    return {};
}

ObjectRef GetChildBySlot(std::int32_t slot, Selected selected) {
    const GameObject* o = Live(selected);
    return o ? RefOf(o->FindChildBySlot(static_cast<std::uint8_t>(slot))) : ObjectRef{};
}

std::int32_t GetAnimationFlagBit(Selected selected) {
    const GameObject* o = Live(selected);
    return o ? (o->animation.animationFlags >> 1) & 1 : 0;
}

void SetObjectHidden(bool hidden, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    const std::uint32_t w = o->PackedStateFlags() & 0xFFBF0000u;
    if (hidden && !o->state.removed) {
        o->SetStateFlags(w | HiddenBit);
        if (World::Objects::IsLive(o) && Objects::IsAttached(*o) && o->hierarchyFlag && !o->parent)
            Objects::LetGoOfParent(*o);
    } else if (!hidden && o->state.removed) {
        o->SetStateFlags(w);
        if ((o->flagWord & Flags::Scripted) && World::Objects::IsLive(o)) {
            SendObjectEvent(o, 5, true);
            if (World::Objects::LivePointer(o)) // the handler may have freed it
                SendObjectEvent(o, 4, true);
        }
    }
}

std::int32_t CollectChildrenOfModel(Key model, RefArray<std::int32_t> tokens, std::int32_t capacity,
                                    Selected selected) {
    const GameObject* o = Live(selected);
    const vur::ziz::WorldContainer* world = World::Session().currentWorld;
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!o || !world || !loader || !tokens.at)
        return 0;
    const std::optional<void*> loaded = loader->FindLoaded(model.value);
    if (!loaded || !*loaded)
        return 0;
    std::int32_t count = 0;
    for (const vur::ziz::ObjectEntry& entry : world->objects) {
        if (count >= capacity || !tokens.Has(count))
            break;
        const GameObject* child = entry.IsValid() ? entry.object : nullptr;
        if (!child || !World::Objects::IsLive(child) || !child->state.listed || child->state.removed ||
            !Objects::IsAttached(*child) || child->attachParent != o || !child->aiInstance ||
            child->aiInstance->model != *loaded)
            continue;
        tokens.Set(static_cast<std::uint32_t>(count),
                   static_cast<std::int32_t>(World::Objects::TokenOf(child)));
        ++count;
    }
    return count;
}

constexpr NativeRow HierarchyTable[] = {
    Row<AttachTo, Selection::Reset>(8156),
    Row<DetachNative, Selection::Reset>(8157),
    Row<GetSelf, Selection::Untouched>(8112),
    Row<IsInCurrentWorld, Selection::Reset>(8160),
    Row<MoveToSuperWorld, Selection::Reset>(8481),
    Row<GetChildBySlot, Selection::Reset>(13014),
    Row<GetVisualOwner, Selection::Reset>(8187),
    Row<GetAnimationFlagBit, Selection::Reset>(13015),
    EventRow<SetObjectHidden, Selection::Reset>(8153),
    Row<CollectChildrenOfModel, Selection::Reset>(8201),
};

} // namespace

NativeRows ObjectHierarchyRows() {
    return HierarchyTable;
}

} // namespace Engine::AI::Natives
