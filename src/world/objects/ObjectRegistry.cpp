/*
 * Keeps the session's game objects in numbered slots and hands out shared references to them.
 * Allocate enters a new block in the slots, the object array, the live list and the pointer index
 * together, and a failure undoes all of them. Unregister breaks bindings and stops sounds first,
 * then clears the live flag, and FreeSlot destroys the members at once or when EndDeferral leaves
 * the last level. Slots are not reused before ClearRegistry, so a slot number, and the token
 * derived from it, stays with one object.
 */
#include "world/objects/ObjectRegistry.h"

#include "ai/machine/Machine.h"
#include "audio/session/Session.h"
#include "core/BlockPool.h"
#include "debug/DebugTools.h"
#include "resources/Handles.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace Engine::World::Objects {
namespace {

using vur::ziz::GameObject;

constexpr std::size_t ReservedObjects = 4000;

using Detail::Registry;
using Detail::Slot;
using Detail::State;

} // namespace

Registry& Detail::CreateRegistry() {
    // The static's initialiser runs once, so a repeated call returns the same registry; it also
    // sets the pointer that State() reads.
    static Registry* const made = [] { return registry = new Registry; }();
    return *made;
}

namespace {

// Made while the program starts, before any thread of its own runs: State() reads the pointer unguarded.
[[maybe_unused]] const Registry& registryMadeAtStart = Detail::CreateRegistry();

// The slot of a registered pointer.
std::optional<std::uint64_t> SlotOf(const GameObject* object) {
    return State().index.Find(object);
}

// The result points at the object but shares the count of its whole block, so holding it keeps the
// header and the bindings readable too. A freed slot gives an empty reference.
std::shared_ptr<GameObject> SharedOf(const Slot& slot) {
    if (!slot.owner)
        return {};
    return std::shared_ptr<GameObject>(slot.owner, slot.object);
}

// Empties the slot and frees the object's members; the block goes with the last reference.
void FreeSlot(std::uint64_t at) {
    Registry& r = State();
    Slot& slot = r.slots[at];
    GameObject* object = slot.object;
    // The owner moves to a local because the block must outlive the emptied slot: the calls below
    // still use the object's address, and its members are destroyed last.
    std::shared_ptr<Allocation> owner = std::move(slot.owner);
    slot = Slot{};
    r.objects[at] = nullptr;
    EraseFromIndex(object);
    ClearReferences(object);
    if (owner)
        owner->DestroyMembers();
}

} // namespace

Allocation::Allocation() {
    new (&object) GameObject();
    constructed = 1;
}

Allocation::~Allocation() {
    // Bindings lie outside the object, so DestroyMembers does not release them. After FreeSlot the
    // object's destructor has already run, and the call below then does nothing.
    BindingList().swap(bindings);
    DestroyMembers();
}

void Allocation::DestroyMembers() {
    if (!constructed)
        return;
    // Cleared before the destructor runs, so a nested call returns instead of destroying the
    // object twice.
    constructed = 0;
    object.~GameObject();
}

bool ReserveRegistry() {
    Registry& r = State();
    r.slots.reserve(ReservedObjects);
    r.objects.reserve(ReservedObjects);
    r.live.reserve(ReservedObjects);
    r.index.Reserve(ReservedObjects);
    return true;
}

GameObject* Allocate() {
    Registry& r = State();
    if (r.tokens.Exhausted(r.slots.size()))
        throw std::length_error("Object token range exhausted");

    // Blocks come from a pool of huge-page chunks: the steps walk thousands of objects every step.
    auto owner = std::allocate_shared<Allocation>(Core::PooledAllocator<Allocation>{});
    Allocation& block = *owner;
    block.live = 1;
    // The token follows from the slot that the push below will fill: with base 4 and two slots in
    // use, the new object gets slot 2 and token 4 + 4 x 2 = 12.
    block.token = r.tokens.TokenAt(r.slots.size());
    block.liveIndex = r.live.size();
    GameObject* object = &block.object;
    const std::uint64_t slot = r.slots.size();
    try {
        r.slots.push_back({object, owner});
        r.objects.push_back(object);
        r.live.push_back({object, Allocation::Of(r.slots.back().object).token});
        r.index.Insert(object, slot);
    } catch (...) {
        // Any of the four insertions may have thrown, so each container is checked for the new
        // entry before its last element is dropped.
        if (!r.live.empty() && r.live.back().object == object)
            r.live.pop_back();
        if (r.objects.size() > slot)
            r.objects.pop_back();
        if (r.slots.size() > slot && r.slots.back().object == object)
            r.slots.pop_back();
        throw;
    }
    return object;
}

std::shared_ptr<GameObject> SharedFromPointer(const GameObject* object) {
    // The index is asked before IsLive, which reads the block header in front of the pointer; a
    // pointer that was never registered is therefore not dereferenced.
    const std::optional<std::uint64_t> slot = object ? SlotOf(object) : std::nullopt;
    if (!slot || !IsLive(object))
        return {};
    return SharedOf(State().slots[*slot]);
}

