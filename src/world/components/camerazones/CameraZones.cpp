/*
 * Blends screen effects according to where the camera stands in the displayed world. Each update
 * builds a camera record and looks for the volume that holds it, mixing the settings of two
 * volumes while the camera is in a portal they share. Objects to check for boundary modifiers are
 * gathered in the same pass; the distance-driven blends follow, and the boundaries' timed colour
 * fades come last. Between steps, state lives in the boundary records, the distance list and the
 * flag for being inside a volume, which makes the return to the resting state happen only on
 * leaving.
 */
#include "world/components/camerazones/CameraZones.h"

#include "core/AppState.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "fx/screen/ZoneBlends.h"
#include "render/nodes/RenderManagerNode.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Engine::World::Components {
namespace {

namespace Effects = FX::ScreenEffects;

float Component(const Math::Vec3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Shape 0 crosses along X, 2 along Z, 1 and 3 along Y.
int ShapeAxis(std::uint32_t shape) {
    return shape == 0 ? 0 : shape == 2 ? 2 : 1;
}

bool LiveZoneObject(const vur::ziz::GameObject* object) {
    return object && Objects::IsLive(object);
}

// The object's box at its translation, without rotation, bounds inclusive.
bool BoxHolds(const vur::ziz::GameObject& object, const Math::Vec3& relative) {
    // The minimum x, y, z come first and the maximum after them, so box[i] pairs with box[i + 3].
    const float* box = object.bounds.working;
    for (int i = 0; i < 3; ++i) {
        const float r = Component(relative, i);
        // Written as a negated test so that a NaN coordinate counts as outside.
        if (!(r >= box[i] && r <= box[i + 3]))
            return false;
    }
    return true;
}

Math::Vec3 RelativeTo(const vur::ziz::GameObject& object, const Math::Vec3& p) {
    const Math::Vec3 t = object.worldTransform.matrix.Translation();
    return {p.x - t.x, p.y - t.y, p.z - t.z};
}

bool HoldsCamera(const vur::ziz::GameObject& object, const CameraRecord& camera) {
    return BoxHolds(object, RelativeTo(object, camera.position));
}

bool HoldsPortal(const PostFxVolume& volume, const vur::ziz::GameObject* portal) {
    // The stored count is capped so that the search stays within MaxZonePortals entries.
    const std::uint32_t count = std::min<std::uint32_t>(volume.portalCount, Effects::MaxZonePortals);
    return std::find(volume.portals, volume.portals + count, portal) != volume.portals + count;
}

// The camera has just left every volume: the zone-driven effects go back to their resting state. The
// first game has no switches for effects 25 to 27, so there is nothing of theirs to switch off.
void LeaveAllVolumes() {
    const int game = Core::CurrentGame();
    const std::uint32_t count = Effects::EffectCount(game);
    // The count is tested before the table is read; an effect beyond it counts as unlocked and is
    // stopped later by the switch count.
    const auto locked = [count](std::uint32_t effect) {
        return effect < count && Effects::PostFxLockTable()[effect] != 0;
    };
    if (game == 2 && !locked(Effects::ZoneFog))
        std::copy(std::begin(Effects::DefaultZoneFog), std::end(Effects::DefaultZoneFog),
                  Effects::CurrentState().zoneFog);
    for (const std::uint32_t effect : {25u, 26u, 27u, 8u, 22u, 21u}) {
        if (locked(effect))
            continue;
        // Brightness rests at a parameter value of 0.5; the other effects rest with their switch
        // off.
        if (effect == Effects::Brightness)
            Effects::SetParameter(Effects::Brightness, 0, 0.5f);
        else if (effect < Effects::SwitchCount(game))
            Effects::SetSwitch(effect, 0);
    }
}

// Trapezoid over time: with fadeIn 1, hold 2 and fadeOut 1, timer 0.5 gives 0.5, timer 2 gives 1,
// timer 3.5 gives 0.5, and from 4 on it is 0. The strict comparisons skip a phase of length zero,
// so its division is not reached.
float RangeLevel(const PostFxRange& range, float timer) {
    if (timer < range.fadeIn)
        return timer / range.fadeIn;
    if (timer < range.fadeIn + range.hold)
        return 1.0f;
    if (timer < range.fadeIn + range.hold + range.fadeOut)
        return 1.0f - (timer - range.fadeIn - range.hold) / range.fadeOut;
    return 0.0f;
}

// Starts a range from time zero and disarms the boundary, so it cannot fire again until the camera
// has been outside the box. The fired flag stays up for the three phases plus extraTime.
void FireRange(PostFxBoundary& record, const PostFxRange& range, std::uint8_t& fired) {
    fired = 1;
    record.timer = 0.0f;
    record.armed = 0;
    record.endTime = record.extraTime + range.hold + range.fadeOut + range.fadeIn;
}

// Compares addresses without reading the modifier, so a list entry can be tested before its
// pointer is dereferenced.
bool HoldsModifier(const vur::ziz::GameObject& object, const Modifier* modifier) {
    return std::find(object.modifiers.begin(), object.modifiers.end(), modifier) != object.modifiers.end();
}

} // namespace

// Takes position from matrix row 3 and view direction from the negated row 1. A live camera object
// supplies the matrix; otherwise the world's stored view matrix does.
CameraRecord BuildCameraRecord(const vur::ziz::WorldContainer& world) {
    CameraRecord camera;
    const vur::ziz::GameObject* object = world.view.cameraObject;
    if (LiveZoneObject(object)) {
        const auto& m = object->worldTransform.matrix.m;
        camera.position = {m[3][0], m[3][1], m[3][2]};
        camera.view = {-m[1][0], -m[1][1], -m[1][2]};
    } else {
        const auto& m = world.view.viewMatrix.m;
        camera.position = {m[3][0], m[3][1], m[3][2]};
        camera.view = {-m[1][0], -m[1][1], -m[1][2]};
    }
    return camera;
}

// Maps the view direction to about 0 when it points up the shape's axis, 0.5 across it and 1 down
// it. For shape 3 both directions along the axis give 1. A zero or non-finite view gives the
// neutral 0.5.
float ViewAngleFactor(const CameraRecord& camera, std::uint32_t shape) {
    const float a = Math::Length3(camera.view);
    if (!(a > 0.0f) || !std::isfinite(a))
        return 0.5f;
    const float ratio = Component(camera.view, ShapeAxis(shape)) / a;
    // Rounding can push the ratio slightly past 1, where acos would return NaN.
    const float e = std::clamp(std::fabs(ratio), 0.0f, 1.0f);
    const float g = std::acos(e) / 3.1415f;
    return shape != 3 && ratio > 0.0f ? g : 1.0f - g;
}

// The first live volume in list order that holds the camera and has a payload decides the result;
// later ones are not blended in. Returns false, without blending, when there is none.
bool FindCameraZone(const vur::ziz::WorldContainer& world, const CameraRecord& camera) {
    const vur::ziz::ObjectList& volumes = world.postFxVolumes;
    for (const vur::ziz::ObjectEntry& entry : volumes) {
        const vur::ziz::GameObject* owner = entry.object;
        if (!LiveZoneObject(owner) || !HoldsCamera(*owner, camera))
            continue;
        const PostFxVolume* volume = FindPostFxVolume(owner);
        if (!volume)
            continue;
        const std::uint32_t portals = std::min<std::uint32_t>(volume->portalCount, Effects::MaxZonePortals);
        for (std::uint32_t i = 0; i < portals; ++i) {
            const vur::ziz::GameObject* portal = volume->portals[i];
            if (!LiveZoneObject(portal) || !HoldsCamera(*portal, camera))
                continue;
            const PostFxBoundary* boundary = FindPostFxBoundary(portal);
            if (!boundary)
                continue;
            const std::uint32_t shape = boundary->shape;
            const vur::ziz::GameObject* other = nullptr;
            const PostFxVolume* neighbour = nullptr;
            // The neighbour is the first other live volume that lists the same portal.
            for (const vur::ziz::ObjectEntry& candidate : volumes) {
                const vur::ziz::GameObject* o = candidate.object;
                if (!LiveZoneObject(o) || o == owner)
                    continue;
                const PostFxVolume* n = FindPostFxVolume(o);
                if (n && n != volume && HoldsPortal(*n, portal)) {
                    other = o;
                    neighbour = n;
                    break;
                }
            }
            if (!other) {
                // With no neighbour, the volume is blended with itself, so its own settings apply.
                Effects::BlendBetweenZones(volume->settings, volume->settings, 1.0f);
                return true;
            }
            const int k = ShapeAxis(shape);
            const PostFxVolume* lower = volume;
            const PostFxVolume* upper = neighbour;
            // Orders the pair by position along the axis, so the blend does not depend on which
            // volume was found first. Shape 3 keeps the found order.
            if (shape != 3 && Component(owner->worldTransform.matrix.Translation(), k) >
                                  Component(other->worldTransform.matrix.Translation(), k))
                std::swap(lower, upper);
            float w = ViewAngleFactor(camera, shape);
            const float h =
                Component(camera.position, k) - Component(portal->worldTransform.matrix.Translation(), k);
            // Picks the box face on the camera's side. With bounds -2 to 2 and a view factor of
            // 0.5, h = 0.5 gives 0.5 - 0.25 = 0.25, and h = -0.5 divides by -2 and gives 0.75.
            const float x = h > 0.0f ? portal->bounds.working[k + 3] : portal->bounds.working[k];
            if (x != 0.0f)
                w += -std::fabs(h) / x;
            // Must precede the clamp, which would let NaN through.
            if (!std::isfinite(w))
                w = 0.0f;
            w = std::clamp(w, 0.0f, 1.0f);
            Effects::BlendBetweenZones(lower->settings, upper->settings, w);
            return true;
        }
        Effects::BlendBetweenZones(volume->settings, volume->settings, 1.0f);
        return true;
    }
    return false;
}

// Advances one boundary: expire old fades, track entry, fire on a crossing, then apply the running
// fade.
void UpdatePostFxBoundary(PostFxBoundary& record, const vur::ziz::GameObject& owner,
                          const CameraRecord& camera, float dt) {
    // Capped so that a long-idle timer never becomes infinite.
    record.timer = std::min(record.timer + dt, std::numeric_limits<float>::max());
    if ((record.firstFired || record.secondFired) && record.timer > record.endTime) {
        record.firstFired = 0;
        record.secondFired = 0;
    }
    const Math::Vec3 r = RelativeTo(owner, camera.position);
    const bool inside = BoxHolds(owner, r);
    // Compares with the previous step's flag, so it must run before that flag is updated. The
    // point is relative to the owner and marks the side of entry.
    if (!record.inside && inside)
        record.entryPoint = r;
    record.inside = inside ? 1 : 0;
    if (record.armed) {
        if (inside && record.shape != 3) {
            const int k = ShapeAxis(record.shape);
            const float entry = Component(record.entryPoint, k);
            const float now = Component(r, k);
            // Entering at -2 with a first threshold of 0 fires the first range once the camera
            // passes 0; entering from the positive side uses the second range in the opposite
            // direction. An entry at exactly 0 fires neither.
            if (entry < 0.0f && now > record.first.threshold)
                FireRange(record, record.first, record.firstFired);
            else if (entry > 0.0f && now < record.second.threshold)
                FireRange(record, record.second, record.secondFired);
        }
    } else if (!inside) {
        record.armed = 1;
    }
    if (!record.firstFired && !record.secondFired)
        return;
    const bool first = record.firstFired != 0;
    const PostFxRange& range = first ? record.first : record.second;
    if (!range.effect.enabled)
        return;
    float level = RangeLevel(range, record.timer);
    if (range.scaleByViewAngle) {
        const float f = ViewAngleFactor(camera, record.shape);
        // Since the factor is near 0 looking up the axis and near 1 looking down it, each range is
        // strongest when the camera faces its direction of crossing.
        level *= first ? 1.0f - f : f;
    }
    Effects::BlendDiffusionTowardZone(range.effect.colour, level);
}

// Blends in settings by the distance between owner and target, and prunes entries whose owner is
// gone or no longer holds the modifier.
void UpdateDistancePostFx() {
    std::vector<DistancePostFxEntry>& list = DistancePostFxList();
    for (std::size_t i = 0; i < list.size();) {
        const DistancePostFxEntry entry = list[i];
        vur::ziz::GameObject* owner = Objects::FromToken(entry.ownerToken);
        if (!LiveZoneObject(owner) || !HoldsModifier(*owner, entry.modifier)) {
            // The index stays put because the next entry moves into this slot.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
        const auto* record = PayloadAs<DistancePostFx>(*entry.modifier);
        if (!record || !LiveZoneObject(record->target))
            continue;
        float weight = 0.0f;
        // A suspended or held modifier still blends, with weight 0, whereas a target out of range
        // skips the blend altogether.
        if (!(entry.modifier->flags & (ModifierSuspended | ModifierHeld))) {
            const Math::Vec3 a = owner->worldTransform.matrix.Translation();
            const Math::Vec3 b = record->target->worldTransform.matrix.Translation();
            const float d = Math::Length3(a.x - b.x, a.y - b.y, a.z - b.z);
            if (!(d < record->outerRadius))
                continue;
            // Linear between the radii: inner 2, outer 6 and distance 3 give (6 - 3) / 4 = 0.75.
            // Equal radii never reach the division, as d is already below the outer one.
            weight = d <= record->innerRadius
                         ? 1.0f
                         : (record->outerRadius - d) / (record->outerRadius - record->innerRadius);
        }
        Effects::BlendTowardZone(record->settings, weight);
    }
}

// Does nothing for a zero, negative or non-finite step, or while the effects are inactive.
void UpdateCameraZones(std::span<const std::shared_ptr<vur::ziz::WorldContainer>> worlds, float dt) {
    if (!(dt > 0.0f) || !std::isfinite(dt) || !Effects::ActiveFlag())
        return;
    const vur::ziz::WorldContainer* displayed = RenderedWorld();
    std::array<std::byte, 4096> buffer;
    // The lists draw on this stack buffer first and on the default resource once it is full. They
    // are declared after the arena so that they are destroyed before it.
    std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size());
    ZoneEntries entries(&arena);
    FX::ObjectIndex index(&arena);
    bool matched = false;
    for (const auto& world : worlds) {
        if (!world || !Containers::LiveGet(world) || world.get() != displayed)
            continue;
        matched = true;
        const CameraRecord camera = BuildCameraRecord(*world);
        const bool inside = FindCameraZone(*world, camera);
        // The flag still holds the previous step's answer here, so the reset runs only on the step
        // that leaves the volumes.
        if (!inside && InCameraVolume())
            LeaveAllVolumes();
        InCameraVolume() = inside;
        for (const vur::ziz::ObjectList* list : {&world->objects, &world->animatedList})
            for (const vur::ziz::ObjectEntry& e : *list)
                if (e.IsValid())
                    GatherZoneObjects(e.object, camera, false, false, entries, index, true);
        for (const auto& nodes : world->nodeLists)
            for (const auto& node : nodes) {
                // Takes type 17 nodes with lifetime left and flag 0x1 set, except those that carry
                // both 0x8 and 0x80.
                if (!node || node->type != 17 || !(node->lifetime > 0.0f) || !(node->flags & 0x1) ||
                    ((node->flags & 0x8) && (node->flags & 0x80)))
                    continue;
                GatherZoneObjects(node->objectCopy.target, camera, true, false, entries, index, false);
            }
    }
    // Without the displayed world among those given, timers and distance blends stand still too.
    if (!matched)
        return;
    UpdateDistancePostFx();
    for (const ZoneEntry& entry : entries) {
        vur::ziz::GameObject* object = entry.object.get();
        if (!LiveZoneObject(object) || !(object->flagWord & vur::ziz::ObjectFlags::Behaviour))
            continue;
        for (Modifier* m : object->modifiers) {
            if (!m || m->kind != PostFxBoundaryKind || !m->payload || (m->flags & ModifierSuspended))
                continue;
            // An inactive modifier still runs if its object was reached through a parent and it
            // has the alternate-pass flag.
            if (!(m->flags & ModifierActive) &&
                !(entry.reachedThroughParent && (m->flags & ModifierAlternatePass)))
                continue;
            UpdatePostFxBoundary(*PayloadAs<PostFxBoundary>(*m), *object, entry.camera, dt);
        }
    }
}

} // namespace Engine::World::Components
