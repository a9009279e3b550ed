/*
 * Keeps the one session state, sets it up and clears it, and moves the objects of a slot's world
 * on and off that world's lists. Slots store registry tokens, so each use resolves the token again
 * and skips a world that has gone. The super, current and view worlds are raw pointers instead,
 * which ForgetWorld must clear when a world goes away. Refresh and retire are a pair: one clears
 * the excluded byte and the modifiers' group bit, the other sets them.
 */
#include "world/containers/WorldSession.h"

#include "ai/machine/Machine.h"
#include "ai/machine/ValueTypes.h"
#include "collision/contacts/CollisionStep.h"
#include "collision/contacts/ContactResponse.h"
#include "collision/contacts/SweptMotion.h"
#include "core/AppState.h"
#include "core/DeferredReleaseRing.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "world/components/bonesimulation/BoneSimulation.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/Containers.h"
#include "world/dynamics/Dynamics.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"
#include "world/persistent/PersistentState.h"
#include "world/rewind/Rewind.h"
#include "world/view/Portals.h"

#include <new>
#include <stdexcept>

namespace Engine::World {
namespace {

// The second flag word's bit that keeps an object on the lists.
constexpr std::uint32_t StaysListedBit = 0x8000000u;

// The group bit of every modifier of a behaviour object, set or cleared.
void SetModifierGroupBit(vur::ziz::GameObject& object, bool on) {
    if (!(object.flagWord & vur::ziz::ObjectFlags::Behaviour))
        return;
    for (Components::Modifier* modifier : object.modifiers)
        if (modifier) {
            if (on)
                modifier->flags |= Components::ModifierFirstGroupsOnly;
            else
                modifier->flags &= ~Components::ModifierFirstGroupsOnly;
        }
}

void ClearModifierGroupBit(vur::ziz::GameObject& object) {
    SetModifierGroupBit(object, false);
}

// The object and, when it carries its parts along, each of its parts.
template <class Fn> void WithParts(vur::ziz::GameObject& object, Fn&& fn) {
    fn(object);
    // The animated flag is tested before the part list is read. The walk goes one level down, so a
    // part's own parts are not visited.
    if ((object.flagWord & vur::ziz::ObjectFlags::Animated) && object.hierarchyFlag)
        for (vur::ziz::GameObject* part : object.animation.partObjects)
            if (part)
                fn(*part);
}

// Null covers an index past the end, a token that resolves to nothing and a container that is no
// longer live, so callers need a single test.
vur::ziz::WorldContainer* SlotWorld(std::uint32_t slotIndex) {
    const std::vector<SessionSlot>& slots = Session().slots;
    if (slotIndex >= slots.size())
        return nullptr;
    vur::ziz::WorldContainer* world = Containers::FromToken(slots[slotIndex].worldToken);
    return world && Containers::IsLive(world) ? world : nullptr;
}

} // namespace

SessionState& Session() {
    static SessionState state;
    return state;
}

vur::ziz::WorldContainer* RenderedWorld() {
    return Session().viewWorld;
}

bool InitWorldSession() {
    SessionState& session = Session();
    if (session.initialised)
        return true;
    if (!Resource::GameResourceLoader::Instance()) {
        Log::Error("World session requires the game resource loader");
        return false;
    }
    try {
        bool reserved = Containers::ReserveRegistry();
        Core::CreateDeferredReleaseRing();
        // The call stands left of the && so that the object registry is reserved even when the
        // container registry could not be.
        reserved = Objects::ReserveRegistry() && reserved;
        if (!reserved) {
            Log::Error("Unable to allocate world storage");
            return false;
        }
    } catch (const std::exception&) {
        Log::Error("Unable to allocate world storage");
        return false;
    }
    try {
        if (session.slots.capacity() < 4)
            session.slots.reserve(4);
    } catch (const std::exception&) {
        Log::Error("Unable to allocate world session slots");
        return false;
    }
    Components::BoneSimulationChangeValue() = 0;
    Collision::FloorThreshold = 0.5f;
    AI::ScriptEventGate().exchange(true);
    Core::App().worldReloadRequested = true;
    // Set last, so a failure above leaves it false and the next call runs every step again.
    session.initialised = true;
    return true;
}

void RegisterSessionSlot(vur::ziz::WorldContainer* world) {
    std::uint32_t token = 0;
    if (world) {
        token = Containers::TokenOf(world);
        // Token 0 marks a slot without a world, so an unregistered world is refused rather than
        // stored as an empty slot.
        if (token == 0)
            throw std::invalid_argument("World session slot requires a registered container");
    }
    std::vector<SessionSlot>& slots = Session().slots;
    // The new slot's index is the size before the push, at most 0x7FFFFFFE, which still fits a
    // signed 32-bit integer.
    if (slots.size() >= MaxSessionSlots)
        throw std::length_error("World session slot count exceeds the VM index range");
    slots.push_back({token, 0});
}

void ResizeSessionSlots(std::size_t count) {
    Session().slots.resize(count);
}

void RefreshSlotWorldObjects(std::uint32_t slotIndex, std::uint32_t flagMask) {
    vur::ziz::WorldContainer* world = SlotWorld(slotIndex);
    if (!world)
        return;
    // Listing never grows the object list, but read its length again for each entry all the same.
    for (std::size_t i = 0; i < world->objects.size(); ++i) {
        // Copied rather than referenced, so the entry stays usable whatever listing does to the
        // vector.
        const vur::ziz::ObjectEntry entry = world->objects[i];
        // One shared bit is enough: mask 0x6 takes objects with 0x2, 0x4 or both, and mask 0 takes
        // none.
        if (!entry.IsValid() || !(entry.object->flagWord & flagMask))
            continue;
        vur::ziz::GameObject& object = *entry.object;
        object.state.excluded = 0;
        world->ListObject(&object);
        WithParts(object, ClearModifierGroupBit);
    }
    world->objectsChanged = 1;
    // One sort after the loop serves all the objects listed above.
    if (world->aiListUnsorted) {
        world->SortAiList();
        world->aiListUnsorted = 0;
    }
}

void RetireSlotWorldObjects(std::uint32_t slotIndex, std::uint32_t flagMask) {
    vur::ziz::WorldContainer* world = SlotWorld(slotIndex);
    if (!world)
        return;
    // Collected first: unlisting edits the lists the walk would read.
    std::vector<vur::ziz::GameObject*> retiring;
    // IsValid comes first because a null or tagged entry must not be dereferenced. Objects already
    // off the lists are passed over and keep their excluded byte as it is.
    for (const vur::ziz::ObjectEntry& entry : world->objects)
        if (entry.IsValid() && (entry.object->flagWord & flagMask) && entry.object->state.listed &&
            !(entry.object->stateWord & StaysListedBit))
            retiring.push_back(entry.object);
    for (vur::ziz::GameObject* object : retiring) {
        object->state.excluded = 1;
        world->UnlistObject(object);
        // Parts get the group bit only; they are excluded and unlisted just when their own entries
        // pass the filter above.
        WithParts(*object, [](vur::ziz::GameObject& o) { SetModifierGroupBit(o, true); });
    }
    world->objectsChanged = 1;
}

void EndWorldSession() {
    SessionState& session = Session();
    // Swapping with an empty vector gives the storage back, which clear() would not do.
    std::vector<SessionSlot>().swap(session.slots);
    session.superWorld = nullptr;
    session.currentWorld = nullptr;
    session.viewWorld = nullptr;
    session.initialised = false;
}

// The pointer is compared and never read. The tests are independent because one world may fill
// several roles.
void ForgetWorld(const vur::ziz::WorldContainer* world) {
    SessionState& session = Session();
    if (session.superWorld == world)
        session.superWorld = nullptr;
    if (session.currentWorld == world)
        session.currentWorld = nullptr;
    if (session.viewWorld == world)
        session.viewWorld = nullptr;
}

std::uint32_t PlayerWorldKey() {
    const vur::ziz::GameObject* player = Objects::LiveFromToken(AI::Designated.slot[0]);
    if (!player)
        return 0;
    // The raw home pointer goes through the registry before it is read, so a world that has gone
    // yields 0.
    const vur::ziz::WorldContainer* home =
        Containers::LiveGet(Containers::SharedFromPointer(player->homeWorld));
    return home ? home->worldId : 0;
}

void ClearObjectHomeWorlds() {}

} // namespace Engine::World
