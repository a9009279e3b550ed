// The selected object's collision volume as scripts see it (box or sphere form, current and base
// values), the point and overlap tests against it, and the overlap test of trigger objects, which logs
// the deck music trigger's result whenever it changes.
#include "ai/natives/collision/CollisionNativeRows.h"
#include "ai/natives/collision/CollisionTarget.h"

#include "collision/queries/ObjectAccess.h"
#include "collision/queries/ObjectQueries.h"
#include "collision/shapes/ObjectVolume.h"
#include "collision/shapes/Overlap.h"
#include "core/AppState.h"
#include "core/Log.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using namespace CollisionTarget;

// Reads and edits the six floats that describe an object's bounds, which are held twice, as
// working and loaded values. The bits of one working float tell whether the six are box corners or
// a centre with a radius, so nearly all bounds natives check the form before they touch a slot.
// Setters write both copies to keep them equal. The overlap tests leave the geometry to the
// collision code, and the trigger test also logs one particular trigger, using a static record to
// skip repeated results.
constexpr std::uint32_t DeckMusicTrigger = 0x0BC04784;
constexpr std::uint16_t NoBroadphaseSlot = 0xFFFF;
// A box fills slots 0 to 2 with its minimum and 3 to 5 with its maximum. A round form has its
// centre in 0 to 2, its radius in 3 and its marker in 5, where a box has its maximum z.
constexpr int MarkerAt = 5;
constexpr int RadiusAt = 3;

std::uint32_t Marker(const GameObject& object) {
    // The marker is compared as raw bits, so only the exact pattern counts and float comparison
    // rules play no part.
    return std::bit_cast<std::uint32_t>(object.bounds.working[MarkerAt]);
}
bool IsSphereForm(const GameObject& object) {
    // Masking out the lowest bit lets two neighbouring patterns pass, CylinderMarker and the one
    // above it. This works only while CylinderMarker itself is even.
    return (Marker(object) & ~1u) == Collision::CylinderMarker;
}
// The forms whose centre and radius scripts read and set: the sphere, and in the third game the capsule.
bool HasScriptSphere(const GameObject& object) {
    // Stricter than IsSphereForm: outside the third game a capsule still gives its radius through
    // GetCollisionRadius, but reads 0 from GetCollisionSphereRadius and ignores the sphere
    // setters.
    return Marker(object) == Collision::SphereMarker ||
           (Core::CurrentGame() == 2 && Marker(object) == Collision::CylinderMarker);
}
Vec3 Corner(const float (&v)[6], int at) {
    return {v[at], v[at + 1], v[at + 2]};
}
void SetCorner(float (&v)[6], int at, const Vec3& p) {
    v[at] = p.x;
    v[at + 1] = p.y;
    v[at + 2] = p.z;
}

std::int32_t IsPointInsideObject(Vec3 point, Selected selected) {
    const GameObject* object = Live(selected);
    return object && Collision::ContainsPoint(*object, point) ? 1 : 0;
}

std::int32_t DoObjectsOverlap(ObjectArg other, Selected selected) {
    const GameObject* object = Live(selected);
    const GameObject* with = Live(other);
    return object && with && Collision::VolumesOverlap(*object, *with, false) ? 1 : 0;
}

// The trigger the deck music line was written for last (by token) and the result it showed.
struct TriggerLog {
    std::uint32_t trigger = 0;
    bool logged = false;
    bool result = false;
};
TriggerLog& LastTriggerLog() {
    // One record lives for the whole run and is shared by all calls, so a different trigger token
    // replaces what was remembered for the one before.
    static TriggerLog log;
    return log;
}

void LogDeckMusicTrigger(const GameObject& trigger, const GameObject* other, bool overlap) {
    TriggerLog& last = LastTriggerLog();
    const std::uint32_t token = World::Objects::TokenOf(&trigger);
    // The first call passes because nothing has been logged yet; after that a line needs a new
    // token or a new result. Results 0, 0, 1, 1, 0 from one trigger write three lines.
    if (last.logged && last.trigger == token && last.result == overlap)
        return;
    const Vec3 at = Collision::PositionOf(trigger);
    // The other object may be missing here, so its fields are replaced by zeros and its slot by
    // NoBroadphaseSlot instead of being read.
    const Vec3 otherAt = other ? Collision::PositionOf(*other) : Vec3{};
    Log::InfoFormatted("Deck music trigger 0x%08X: overlap=%d player=0x%08X triggerPos=(%.3f, %.3f, %.3f) "
                       "playerPos=(%.3f, %.3f, %.3f) triggerFlags=0x%08X triggerSlot=0x%04X playerFlags=0x%08X "
                       "playerSlot=0x%04X",
                       trigger.resourceKey, overlap ? 1 : 0, other ? other->resourceKey : 0u,
                       static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
                       static_cast<double>(otherAt.x), static_cast<double>(otherAt.y),
                       static_cast<double>(otherAt.z), trigger.PackedStateFlags(),
                       static_cast<unsigned>(trigger.headerId), other ? other->PackedStateFlags() : 0u,
                       static_cast<unsigned>(other ? other->headerId : NoBroadphaseSlot));
    last = {token, true, overlap};
}

