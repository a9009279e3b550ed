// Which objects exist and how they are tied: spawning a copy of the selected object, killing it, entering
// it into play, binding it to another object, listening to another object's events, its streaming zone in
// its home world, and its rewind recording (taken out of it, or keyed afresh at the next step).
#include "ai/natives/objects/ObjectNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "ai/instances/Instance.h"
#include "ai/machine/Node.h"
#include "ai/objects/ObjectEvents.h"
#include "core/AppState.h"
#include "core/math/Transform.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectReset.h"
#include "world/rewind/Rewind.h"
#include "world/spatial/Broadphase.h"
#include "world/streaming/StreamingZone.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using Objects::Live;
using vur::ziz::GameObject;
using World::Objects::Binding;
using World::Objects::BindingList;
namespace Flags = vur::ziz::ObjectFlags;

// SpawnObject compares a new copy's headerId with this value; a match means the copy has no
// broadphase volume yet and is given one there.
constexpr std::uint16_t NoBroadphaseSlot = 0xFFFF;
// The one mode for which SetObjectActive passes true to ResetObjectState. The whole number is
// compared, so 269, whose low byte is also 13, does not count.
constexpr std::int32_t ActivateMode = 13;

// The result refers to the object's own list, so pushing to it changes the object. The caller must
// pass a live, non-null object.
BindingList& BindingsOf(GameObject* o) {
    return World::Objects::Allocation::Of(o).bindings;
}
std::uint32_t TokenOf(const GameObject* o) {
    return World::Objects::TokenOf(o);
}

vur::ziz::WorldContainer* ActiveCurrentWorld() {
    vur::ziz::WorldContainer* world = World::Session().currentWorld;
    return World::Containers::IsLive(world) && World::Containers::TokenOf(world) != 0 ? world : nullptr;
}

// Events 5 and then, while the object stays live, 4: what a scripted object hears when it enters play.
// A handler may have freed the object: it is looked up in the registry before it is read again.
void SendStartEvents(GameObject* o) {
    if (!(o->flagWord & Flags::Scripted))
        return;
    SendObjectEvent(o, 5, true);
    if (World::Objects::LivePointer(o))
        SendObjectEvent(o, 4, true);
}

// ---- Bindings.

std::shared_ptr<Binding> FindBinding(GameObject* o, std::uint32_t otherToken) {
    // One shared record sits in the lists of both bound objects, and tokenA is whichever of them
    // was selected at binding time, so both ends are compared. After A binds B, a search from B
    // for A matches tokenA and a search from A for B matches tokenB.
    for (const std::shared_ptr<Binding>& b : BindingsOf(o))
        if (b && (b->tokenA == otherToken || b->tokenB == otherToken))
            return b;
    return nullptr;
}

void BindObjects(ObjectArg other, Selected selected) {
    GameObject* o = Live(selected);
    GameObject* p = Live(other);
    // Looking through o's list is enough to refuse a duplicate in either direction, because a
    // binding made from p's side was stored in o's list as well.
    if (!o || !p || o == p || FindBinding(o, TokenOf(p)))
        return;
    auto binding = std::make_shared<Binding>();
    binding->tokenA = TokenOf(o);
    binding->tokenB = TokenOf(p);
    // Both lists are asked for room before either is changed, so a throw at this stage leaves
    // neither object with a binding the other lacks.
    World::Objects::ReserveSlots(BindingsOf(o), 1);
    World::Objects::ReserveSlots(BindingsOf(p), 1);
    BindingsOf(o).push_back(binding);
    BindingsOf(p).push_back(binding);
}

void UnbindObjects(ObjectArg other, Selected selected) {
    GameObject* o = Live(selected);
    // The other object is taken by token and need not be live, so a binding to an object that is
    // gone can still be found. The object's own token is turned away because it stands in the
    // bindings made for it, and FindBinding would return whichever came first.
    if (!o || other.token == 0 || other.token == TokenOf(o))
        return;
    // This local pointer shares ownership of the record, which therefore outlives its removal from
    // the lists until the call is done.
    if (std::shared_ptr<Binding> binding = FindBinding(o, other.token))
        World::Objects::BreakBinding(TokenOf(o), binding, o);
}

