/*
 * Rebuilds a list of fog volumes from the world's light list, selects one for the eye and moves
 * the ranges of most others to view depths, blended with the selected fog. UpdateCurrentWorldFog
 * builds the view and passes it to UpdateFogVolumes, which has to run before the lookups. The
 * result sits in one shared state; FindFogRecord returns pointers into its list, so they last only
 * until the next update or ForgetFogWorld.
 */
#include "render/scene/FogVolumes.h"

#include "collision/primitives/Primitives.h"
#include "render/scene/PackedColor.h"
#include "resources/GraphicObjects.h"
#include "resources/Handles.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewFrustum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Engine::Render {
namespace {

using Math::Vec3;

FogState fogState;

constexpr std::uint32_t LightEnabled = 0x200000;
constexpr std::uint32_t FogFixed = 0x4000;
constexpr std::uint32_t FogLightKind = 3;
// Slightly below the largest finite float, so the ray length is practically unlimited.
const float FogRayLimit = std::bit_cast<float>(0x7F7FFFF8u);

Vec3 PositionOf(const vur::ziz::GameObject& object) {
    return object.worldTransform.matrix.Translation();
}

// The working bounds are offsets from the object's position, minimum first, then maximum. Only the
// translation is applied, so the box stays aligned to the world axes.
Collision::Box BoxOf(const vur::ziz::GameObject& object) {
    const Vec3 p = PositionOf(object);
    const float* w = object.bounds.working;
    return {{p.x + w[0], p.y + w[1], p.z + w[2]}, {p.x + w[3], p.y + w[4], p.z + w[5]}};
}

bool InBox(const Vec3& p, const Vec3& min, const Vec3& max) {
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
}

float BoxVolume(const Collision::Box& box) {
    return (box.max.x - box.min.x) * (box.max.y - box.min.y) * (box.max.z - box.min.z);
}

Vec3 FloatsOf(const std::uint32_t (&words)[3]) {
    return {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2])};
}

// Sub-volumes replace the object's own box: once there is one, only they are tested, and being in
// one is enough. The eye is taken into each one's local frame, which lets a sub-volume be rotated
// while the test stays a plain box test.
bool EyeInVolume(const Vec3& eye, const vur::ziz::GameObject& object, const Resource::LightNode& light) {
    if (light.transforms.empty()) {
        const Collision::Box box = BoxOf(object);
        return InBox(eye, box.min, box.max);
    }
    for (const Resource::LightNode::Placement& volume : light.transforms) {
        Vec3 local;
        Math::Transform::InverseTransformPoint(local, volume.transform, volume.flags, eye);
        if (InBox(local, FloatsOf(volume.words), {volume.values[0], volume.values[1], volume.values[2]}))
            return true;
    }
    return false;
}

// Where the line of sight, cast back from 1000 units ahead, leaves the box: its depth from the eye.
float ExitDepth(const World::ViewFrustum& view, const vur::ziz::GameObject& object) {
    // Casting backwards makes the far side the first face met. With a unit direction and a far
    // face 12 units ahead of an eye inside the box, the depth is 12.
    const Vec3 origin = view.eye + view.direction * 1000.0f;
    Vec3 hit = origin;
    Collision::RayIntersectsBox(origin, view.direction * -1000.0f, BoxOf(object), &hit, FogRayLimit, nullptr);
    return Math::Dot(hit - view.eye, view.direction);
}

float Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return std::sqrt(Math::Dot(d, d));
}

// The depth through the nearest useful portal of the entry that leads to the selected object; false
// without one.
bool PortalDepth(const World::ViewFrustum& view, const Resource::LightNode& light,
                 const vur::ziz::GameObject* target, float& depth) {
    bool found = false;
    bool keptVisible = false;
    float keptDistance = 0.0f;
    for (const Resource::LightNode::Projector& portal : light.projectors) {
        if (!portal.handle || portal.handle->object != target)
            continue;
        const Vec3 position{std::bit_cast<float>(portal.values[0]), std::bit_cast<float>(portal.values[1]),
                            std::bit_cast<float>(portal.values[2])};
        const float distance = Distance(position, view.eye);
        const bool visible = view.ContainsCube(position, 1.0f);
        // The first match is taken as it is, so that there is a depth to compare with. A nearer
        // portal then replaces it unless that would swap a visible one for a hidden one; this is
        // still allowed when the kept portal is closer than 2.5 units. A visible portal at 10
        // survives a hidden one at 4, but one at 2 gives way to a hidden one at 1.
        if (!found) {
            depth = Math::Dot(position - view.eye, view.direction);
        } else if (distance < keptDistance && (!keptVisible || visible || keptDistance < 2.5f)) {
            depth = Math::Dot(position - view.eye, view.direction);
        } else {
            continue;
        }
        found = true;
        keptVisible = visible;
        keptDistance = distance;
    }
    return found;
}

