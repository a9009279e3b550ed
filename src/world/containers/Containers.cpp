/*
 * Keeps the world containers in a slot array whose positions determine their tokens, so a slot is
 * emptied in place and not erased. Allocate appends a block, Unregister destroys one world and
 * leaves its slot behind, and ClearRegistry drops the whole array and retires its tokens. A block
 * can outlive its container's members while shared pointers hold it; its live flag tells the two
 * states apart.
 */
#include "world/containers/Containers.h"

#include "debug/DebugTools.h"
#include "resources/GameResourceLoader.h"
#include "world/decode/WorldResource.h"
#include "world/containers/WorldSession.h"
#include "world/objects/TokenRange.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace Engine::World::Containers {
namespace {

using vur::ziz::WorldContainer;

// Once its world is unregistered, a slot holds null in both fields but still counts as a position.
struct Slot {
    WorldContainer* world = nullptr;
    std::shared_ptr<Allocation> owner;
};

struct Registry {
    TokenRange tokens;
    std::vector<Slot> slots;
};

// Never destroyed, like the object registry.
Registry& State() {
    static Registry* registry = new Registry;
    return *registry;
}

Slot* Find(const WorldContainer* world) {
    // Emptied slots hold null, so a search for null would find one of them.
    if (!world)
        return nullptr;
    for (Slot& slot : State().slots)
        if (slot.world == world)
            return &slot;
    return nullptr;
}

} // namespace

Allocation::Allocation() {
    // A union does not construct its member by itself, so the container is built in place here and
    // destroyed by hand in DestroyMembers.
    new (&container) WorldContainer();
    constructed = 1;
}

Allocation::~Allocation() {
    DestroyMembers();
}

void Allocation::DestroyMembers() {
    if (!constructed)
        return;
    // Clearing the flag first makes this run once: after Unregister or ClearRegistry has destroyed
    // the members, the block's own destructor finds nothing left to do.
    constructed = 0;
    container.~WorldContainer();
}

bool ReserveRegistry() {
    if (State().slots.capacity() < 4)
        State().slots.reserve(4);
    return true;
}

WorldContainer* Allocate() {
    Registry& r = State();
    // The range is tested before anything is allocated, so a throw leaves the registry as it was.
    if (r.tokens.Exhausted(r.slots.size()))
        throw std::length_error("World container token range exhausted");
    auto owner = std::make_shared<Allocation>();
    owner->live = 1;
    WorldContainer* world = &owner->container;
    r.slots.push_back({world, std::move(owner)});
    return world;
}

std::uint32_t TokenOf(const WorldContainer* world) {
    if (!world)
        return 0;
    const Registry& r = State();
    for (std::size_t i = 0; i < r.slots.size(); ++i)
        if (r.slots[i].world == world)
            return r.tokens.TokenAt(i);
    return 0;
}

WorldContainer* FromToken(std::uint32_t token) {
    const Registry& r = State();
    const std::optional<std::uint64_t> slot = r.tokens.SlotAt(token, r.slots.size());
    return slot ? r.slots[*slot].world : nullptr;
}

WorldContainer* FindByKey(std::uint32_t key) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader)
        return nullptr;
    const std::uint32_t identity = loader->ResolveKey(key);
    if (identity == 0xFFFFFFFFu)
        return nullptr;
    // Only what the world reader built is a world: a key used in another role (an object list, a game
    // object) gives no world. An object entered without a kind is its owner's word.
    static const Resource::DeserializerTag worldKind =
        Resource::DeserializerTag::Of(Resource::Deserializer(&Resource::LoadWorldResource));
    const auto cached = loader->FindCached(identity);
    if (!cached || (cached->kind.Known() && !(cached->kind == worldKind)))
        return nullptr;
    return static_cast<WorldContainer*>(cached->object);
}

std::shared_ptr<WorldContainer> SharedFromPointer(const WorldContainer* world) {
    const Slot* slot = Find(world);
    if (!slot || !slot->owner)
        return {};
    // The result shares the count of the whole block but points at the container. It keeps the
    // memory readable, not the members alive: Unregister destroys those regardless of holders.
    return std::shared_ptr<WorldContainer>(slot->owner, slot->world);
}

WorldContainer* LiveGet(const std::shared_ptr<WorldContainer>& world) {
    // The flag can be read even after the world was destroyed, because the shared pointer still
    // holds its block.
    return IsLive(world.get()) ? world.get() : nullptr;
}

void ClearRegistry() {
    Registry& r = State();
    std::vector<Slot> detached;
    // The slots are detached before any destructor runs, so code called from one finds an empty
    // registry.
    detached.swap(r.slots);
    r.tokens.Retire(detached.size());
    // All flags drop before the first container is destroyed, so a destructor that asks about
    // another world in the list already sees it as dead.
    for (Slot& slot : detached)
        if (slot.world)
            Allocation::Of(slot.world).live = 0;
    for (Slot& slot : detached)
        if (slot.world)
            Allocation::Of(slot.world).DestroyMembers();
    detached.clear();
}

void Unregister(WorldContainer* world) {
    if (!world)
        return;
    Debug::ForgetWorld(world);
    // This release and the one of the streaming zones also happen for a world that no slot holds.
    if (world->broadphase.enabled)
        Broadphase::Release(*world);
    world->ReleaseStreamingZones();
    Slot* slot = Find(world);
    if (!slot)
        return;
    ForgetWorld(world);
    // The local owner keeps the block allocated while its flag is cleared and its members are
    // destroyed; the slot's reference may have been the last one.
    std::shared_ptr<Allocation> owner = std::move(slot->owner);
    slot->world = nullptr;
    // The cast from container to block works because the container is the block's first member; it
    // is valid only for containers made inside a block.
    Allocation& block = Allocation::Of(world);
    block.live = 0;
    block.DestroyMembers();
    owner.reset();
}

std::vector<WorldContainer*> Registered() {
    std::vector<WorldContainer*> worlds;
    for (const Slot& slot : State().slots)
        if (slot.world)
            worlds.push_back(slot.world);
    return worlds;
}

void ForgetCameraObject(const vur::ziz::GameObject* object) {
    if (!object)
        return;
    for (Slot& slot : State().slots)
        if (slot.world && slot.world->view.cameraObject == object)
            slot.world->view.cameraObject = nullptr;
}

// Emptied slots are counted too, so this can exceed the number of registered worlds.
std::size_t SlotCount() {
    return State().slots.size();
}

std::uint64_t TokenBase() {
    return State().tokens.base;
}

void SetTokenBase(std::uint64_t base) {
    Registry& r = State();
    r.tokens.Rebase(base, r.slots.size());
}

} // namespace Engine::World::Containers
