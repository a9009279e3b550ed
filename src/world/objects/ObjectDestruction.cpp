#include "world/objects/ObjectDestruction.h"
#include "collision/contacts/Contact.h"

#include "ai/instances/Instance.h"
#include "ai/machine/ValueTypes.h"
#include "ai/objects/MessageInbox.h"
#include "ai/objects/MessageQueue.h"
#include "ai/objects/ObjectEvents.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ValueChannels.h"
#include "animation/sets/AnimationSet.h"
#include "audio/requests/Scheduler.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/DeferredReleaseRing.h"
#include "fx/ObjectEffectsRelease.h"
#include "navigation/NetworkResources.h"
#include "resources/GameResourceLoader.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/Payloads.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/StateFlags.h"
#include "world/rewind/Rewind.h"
#include "world/spatial/Broadphase.h"
#include "world/spatial/CollisionRecords.h"
#include "world/streaming/Streaming.h"
#include "world/view/Portals.h"

#include <algorithm>
#include <unordered_set>

namespace Engine::World {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

constexpr std::uint64_t ReleaseDelayFrames = 4;
constexpr std::uint32_t ParentsKept = 0x8;

// Hands the visual to the ring when it has room; the object keeps it otherwise.
void DeferVisual(DeferredVisualRelease& ring, GameObject& object) {
    if (!(object.flagWord & Flags::Visual) || !object.visual || ring.Full())
        return;
    ring.Push(object.visual, ring.frameCounter + ReleaseDelayFrames);
    object.visual = nullptr;
    object.flagWord &= ~Flags::Visual;
}

void DestructionYield(std::uint8_t pump) {
    if (pump)
        Animation::YieldDuringRelease();
}

// The sounds bound to the object stop: by their scheduler key in the first two games, on the object's
// fixed sound slot in the third.
void StopObjectSounds(std::uint32_t token, const GameObject& object) {
    if (!Audio::Session::HasScheduler())
        return;
    if (Core::CurrentGame() == 2) {
        Audio::Session::PlayOnSlot(29, -1, -1, &object);
        return;
    }
    const std::uint64_t key = static_cast<std::uint64_t>(token) + (std::uint64_t{1} << 32);
    if (Audio::Requests::Scheduler* scheduler = Audio::Requests::Scheduler::Current())
        for (const std::int32_t category : {1, 2})
            scheduler->ReleaseObject({key, category, 0});
}

// The destructions of one bulk (BulkDestruction): the walks over every live object that each destruction
// needs run once for all of them when the outermost bulk ends.
struct Bulk {
    int depth = 0;
    std::vector<GameObject*> destroyed;     // objects that other objects may still name
    std::vector<AI::Instance*> lostHolders; // instances of which a holder was destroyed
};

Bulk& CurrentBulk() {
    static Bulk bulk;
    return bulk;
}

// Other live objects let go of the objects for which gone(object) holds: borrowed part lists go back, part
// lists, children and their resolved transforms no longer name them. Objects that are gone themselves are
// passed over.
template <class Gone> void ForgetInLiveObjects(const Gone& gone) {
    // Nothing below changes the live list.
    const std::vector<Objects::LiveEntry>& live = Objects::LiveList();
    const auto clear = [&gone](std::vector<GameObject*>& list) {
        for (GameObject*& p : list)
            if (p && gone(p))
                p = nullptr;
    };
    for (std::size_t i = 0; i < live.size(); ++i) {
        GameObject* other = live[i].object;
        if (!other || gone(other))
            continue;
        if (other->animation.savedPartListBorrower && gone(other->animation.savedPartListBorrower))
            other->RestoreSavedChildren();
        clear(other->animation.partList.parts);
        clear(other->animation.savedPartList.parts);
        if (other->childrenOwner && gone(other->childrenOwner)) {
            other->childrenOwner = nullptr;
            other->childIndexCopy.clear();
        }
        for (std::size_t c = 0; c < other->childObjects.size(); ++c) {
            if (!other->childObjects[c] || !gone(other->childObjects[c]))
                continue;
            other->childObjects[c] = nullptr;
            if (c < other->resolvedChildren.size())
                other->resolvedChildren[c] = nullptr;
        }
    }
}

void ForgetInOtherObjects(GameObject* object) {
    Bulk& bulk = CurrentBulk();
    if (bulk.depth > 0) {
        bulk.destroyed.push_back(object);
        return;
    }
    ForgetInLiveObjects([object](const GameObject* p) { return p == object; });
}

void ReleaseHierarchyGroup(GameObject& o, std::uint8_t pump) {
    if (o.flagWord & Flags::Animated)
        Animation::ReleaseObjectAnimation(&o, pump != 0);
    if (o.flagWord & Flags::Dynamics) {
        delete o.dynamics;
        o.dynamics = nullptr;
    }
    if ((o.flagWord & Flags::Attached) && !(o.flagWord & ParentsKept)) {
        o.parent = nullptr;
        o.attachParent = nullptr;
    }
    if (o.flagWord & Flags::Children) {
        std::vector<TransformValue>().swap(o.childTransforms);
        std::vector<GameObject*>().swap(o.childObjects);
        std::vector<std::uint32_t>().swap(o.childBoneIndices);
        decltype(o.resolvedChildren)().swap(o.resolvedChildren);
    }
    if (o.visual) {
        DeleteObjectVisual(o.visual);
        o.visual = nullptr;
    }
    o.hierarchyFlag = 0;
}

// The AI instance goes with the last live object that holds it.
void ReleaseAiInstance(GameObject& o) {
    AI::Instance* instance = o.aiInstance;
    o.aiInstance = nullptr;
    if (!instance)
        return;
    Bulk& bulk = CurrentBulk();
    if (bulk.depth > 0) {
        bulk.lostHolders.push_back(instance);
        return;
    }
    for (const Objects::LiveEntry& entry : Objects::LiveList())
        if (GameObject* other = Objects::LivePointer(entry.object); other && other->aiInstance == instance)
            return;
    if (instance->loader)
        AI::ReleaseInstance(*instance->loader, instance);
}

// The end of the outermost bulk: one walk over the live objects for all its destructions, then the
// instances that no live object holds any more go, in the order their holders went.
void FinishBulk(Bulk& bulk) {
    while (!bulk.destroyed.empty() || !bulk.lostHolders.empty()) {
        std::vector<GameObject*> destroyed = std::move(bulk.destroyed);
        std::vector<AI::Instance*> lost = std::move(bulk.lostHolders);
        bulk.destroyed.clear();
        bulk.lostHolders.clear();
        if (!destroyed.empty()) {
            const std::unordered_set<const GameObject*> gone(destroyed.begin(), destroyed.end());
            ForgetInLiveObjects([&gone](const GameObject* p) { return gone.count(p) != 0; });
        }
        if (lost.empty())
            continue;
        std::unordered_set<const AI::Instance*> held;
        for (const Objects::LiveEntry& entry : Objects::LiveList())
            if (GameObject* other = Objects::LivePointer(entry.object); other && other->aiInstance)
                held.insert(other->aiInstance);
        std::unordered_set<const AI::Instance*> released;
        for (AI::Instance* instance : lost) {
            if (held.count(instance) != 0 || !released.insert(instance).second)
                continue;
            if (instance->loader)
                AI::ReleaseInstance(*instance->loader, instance);
        }
    }
}

void ReleaseBehaviourGroup(GameObject& o) {
    if (o.flagWord & Flags::PartsRecord)
        o.ReleasePartsRecord();
    if (o.flagWord & Flags::Scripted)
        ReleaseAiInstance(o);
    if (o.flagWord & Flags::AnimationValues)
        Animation::ReleaseObjectAnimationValues(&o);
    if (o.flagWord & Flags::Navigation)
        Navigation::ReleaseLinks(&o.resourceSlots.navigation);
    if (o.flagWord & Flags::Light) {
        ReleaseGraphicTree(o.resourceSlots.graphicTree);
        o.resourceSlots.graphicTree = nullptr;
    }
    if (o.flagWord & Flags::Inbox) {
        delete o.resourceSlots.inbox;
        o.resourceSlots.inbox = nullptr;
    }
    ReleaseShapeInstance(&o);
    o.contacts.clear();
    ReleaseTriangleSetList(&o);
    o.collisionResourceFlag = 0;
    DestroyHandleRecord(o.handleRecord);
    o.handleRecord = nullptr;
    for (Components::Modifier*& modifier : o.modifiers) {
        if (!modifier)
            continue;
        Components::ReleasePayload(&o, modifier, 0.0f);
        Components::DestroyModifierRecord(modifier);
        modifier = nullptr;
    }
    o.modifiers.clear();
    o.behaviourPrepared = 0;
}

// Takes the object's volume out of the broad phase of every world whose slot holds it, so that no
// endpoint, slot or contacts list keeps its address.
// A removal frees the object's slot number, so the slot is kept for the worlds after the first.
void LeaveBroadphases(GameObject& o) {
    const std::uint16_t slot = o.headerId;
    if (slot >= Broadphase::SlotCount)
        return;
    for (vur::ziz::WorldContainer* world : Containers::Registered())
        if (world->broadphase.slots[slot] == &o) {
            o.headerId = slot;
            Broadphase::RemoveVolume(*world, o);
        }
}

void FinalCleanUp(GameObject& o) {
    std::vector<GameObject*>().swap(o.contacts);
    Objects::ClearReferences(&o);
    if (Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance())
        loader->Unregister(&o);
    Objects::Unregister(&o);
}

// Event 6: the object's script and its listeners run their destroy handlers. A handler may tear down a
// world; that nested teardown must not yield to the main thread in the middle of the handler, so the
// streamer's teardown yield is off while the handlers run and gets its old value back afterwards, also
// when a handler throws.
void SendDestroyEvent(GameObject& o) {
    struct RestoreTeardownYield {
        bool old;
        ~RestoreTeardownYield() { Streaming::ExchangeTeardownYield(old); }
    } restore{Streaming::ExchangeTeardownYield(false)};
    AI::SendObjectEvent(&o, 6, false);
}

} // namespace