// Fits a volume seen at depth d into the selected fog s; the record stays as it is unless d lies
// beyond the start of s. With s running 0 to 100 at maximum 1 and d = 20, w is 0.2 and f is 0.6. A
// record of 10 to 60 with maximum 1 moves to 30 to 80, then back by 50 * 0.2 = 10, ending at 20 to
// 70.
void BlendTowards(FogRecord& fog, const FogRecord& s, float d) {
    if (!(d > s.start))
        return;
    fog.start += d;
    fog.end += d;
    // The weight the selected fog has reached at depth d, capped at its maximum.
    const float w = std::min((d - s.start) / ((s.end - s.start) / s.maximum), s.maximum);
    // Colour and maximum change three times as fast as the weight, so they are fully those of s
    // from w = 1/3 on.
    const float f = std::min(3.0f * w, 1.0f);
    fog.colour = BlendPackedColor(fog.colour, s.colour, f);
    fog.maximum = (s.maximum - fog.maximum) * f + fog.maximum;
    // Has to follow the maximum's update, because w is turned into a share of the range by
    // dividing by the blended maximum.
    const float shift = ((fog.end - fog.start) * w) / fog.maximum + s.start;
    fog.start -= shift;
    fog.end -= shift;
}

} // namespace

FogState& Fog() {
    return fogState;
}

// The state holds bare pointers to the world's objects, so this has to run before they go away. A
// null world, or one other than the remembered world, changes nothing.
void ForgetFogWorld(const vur::ziz::WorldContainer* world) {
    if (!world || fogState.world != world)
        return;
    fogState.entries.clear();
    fogState.selected = -1;
    fogState.selectedObject = nullptr;
    fogState.world = nullptr;
}

const Resource::LightNode* FogLightOf(const vur::ziz::GameObject& object) {
    const Resource::GraphicObject* tree = object.resourceSlots.graphicTree;
    if (!tree || tree->type != Resource::GraphicLight)
        return nullptr;
    const auto* light = static_cast<const Resource::LightNode*>(tree);
    // The kind is the whole low four-bit number, not a set of bits: 7 contains the bits of 3 but
    // is rejected.
    if (!(light->lightFlags & LightEnabled) || (light->lightFlags & 0xF) != FogLightKind)
        return nullptr;
    return light;
}

// The depth is measured along the view direction, not as the straight distance to the hit, to
// match the depths the fog ranges are shifted by.
float FogViewDepth(const World::ViewFrustum& view, const vur::ziz::GameObject& object, int gameIndex) {
    const Collision::Box box = BoxOf(object);
    const Vec3 reference = gameIndex == 2 ? (box.min + box.max) * 0.5f : PositionOf(object);
    Vec3 hit = reference;
    Collision::RayIntersectsBox(view.eye, reference - view.eye, box, &hit, FogRayLimit, nullptr);
    return Math::Dot(hit - view.eye, view.direction);
}