void UnbindAll(Selected selected) {
    if (GameObject* o = Live(selected))
        World::Objects::BreakAllBindings(o);
}

// ---- Spawning, killing, activation.

ObjectRef SpawnObject(Vec3 position, ObjectArg homeRef, Selected selected) {
    GameObject* pattern = Live(selected);
    GameObject* home = Live(homeRef);
    vur::ziz::WorldContainer* world = ActiveCurrentWorld();
    if (!pattern || !home || !world)
        return {};
    // Only the position comes from the script; the rotation stays that of the identity. The
    // translation flag is raised by hand because the matrix and its flags travel together and have
    // to agree.
    World::TransformValue placed = World::TransformValue::Identity();
    placed.matrix.SetTranslation(position);
    placed.flags.hasTranslation = 1;
    const float at[3] = {position.x, position.y, position.z};
    // A copy that cannot be set up is removed and destroyed by the spawn itself.
    GameObject* copy = World::SpawnAndActivate(pattern, at, placed);
    if (!copy)
        return {};
    if (copy->headerId == NoBroadphaseSlot)
        World::Broadphase::AddVolume(world->broadphase, *copy);
    SendStartEvents(copy);
    // The handlers of the start events may have destroyed the copy, and then the script gets an
    // empty reference instead of the token of a dead object.
    if (!World::Objects::LivePointer(copy))
        return {};
    // The home object was live on entry, but the same handlers may have freed it, so it is looked
    // up again before its homeWorld is read.
    if (World::Objects::LivePointer(home) && World::Containers::IsLive(home->homeWorld))
        World::RehomeObject(copy, home);
    return {TokenOf(copy)};
}

// A loaded object is retired where it stands: disabled, hidden, off the world's lists and free of its
// parent.
void Retire(GameObject& o) {
    o.state.hidden = 1;
    o.state.removed = 1;
    if (vur::ziz::WorldContainer* world = World::Session().currentWorld)
        world->UnlistObject(&o);
    o.state.active = 0;
    // The parent is let go only when the object is attached, has hierarchyFlag set and has a null
    // parent field; SetObjectHidden makes the same test.
    if (Objects::IsAttached(o) && o.hierarchyFlag && !o.parent)
        Objects::LetGoOfParent(o);
}

// Returns Halt when the object was the running one: nothing of its track may run after it is gone.
Node* KillObject(Node* node) {
    // This native reads the selection register itself instead of taking a Selected argument, so it
    // also has to reset the selection. It does so before the null test, so that both ways out
    // leave it reset.
    GameObject* o = World::Objects::LivePointer(Regs.selectedObject);
    ResetSelection();
    if (!o)
        return node + 1;
    // Settled while o is still valid, since a spawned copy is destroyed below and the answer is
    // needed afterwards.
    const bool running = o == Regs.currentObject;
    if (o->flagWord & Flags::SpawnedCopy)
        World::RemoveAndDestroyObject(o);
    else
        Retire(*o);
    return running ? StatusResult(Status::Halt) : node + 1;
}

void SetObjectActive(std::int32_t mode, Selected selected) {
    GameObject* o = Live(selected);
    if (!o || !World::ResetObjectState(o, mode == ActivateMode))
        return;
    // Only the low byte decides whether the start events are sent: -1 gives 255 and -2 gives 254,
    // so both send them, while 13 does not. A reset that returns false has already left the
    // function without events.
    const std::uint32_t low = static_cast<std::uint32_t>(mode) & 0xFF;
    if (low == 254 || low == 255)
        SendStartEvents(o);
}

// ---- Listeners.

std::uint32_t HandlerKeyOf(const AnyArg& handler) {
    // The key is the first four bytes of the argument, copied out because the byte buffer need not
    // be aligned for a 32-bit read.
    std::uint32_t key;
    std::memcpy(&key, handler.bytes, sizeof key);
    return key;
}

Instance* ListenedInstance(const ObjectArg& target) {
    GameObject* t = Live(target);
    return t ? t->aiInstance : nullptr;
}