void DestroyObject(GameObject* object, std::uint8_t pump) {
    if (!object || !Objects::LivePointer(object))
        return;
    GameObject& o = *object;

    DeferredVisualRelease* ring = Core::CurrentDeferredReleaseRing();
    bool deferAllSet = false;
    if (ring && ring->enabled && (ring->deferAll || (o.flagWord & Flags::SpawnedCopy))) {
        DeferVisual(*ring, o);
        deferAllSet = ring->deferAll == 0;
        ring->deferAll = 1;
    }

    const std::uint32_t token = Objects::TokenOf(&o);
    Audio::Session::ListenerBinding::Current().Forget(token);
    if (token == AI::Designated.slot[0])
        AI::Designated.slot[0] = 0;
    else if (token == AI::Designated.slot[1])
        AI::Designated.slot[1] = 0;

    std::shared_ptr<GameObject> keep = Objects::SharedFromPointer(&o);
    SendDestroyEvent(o);
    Objects::BreakAllBindings(&o);

    if (keep && Objects::IsLive(&o)) {
        DestructionYield(pump);
        AI::CancelMessagesForObject(&o);
        if (o.flagWord & (Flags::TriangleSets | Flags::ShapeInstance))
            if (vur::ziz::WorldContainer* world = Session().currentWorld)
                Collision::RemoveObjectContacts(*world, &o);
        DestructionYield(pump);
        if (Audio::Session::VoiceQueue* voices = Audio::Session::VoiceQueue::Current())
            voices->EraseSpeaker(token);
        if (o.behaviourPrepared && AnyRewindSettingFrom3(o.behaviour.settings))
            Rewind::UnregisterObject(&o);
        DestructionYield(pump);
        StopObjectSounds(token, o);
        DestructionYield(pump);

        // Rooms and portals may list any object, whatever its state booleans say.
        RemovePortalRecords(&o);
        FX::UpdateObjectEffects(&o, 0.0f);
        ForgetInOtherObjects(&o);
        // Before the contacts list goes: the broad phase finds the overlapping objects through it.
        LeaveBroadphases(o);

        if (o.flagWord & Flags::Hierarchy)
            ReleaseHierarchyGroup(o, pump);
        if (o.flagWord & Flags::Behaviour)
            ReleaseBehaviourGroup(o);
        FinalCleanUp(o);
    }

    keep.reset();
    if (deferAllSet) {
        if (DeferredVisualRelease* again = Core::CurrentDeferredReleaseRing())
            again->deferAll = 0;
    }
}