void Unregister(GameObject* object) {
    if (!object)
        return;
    // Runs while the object is still live. Its events can unregister this very object, so slot and
    // liveness are looked up only afterwards.
    BreakAllBindings(object);
    Registry& r = State();
    const std::optional<std::uint64_t> slot = SlotOf(object);
    if (!slot || !IsLive(object))
        return;
    Allocation& block = Allocation::Of(object);
    Audio::Session::StopSoundsForKey(Audio::Session::SoundKey::Object(r.tokens.TokenAt(*slot)));

    block.live = 0;
    const std::uint64_t at = block.liveIndex;
    if (at < r.live.size()) {
        // The last entry fills the gap, which avoids shifting the list: removing index 1 of 5
        // moves entry 4 to 1 and sets that object's liveIndex to 1. The list's order is thus not
        // the order of creation.
        if (at + 1 != r.live.size()) {
            r.live[at] = r.live.back();
            if (GameObject* moved = FromToken(r.live[at].token))
                Allocation::Of(moved).liveIndex = at;
        }
        r.live.pop_back();
    }
    if (r.deferral > 0)
        return;
    FreeSlot(*slot);
}

void BeginDeferral() {
    ++State().deferral;
}

void EndDeferral() {
    Registry& r = State();
    if (r.deferral == 0)
        return;
    if (--r.deferral != 0)
        return;
    // Walks by index and reads the size each time, so the loop stays valid if slots are added
    // meanwhile. Slots freed earlier hold null and are skipped.
    for (std::uint64_t at = 0; at < r.slots.size(); ++at)
        if (r.slots[at].object && !IsLive(r.slots[at].object))
            FreeSlot(at);
}

std::uint64_t DeferralDepth() {
    return State().deferral;
}

void ClearRegistry() {
    Registry& r = State();
    // Sounds go first, because TokenOf needs the pointer index that is cleared below.
    for (const LiveEntry& entry : r.live)
        Audio::Session::StopSoundsForKey(entry.object
                                             ? Audio::Session::SoundKey::Object(TokenOf(entry.object))
                                             : Audio::Session::SoundKey{});

    std::vector<Slot> detached;
    // With the slots detached, code that runs during destruction finds an empty registry, and old
    // tokens resolve to null.
    detached.swap(r.slots);
    r.objects.clear();
    r.live.clear();
    r.index.Clear();
    r.tokens.Retire(detached.size());

    // Every object is marked dead before the first is destroyed, so a destructor that tests
    // another object sees it as dead while its block still exists.
    for (Slot& slot : detached)
        if (slot.object) {
            Allocation& block = Allocation::Of(slot.object);
            block.live = 0;
            BindingList().swap(block.bindings);
        }
    for (Slot& slot : detached)
        if (slot.object) {
            ClearReferences(slot.object);
            Allocation::Of(slot.object).DestroyMembers();
        }
    detached.clear();
}

void ClearReferences(GameObject* object) {
    if (!object)
        return;
    Resource::References::ForgetObject(object);
    Containers::ForgetCameraObject(object);
    Debug::FreeCameraState& camera = Debug::FreeCamera();
    if (camera.savedCamera == object)
        camera.savedCamera = nullptr;
    if (camera.viewWorld && camera.viewWorld->view.cameraObject == object)
        camera.viewWorld->view.cameraObject = nullptr;
}

void EraseFromIndex(const GameObject* object) {
    State().index.Erase(object);
}

void BreakAllBindings(GameObject* object) {
    if (!object)
        return;
    const std::optional<std::uint64_t> slot = SlotOf(object);
    if (!slot)
        return;
    // Holds the block, and with it the binding list, in case an event unregisters the object
    // during the loop.
    const std::shared_ptr<GameObject> keep = SharedOf(State().slots[*slot]);
    const std::uint32_t token = TokenOf(object);
    BindingList& bindings = Allocation::Of(object).bindings;
    for (;;) {
        // The search starts over each round because BreakBinding erases from this list, which
        // invalidates iterators.
        const auto open = std::find_if(bindings.begin(), bindings.end(),
                                       [](const std::shared_ptr<Binding>& b) { return b && !b->broken; });
        if (open == bindings.end())
            break;
        BreakBinding(token, *open, object);
    }
}

// The binding is taken by value, since erasing it from both lists could otherwise release it while
// it is still compared.
void BreakBinding(std::uint32_t selfToken, std::shared_ptr<Binding> binding, GameObject* self) {
    if (!binding || binding->broken)
        return;
    // Set before the event is sent, so a nested call for the same binding returns at once.
    binding->broken = 1;
    const std::uint32_t otherToken = binding->tokenA == selfToken ? binding->tokenB : binding->tokenA;
    std::shared_ptr<GameObject> other;
    if (GameObject* found = FromToken(otherToken))
        if (const std::optional<std::uint64_t> slot = SlotOf(found))
            other = SharedOf(State().slots[*slot]);

    if (other && IsLive(other.get()) && AI::ScriptEventGate().load() && State().bindingEvents)
        State().bindingEvents(other.get(), selfToken);

    const auto drop = [&](GameObject* holder) {
        if (!holder)
            return;
        BindingList& list = Allocation::Of(holder).bindings;
        std::erase_if(list, [&](const std::shared_ptr<Binding>& b) { return b == binding; });
    };
    drop(self);
    // An object bound to itself has one list, already handled above.
    if (other && other.get() != self)
        drop(other.get());
}

void ReserveSlots(BindingList& list, std::size_t count) {
    list.reserve(list.size() + count);
}

void SetBindingEventSender(BindingEventSender sender) {
    State().bindingEvents = sender;
}

const std::vector<LiveEntry>& LiveList() {
    return State().live;
}

// Freed slots count too, until ClearRegistry.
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

} // namespace Engine::World::Objects