// A zero key marks a free slot. Such an entry still carries its old event and listener, so without
// the key test a stopped listener would go on matching.
bool IsListener(const Listener& entry, const GameObject* listener, std::uint32_t event) {
    return entry.handlerKey != 0 && entry.eventIndex == event && ListenerObject(entry) == listener;
}

void ListenToObject(ObjectArg target, std::int32_t event, AnyArg handler, Selected selected) {
    GameObject* s = Live(selected);
    Instance* instance = ListenedInstance(target);
    if (!s || !instance)
        return;
    const std::uint32_t e = static_cast<std::uint32_t>(event);
    const std::uint32_t h = HandlerKeyOf(handler);
    // In game 0 no earlier entry is looked for, so listening twice to the same event makes two
    // entries. Later games keep one entry for a listener and event, and a second call replaces its
    // handler.
    const bool later = Core::CurrentGame() != 0;
    std::vector<Listener>& entries = instance->listeners;
    // Starting at the end means "not found", which sends game 0 straight to the branch that adds
    // an entry.
    auto existing = entries.end();
    if (later)
        existing = std::find_if(entries.begin(), entries.end(),
                                [&](const Listener& entry) { return IsListener(entry, s, e); });
    if (existing != entries.end()) {
        // Repeating a registration with the same handler stops here, so it does not send event 10
        // or clear pendingEvent11 again.
        if (existing->handlerKey == h)
            return;
        existing->handlerKey = h;
    } else {
        // Slots freed by StopListening are used again before the vector grows.
        auto free = std::find_if(entries.begin(), entries.end(),
                                 [](const Listener& entry) { return entry.handlerKey == 0; });
        if (free != entries.end())
            *free = Listener::For(s, h, e);
        else
            entries.push_back(Listener::For(s, h, e));
    }
    if (!later)
        return;
    // Event 10 goes at once to the listener, not to the target, and by then its entry is in place.
    // For event 11 it is the target's instance that has its pending mark cleared.
    if (event == 10)
        SendObjectEvent(s, 10, true);
    else if (event == 11)
        instance->pendingEvent11 = 0;
}

// A null handlerKey accepts whatever handler the entry has. One call frees only the first match,
// so two equal entries need two calls.
void StopListening(const ObjectArg& target, std::int32_t event, const std::uint32_t* handlerKey,
                   const Selected& selected) {
    GameObject* s = Live(selected);
    Instance* instance = ListenedInstance(target);
    if (!s || !instance)
        return;
    for (Listener& entry : instance->listeners)
        if (IsListener(entry, s, static_cast<std::uint32_t>(event)) &&
            (!handlerKey || entry.handlerKey == *handlerKey)) {
            // The entry is zeroed and not erased, so the others keep their places in the vector
            // and ListenToObject can fill the gap.
            entry.handlerKey = 0;
            return;
        }
}

void StopListeningToHandler(ObjectArg target, std::int32_t event, AnyArg handler, Selected selected) {
    const std::uint32_t key = HandlerKeyOf(handler);
    StopListening(target, event, &key, selected);
}

// In later games a listener has one entry for an event, so the object and event are enough to find
// it; game 0 can hold several and its version of 6034 names the handler too.
void StopListeningToObject(ObjectArg target, std::int32_t event, Selected selected) {
    StopListening(target, event, nullptr, selected);
}

// ---- Streaming zones and the rewind.

std::vector<std::unique_ptr<World::Streaming::StreamingZone>>* ZonesOfHome(GameObject* o) {
    // A null object is accepted here. Both callers take a non-null result to mean that o is valid
    // as well, and read it without a test of their own.
    vur::ziz::WorldContainer* home = o ? o->homeWorld : nullptr;
    return World::Containers::IsLive(home) ? &home->streamingZones : nullptr;
}

auto FindZone(std::vector<std::unique_ptr<World::Streaming::StreamingZone>>& zones, std::uint32_t owner) {
    return std::find_if(zones.begin(), zones.end(),
                        [&](const auto& zone) { return zone && zone->ownerToken == owner; });
}