void RemoveFromWorlds(GameObject* object) {
    if (!Objects::LivePointer(object))
        return;
    const auto alive = [](const vur::ziz::WorldContainer* w) {
        return Containers::IsLive(w) && Containers::TokenOf(w) != 0;
    };
    if (vur::ziz::WorldContainer* current = Session().currentWorld; alive(current))
        current->RemoveObject(object);
    if (Objects::IsLive(object) && alive(object->homeWorld))
        object->homeWorld->RemoveObject(object);
}

BulkDestruction::BulkDestruction() {
    ++CurrentBulk().depth;
}

BulkDestruction::~BulkDestruction() {
    Bulk& bulk = CurrentBulk();
    if (--bulk.depth == 0)
        FinishBulk(bulk);
}

void DestroyListedObjects(vur::ziz::WorldContainer& world, void (*between)(), std::uint8_t (*pump)()) {
    Objects::BeginDeferral();
    {
        BulkDestruction bulk;
        for (std::size_t i = 0; i < world.objects.size(); ++i) {
            vur::ziz::ObjectEntry& entry = world.objects[i];
            if (!entry.IsValid() || Objects::TokenOf(entry.object) == 0)
                continue;
            if (between)
                between();
            if (!(entry.object->flagWord & Flags::PartObject))
                DestroyObject(entry.object, pump ? pump() : 0);
            if (i < world.objects.size())
                world.objects[i] = {};
        }
    }
    Objects::EndDeferral();
}

} // namespace Engine::World