void UpdateFogVolumes(const World::ViewFrustum* view, const vur::ziz::WorldContainer* world, int gameIndex) {
    // Cleared before the early return, so that lookups without a world or view find nothing rather
    // than last frame's records.
    fogState.entries.clear();
    fogState.selected = -1;
    if (world != fogState.world) {
        fogState.selectedObject = nullptr;
        fogState.world = world;
    }
    if (!world || !view)
        return;
    for (const vur::ziz::ObjectEntry& listed : world->lightList) {
        if (!listed.IsValid() || !listed.object->state.active)
            continue;
        const Resource::LightNode* light = FogLightOf(*listed.object);
        if (!light)
            continue;
        FogVolumeEntry& entry = fogState.entries.emplace_back();
        entry.object = listed.object;
        entry.lightVisual = light;
        entry.record.enabled = 1;
        entry.record.colour = SwapRedBlue(light->colour);
        // Start and end are still the light's own distances here; the last loop adds the depth of
        // the volume.
        entry.record.start = light->nearDistance;
        entry.record.end = light->farDistance;
        entry.record.maximum = light->parameters[0];
        entry.fixed = (light->lightFlags & FogFixed) != 0;
        entry.inside = EyeInVolume(view->eye, *listed.object, *light);
    }

    float smallest = 0.0f;
    for (std::size_t i = 0; i < fogState.entries.size(); ++i) {
        const FogVolumeEntry& entry = fogState.entries[i];
        if (!entry.inside)
            continue;
        // The smallest box wins, so a 1000-unit room inside a 200000-unit hall uses the room's
        // fog; on a tie the first listed stays. The object's box is measured even when the eye was
        // found through a sub-volume.
        const float volume = BoxVolume(BoxOf(*entry.object));
        if (fogState.selected < 0 || volume < smallest) {
            fogState.selected = static_cast<std::int32_t>(i);
            smallest = volume;
        }
    }
    if (fogState.selected >= 0) {
        fogState.selectedObject = fogState.entries[fogState.selected].object;
    } else if (fogState.selectedObject) {
        // Between volumes the last fog stays while its volume is still listed.
        for (std::size_t i = 0; i < fogState.entries.size(); ++i)
            if (fogState.entries[i].object == fogState.selectedObject)
                fogState.selected = static_cast<std::int32_t>(i);
        if (fogState.selected < 0)
            fogState.selectedObject = nullptr;
    }

    // This pointer into the list holds because no entry is added from here on.
    const FogVolumeEntry* selected = fogState.selected >= 0 ? &fogState.entries[fogState.selected] : nullptr;
    const FogRecord s = selected ? selected->record : FogRecord{};
    for (FogVolumeEntry& entry : fogState.entries) {
        // The selected fog keeps its own distances, counted from the eye, and fixed entries are
        // left unblended.
        if (&entry == selected || entry.fixed)
            continue;
        // With no selected fog there is nothing to blend with: a volume at depth 30 with a range
        // of 5 to 50 becomes 35 to 80.
        if (!selected) {
            const float d = FogViewDepth(*view, *entry.object, gameIndex);
            entry.record.start += d;
            entry.record.end += d;
            continue;
        }
        float d = 0.0f;
        // A portal to the selected volume gives the best depth. Without one, game index 2 leaves
        // the record unshifted; the others use the far side of a box around the eye, or else the
        // near side.
        if (!PortalDepth(*view, *entry.lightVisual, selected->object, d)) {
            if (gameIndex == 2)
                continue;
            d = entry.inside ? ExitDepth(*view, *entry.object) : FogViewDepth(*view, *entry.object, gameIndex);
        }
        BlendTowards(entry.record, s, d);
    }
}

void UpdateCurrentWorldFog(int gameIndex) {
    vur::ziz::WorldContainer* world = World::Session().currentWorld;
    if (!world) {
        UpdateFogVolumes(nullptr, nullptr, gameIndex);
        return;
    }
    Math::Transform::Value view;
    if (world->view.cameraObject)
        view = world->view.cameraObject->worldTransform.matrix;
    else
        std::copy(&world->view.viewMatrix.m[0][0], &world->view.viewMatrix.m[0][0] + 16, &view.m[0][0]);
    const World::ViewFrustum frustum = World::BuildViewFrustum(view, world->EffectiveFov());
    UpdateFogVolumes(&frustum, world, gameIndex);
}

// A null object asks for the selected fog, so it is not an error.
const FogRecord* FindFogRecord(const vur::ziz::GameObject* object) {
    if (!object)
        return fogState.selected >= 0 ? &fogState.entries[fogState.selected].record : nullptr;
    for (const FogVolumeEntry& entry : fogState.entries)
        if (entry.object == object)
            return &entry.record;
    return nullptr;
}

void CopyFogRecordIf(FogRecord& out, const FogRecord* source, bool allow) {
    if (source && allow && source->enabled)
        std::memcpy(&out, source, sizeof out);
    else
        out = FogRecord{};
}

} // namespace Engine::Render