void AddStreamingZone(Key homeKey, Key packKey, RefArray<std::int32_t> ids, std::int32_t count,
                      std::int32_t flag, Selected selected) {
    GameObject* o = Live(selected);
    auto* zones = ZonesOfHome(o);
    // An object owns at most one zone in its home world; a second request changes nothing, not
    // even the existing zone's settings.
    if (!zones || FindZone(*zones, TokenOf(o)) != zones->end())
        return;
    auto zone = std::make_unique<World::Streaming::StreamingZone>();
    const World::TransformValue& t = o->worldTransform;
    zone->origin = t.matrix.Translation();
    const float* volume = o->bounds.working;
    // The first three working bounds are a point in the object's space and go through its world
    // transform; the fourth is stored below as it stands.
    Math::Transform::TransformPoint(zone->centre, t.matrix, t.flags, {volume[0], volume[1], volume[2]});
    zone->normal = t.matrix.Axis(1);
    zone->radiusSquared = volume[3];
    // The script's count is held between zero and the array's own size: with four ids, 10 becomes
    // 4 and -3 becomes 0. The 64-bit type lets both numbers be compared without wrapping.
    const std::uint32_t n = static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, ids.count));
    zone->objects.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        zone->objects.push_back(static_cast<std::uint32_t>(ids.Get(i)));
    zone->ownerToken = TokenOf(o);
    zone->boxTransform = World::Inverse(t);
    const float* a = o->aiProperties.vector8;
    const float* b = o->aiProperties.vector9;
    zone->SetBox({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
    zone->packKey = packKey.value;
    zone->homeWorldKey = homeKey.value;
    zone->teardownYield = flag != 0 ? 1u : 0u;
    zones->push_back(std::move(zone));
}

void RemoveStreamingZone(Selected selected) {
    GameObject* o = Live(selected);
    auto* zones = ZonesOfHome(o);
    if (!zones)
        return;
    auto found = FindZone(*zones, TokenOf(o));
    if (found == zones->end())
        return;
    // The cache holds a plain pointer, so it must be dropped before pop_back destroys the zone, or
    // it would point at freed memory.
    if (World::Streaming::CachedZone() == found->get())
        World::Streaming::ForgetCachedZone();
    // Swapping with the last zone avoids shifting the rest but does not keep their order: removing
    // A from A, B, C leaves C, B.
    std::swap(*found, zones->back());
    zones->pop_back();
}

void StopRecordingObject(Selected selected) {
    if (GameObject* o = Live(selected))
        World::Rewind::UnregisterObject(o);
}

// The object's recording keys its transform at the next step, as after a forced animation request.
void MarkRewindCaptured(Selected selected) {
    // An object without a rewind entry is left as it is; nothing is registered here.
    if (World::Rewind::Entry* entry = World::Rewind::FindEntry(Live(selected)))
        entry->force = 1;
}

// KillObject has a row of its own kind because it takes the running node and returns the next one.
// Number 6034 appears twice, with the game choosing between the two argument lists.
constexpr NativeRow LifetimeTable[] = {
    Row<BindObjects, Selection::Reset>(8486),
    EventRow<UnbindObjects, Selection::Reset>(8487),
    EventRow<UnbindAll, Selection::Reset>(8488),
    EventRow<SpawnObject, Selection::Reset>(8103),
    EventHandRow<KillObject>(8113),
    EventRow<SetObjectActive, Selection::Reset>(8114),
    EventRow<ListenToObject, Selection::Reset>(6033),
    Row<StopListeningToHandler, Selection::Reset>(6034, Game0),
    Row<StopListeningToObject, Selection::Reset>(6034, LaterGames),
    Row<AddStreamingZone, Selection::Reset>(8026),
    Row<RemoveStreamingZone, Selection::Reset>(8030),
    Row<StopRecordingObject, Selection::Reset>(15792),
    Row<MarkRewindCaptured, Selection::Reset>(15754),
};

} // namespace

NativeRows ObjectLifetimeRows() {
    return LifetimeTable;
}

} // namespace Engine::AI::Natives