std::int32_t TestTriggerOverlap(ObjectArg other, Selected selected) {
    const GameObject* trigger = Live(selected);
    const GameObject* with = Live(other);
    // Both objects must resolve before the test runs; otherwise the result is false. A missing
    // other object is still logged for the music trigger, as no overlap.
    const bool overlap = trigger && with && Collision::TestObjectOverlap(*trigger, *with, true);
    if (trigger && trigger->resourceKey == DeckMusicTrigger)
        LogDeckMusicTrigger(*trigger, with, overlap);
    return overlap ? 1 : 0;
}

float GetCollisionRadius(Selected selected) {
    const GameObject* object = Live(selected);
    if (!object)
        return 0.0f;
    const float(&v)[6] = object->bounds.working;
    if (IsSphereForm(*object))
        return v[RadiusAt];
    // A box gives half its longest side, so sides of 2, 6 and 4 read 3. A sphere of that radius
    // does not enclose the box, whose corners lie further out.
    return 0.5f * std::max({v[3] - v[0], v[4] - v[1], v[5] - v[2]});
}

Vec3 GetCollisionBoxMin(Selected selected) {
    const GameObject* object = Live(selected);
    if (!object)
        return {};
    // A round form gives a cube around zero, without adding its centre: radius 2 reads (-2,-2,-2).
    // The radius comes from the working values, whereas a box's corner comes from the loaded ones.
    if (IsSphereForm(*object)) {
        const float r = object->bounds.working[RadiusAt];
        return {-r, -r, -r};
    }
    return Corner(object->bounds.loaded, 0);
}

Vec3 GetCollisionBoxMax(Selected selected) {
    const GameObject* object = Live(selected);
    if (!object)
        return {};
    if (IsSphereForm(*object)) {
        const float r = object->bounds.working[RadiusAt];
        return {r, r, r};
    }
    return Corner(object->bounds.loaded, 3);
}

void SetBoxCorner(const Selected& selected, int at, const Vec3& corner) {
    GameObject* object = Live(selected);
    // Round forms must be refused, because slots 3 and 5 hold their radius and marker. Writing a
    // maximum corner there would change the size and could turn the object into another form.
    if (!object || IsSphereForm(*object))
        return;
    SetCorner(object->bounds.loaded, at, corner);
    SetCorner(object->bounds.working, at, corner);
}

void SetCollisionBoxMin(Vec3 corner, Selected selected) {
    SetBoxCorner(selected, 0, corner);
}

void SetCollisionBoxMax(Vec3 corner, Selected selected) {
    SetBoxCorner(selected, 3, corner);
}

Vec3 GetCollisionSphereCentre(Selected selected) {
    const GameObject* object = Live(selected);
    // The form is decided by the working marker while the centre is read from the loaded values.
    // The two agree after a script has set the centre, since the setter writes both.
    return object && HasScriptSphere(*object) ? Corner(object->bounds.loaded, 0) : Vec3{};
}

float GetCollisionSphereRadius(Selected selected) {
    const GameObject* object = Live(selected);
    return object && HasScriptSphere(*object) ? object->bounds.loaded[RadiusAt] : 0.0f;
}

void SetCollisionSphereRadius(float radius, Selected selected) {
    GameObject* object = Live(selected);
    if (!object || !HasScriptSphere(*object))
        return;
    // Only the radius slot is written, in both copies. The marker slot stays untouched, so the
    // object keeps its form.
    object->bounds.working[RadiusAt] = radius;
    object->bounds.loaded[RadiusAt] = radius;
}

void SetCollisionSphereCentre(Vec3 centre, Selected selected) {
    GameObject* object = Live(selected);
    if (!object || !HasScriptSphere(*object))
        return;
    // Three slots from 0 on are replaced, which leaves radius and marker as they were.
    SetCorner(object->bounds.working, 0, centre);
    SetCorner(object->bounds.loaded, 0, centre);
}

// Every row resets the selection, so a script has to select the object again before each of these
// calls.
constexpr NativeRow VolumeTable[] = {
    Row<IsPointInsideObject, Selection::Reset>(11117),
    Row<DoObjectsOverlap, Selection::Reset>(11110),
    Row<TestTriggerOverlap, Selection::Reset>(11004),
    Row<GetCollisionRadius, Selection::Reset>(11201),
    Row<GetCollisionBoxMin, Selection::Reset>(11203),
    Row<GetCollisionBoxMax, Selection::Reset>(11205),
    Row<SetCollisionBoxMin, Selection::Reset>(11204),
    Row<SetCollisionBoxMax, Selection::Reset>(11206),
    Row<GetCollisionSphereCentre, Selection::Reset>(11210),
    Row<GetCollisionSphereRadius, Selection::Reset>(11208),
    Row<SetCollisionSphereRadius, Selection::Reset>(11209),
    Row<SetCollisionSphereCentre, Selection::Reset>(11211),
};

} // namespace

NativeRows VolumeRows() {
    return VolumeTable;
}

} // namespace Engine::AI::Natives
