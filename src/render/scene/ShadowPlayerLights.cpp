/*
 * Chooses up to two lights for the player's shadows and writes their view, projection and caster
 * lists into a PlayerShadowBlock. BuildPlayerShadow drives it: casters are grouped under one
 * bounding sphere per owner, usable lights become candidates, spheres go to the nearest candidates
 * that reach them, candidates are aimed and weighted, and the best pair is selected. An extra
 * light above the player can take spheres that no candidate reached, or step in when no candidate
 * is left. Sphere numbers made by the grouping index the sphere, weight and caster lists alike, so
 * grouping has to come first.
 */
#include "render/scene/ShadowPlayerLights.h"

#include "collision/shapes/ObjectVolume.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "render/scene/ShadowVolumes.h"
#include "render/scene/WorldLights.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Engine::Render::Shadows {
namespace {

constexpr float PlayerPi = 3.1415927f;
constexpr float NarrowestField = 0.3926991f; // pi / 8
constexpr float WidestField = 1.91986f;      // 110 degrees
constexpr float ConeNear = 1.0f;
constexpr float ConeFar = 50.0f;
// With near 1, the projection's two depth terms, far / (near - far) and near * far / (near - far),
// are the same number, 50 / -49.
constexpr float ProjectionDepth = -1.0204082f; // far / (near - far) for near 1, far 50
constexpr float AimTolerance = 0.001f;
constexpr float WeightThreshold = 0.0001f;
constexpr float ExtraLightHeight = 10.0f;
constexpr std::uint32_t NoSphere = 0xFFFFFFFFu;
constexpr std::uint32_t IgnoresControllerSwitch = 0x4000000; // drawn object's flag word
constexpr std::uint32_t ControllerOff = 0x2000000 | 0x10000000;
constexpr std::uint32_t HasVisual = 0x4000;
constexpr std::uint32_t LayerDisabled = 0x800;

// The first layer of the first entry of the object's material list, or null.
const MaterialLayer* FirstListLayer(const vur::ziz::GameObject& object) {
    // Types are checked before each downcast, and only the first list entry counts. A missing link
    // gives null, which makes CastsPlayerShadow fall back on the object's own exclusion field.
    if (!(object.flagWord & HasVisual) || !object.visual || !object.visual->materialTree ||
        object.visual->materialTree->type != Resource::GraphicList)
        return nullptr;
    const auto& list = static_cast<const Resource::ListNode&>(*object.visual->materialTree);
    if (list.children.empty() || !list.children[0] || list.children[0]->type != Resource::GraphicMaterial)
        return nullptr;
    const auto& material = static_cast<const Material&>(*list.children[0]);
    return material.layers.empty() ? nullptr : &material.layers[0];
}

Math::Vec3 Position(const PlayerShadowLight& light) {
    return {light.objectToWorld[3][0], light.objectToWorld[3][1], light.objectToWorld[3][2]};
}

Math::Vec3 ToView(const Math::Matrix4& view, const Math::Vec3& p) {
    // Row vector times matrix, with the translation in row 3.
    return {p.x * view.m[0][0] + p.y * view.m[1][0] + p.z * view.m[2][0] + view.m[3][0],
            p.x * view.m[0][1] + p.y * view.m[1][1] + p.z * view.m[2][1] + view.m[3][1],
            p.x * view.m[0][2] + p.y * view.m[1][2] + p.z * view.m[2][2] + view.m[3][2]};
}

// A zero vector stays zero; an infinite length gives NaN.
Math::Vec3 Normalized(const Math::Vec3& v) {
    const float length = Math::Length3(v);
    return length == 0.0f ? v : Math::Vec3{v.x / length, v.y / length, v.z / length};
}

// The planes copied are the light's own, which can differ from the fixed 1 and 50 its projection
// is built with.
void CopySlot(const ShadowLightCandidate& c, PlayerShadowProjection& slot) {
    std::copy(&c.view.m[0][0], &c.view.m[0][0] + 16, &slot.view[0][0]);
    std::copy(&c.projection.m[0][0], &c.projection.m[0][0] + 16, &slot.projection[0][0]);
    slot.nearPlane = c.nearPlane;
    slot.farPlane = c.farPlane;
    slot.fade = c.fade;
}

void AppendCasters(const ShadowLightCandidate& c, const PlayerShadowScratch& scratch, std::vector<std::uint64_t>& out) {
    // Sphere k owns the positions from sphereFirst[k] up to sphereFirst[k + 1]; the table's
    // additional last entry makes this hold for the last sphere too.
    for (const std::uint32_t k : c.spheres)
        out.insert(out.end(), scratch.sphereCasters.begin() + scratch.sphereFirst[k],
                   scratch.sphereCasters.begin() + scratch.sphereFirst[k + 1]);
}

bool Reaches(const ShadowLightCandidate& c, const ShadowSphere& s) {
    // Measured to the nearest point of the sphere: with radius 2 and a far plane of 10, a centre
    // at distance 11 is reached (9 < 10) and one at 12 is not.
    return Math::Length3(Position(c.light) - s.centre) - s.radius < c.farPlane;
}

// Sphere numbers per owner and the caster positions grouped by sphere.
void GroupCasters(PlayerShadowScratch& scratch, std::span<const PlayerCasterEntry> casters) {
    scratch.spheres.clear();
    scratch.owners.clear();
    scratch.entrySphere.clear();
    for (const PlayerCasterEntry& e : casters) {
        std::uint32_t k = NoSphere;
        // Entries that fail this test are still recorded below as NoSphere, which keeps
        // entrySphere parallel to casters.
        if (e.drawn && e.owner && !e.drawn->collisionBytes.disabled) {
            const auto seen = std::find(scratch.owners.begin(), scratch.owners.end(), e.owner);
            // For a new owner, the distance to the end is already the number it gets once pushed.
            // Its sphere comes from the transform of its first accepted entry; later entries only
            // join it.
            k = static_cast<std::uint32_t>(seen - scratch.owners.begin());
            if (seen == scratch.owners.end()) {
                scratch.owners.push_back(e.owner);
                scratch.spheres.push_back(OwnerBoundingSphere(*e.owner, e.transform, e.transformFlags));
            }
        }
        scratch.entrySphere.push_back(k);
    }
    const std::size_t n = scratch.spheres.size();
    // Counts go one place up, so the running sum leaves each sphere's start at k and its end at k
    // + 1. Entries of spheres 0, 1, 0 give {0, 2, 1} and then {0, 2, 3}.
    scratch.sphereFirst.assign(n + 1, 0);
    for (const std::uint32_t k : scratch.entrySphere)
        if (k != NoSphere)
            ++scratch.sphereFirst[k + 1];
    for (std::size_t k = 0; k < n; ++k)
        scratch.sphereFirst[k + 1] += scratch.sphereFirst[k];
    scratch.sphereCasters.resize(scratch.sphereFirst[n]);
    // Filled from the back, each sphere's end moves down to its start and its casters stay in entry order.
    for (std::size_t i = casters.size(); i-- > 0;)
        if (const std::uint32_t k = scratch.entrySphere[i]; k != NoSphere)
            scratch.sphereCasters[--scratch.sphereFirst[k + 1]] = casters[i].casterPosition;
    // The fill turned the ends into starts, one place too high, so they are shifted down and the
    // total is restored: {0, 2, 3} became {0, 0, 2} and returns to {0, 2, 3}.
    for (std::size_t k = 0; k < n; ++k)
        scratch.sphereFirst[k] = scratch.sphereFirst[k + 1];
    scratch.sphereFirst[n] = static_cast<std::uint32_t>(scratch.sphereCasters.size());
}

} // namespace

// A flag on the drawn object can override the controller's off bits. After that a first material
// layer decides alone, and playerShadowExcluded is read only when there is none.
bool CastsPlayerShadow(const vur::ziz::GameObject* drawn, const vur::ziz::GameObject* owner) {
    if (Core::CurrentGame() != 1 || !drawn || !owner || !owner->state.active || !owner->shadowModifier ||
        Config::CurrentSettings().video.shadowQuality == 0)
        return false;
    if (!(drawn->flagWord & IgnoresControllerSwitch) && (owner->shadowModifier->flags & ControllerOff))
        return false;
    if (const MaterialLayer* layer = FirstListLayer(*drawn))
        return !(layer->layerFlags & LayerDisabled);
    return drawn->playerShadowExcluded == 0;
}

// Accepts types 0 and 2 from the low four flag bits and leaves out untouched for others. The
// colour's top byte becomes the fade: 0x80 gives 128 / 255, about 0.5, unless minimumFade is
// higher.
bool MakePlayerShadowLight(const LightEntry& light, float minimumFade, PlayerShadowLight& out) {
    const std::uint32_t type = light.flags & 0xF;
    if (type != 0 && type != 2)
        return false;
    out.kind = type == 2 ? 1u : 0u;
    Math::Matrix4 matrix;
    Math::Transform::ToScaledMatrix4(matrix, light.transform, light.transformFlags);
    std::copy(&matrix.m[0][0], &matrix.m[0][0] + 16, &out.objectToWorld[0][0]);
    out.nearPlane = light.rangeStart;
    out.farPlane = light.rangeEnd;
    out.cone = light.outerAngle;
    out.fade = std::max(minimumFade, static_cast<float>(light.colour >> 24) / 255.0f);
    return true;
}

ShadowSphere OwnerBoundingSphere(const vur::ziz::GameObject& owner, const Math::Transform::Value& transform,
                                 const Math::Transform::Flags& flags) {
    const float(&v)[6] = owner.bounds.working;
    ShadowSphere local;
    switch (Collision::FormOf(v)) {
    case Collision::VolumeForm::Sphere:
        local = {{v[0], v[1], v[2]}, std::fabs(v[3])};
        break;
    case Collision::VolumeForm::Cylinder:
        local = {{v[0], v[1], v[2]}, std::sqrt(v[3] * v[3] + v[4] * v[4])};
        break;
    case Collision::VolumeForm::Box: {
        // A box reads the loaded corners, not the working values its form was chosen from. The
        // radius is half the diagonal: (0, 0, 0) to (2, 4, 4) has length 6, so the centre is (1,
        // 2, 2) and the radius 3.
        const float* b = owner.bounds.loaded;
        const Math::Vec3 low{b[0], b[1], b[2]}, high{b[3], b[4], b[5]};
        local = {(low + high) * 0.5f, Math::Length3(high - low) * 0.5f};
        break;
    }
    }
    Math::Vec3 centre = local.centre;
    float reach = 1.0f;
    if (flags.hasRotation || flags.hasScale) {
        Math::Vec3 rows[3];
        for (int r = 0; r < 3; ++r) {
            rows[r] = transform.Axis(r);
            if (flags.hasScale)
                rows[r] = rows[r] * transform.m[r][3];
        }
        centre = rows[0] * local.centre.x + rows[1] * local.centre.y + rows[2] * local.centre.z;
        // The longest axis scales the radius, so that an unevenly scaled owner stays covered:
        // scales 1, 2 and 3 turn a radius of 2 into 6.
        reach = std::max({Math::Length3(rows[0]), Math::Length3(rows[1]), Math::Length3(rows[2])});
    }
    return {centre + transform.Translation(), local.radius * reach};
}

// The z axis points from the target back to the eye, so things in front have negative view z. Eye
// (0, 0, 10) looking at the origin gives the last row (0, 0, -10), which puts the target at depth
// 10. Eye and target must not coincide, which the caller checks.
Math::Matrix4 LookAtRH(const Math::Vec3& eye, const Math::Vec3& target) {
    const Math::Vec3 z = Normalized(eye - target);
    // When looking almost along Y, the cross product with Y would nearly vanish, so Z serves as up
    // instead.
    const Math::Vec3 up = std::fabs(z.y) <= 0.999f ? Math::Vec3{0, 1, 0} : Math::Vec3{0, 0, 1};
    const Math::Vec3 x = Normalized(Math::Cross(up, z));
    const Math::Vec3 y = Math::Cross(z, x);
    return {{{x.x, y.x, z.x, 0},
             {x.y, y.y, z.y, 0},
             {x.z, y.z, z.z, 0},
             {-Math::Dot(x, eye), -Math::Dot(y, eye), -Math::Dot(z, eye), 1}}};
}

// Tests a square pyramid, with depth limits of 1 and 50 rather than the light's own planes. At 90
// degrees and depth 10 the spread is 10, so a sphere of radius 1 passes while its |x| and |y| are
// at most 11.
bool SphereInCone(const ShadowSphere& sphere, const Math::Matrix4& view, float angle) {
    const Math::Vec3 c = ToView(view, sphere.centre);
    const float depth = -c.z;
    const float r = sphere.radius;
    const float spread = std::tan(angle / 2.0f) * depth;
    return depth + r > ConeNear && depth - r < ConeFar && std::fabs(c.x) - r <= spread && std::fabs(c.y) - r <= spread;
}

bool MakeShadowLightCandidate(const PlayerShadowLight& light, const Math::Vec3& player, ShadowLightCandidate& out) {
    // Negated comparisons refuse NaN as well. Having far above near also keeps the divisor of the
    // weights in ComputeShadowLightCandidate positive.
    if (!(light.farPlane > light.nearPlane) || !(light.farPlane > 1.0f))
        return false;
    Math::Matrix4 view = Math::Matrix4::Identity();
    // Only a cone light has its view set here; the other kind keeps identity until
    // ComputeShadowLightCandidate aims it.
    if (light.kind == 1) {
        if (!(light.cone > 0.0f) || !(light.cone < PlayerPi))
            return false;
        Math::Matrix4 world;
        std::copy(&light.objectToWorld[0][0], &light.objectToWorld[0][0] + 16, &world.m[0][0]);
        if (!Math::TryInvertMatrix4(view, world))
            return false;
        for (float& value : view.m[2])
            value = -value;
    }
    out.light = light;
    out.view = view;
    out.projection = Math::Matrix4{};
    out.nearPlane = light.nearPlane;
    out.farPlane = light.farPlane;
    // The extra light can arrive with a fade above 1; clamping keeps 1 - fade, and so the weights,
    // from going negative.
    out.fade = std::clamp(light.fade, 0.0f, 1.0f);
    out.spheres.clear();
    out.weights.clear();
    out.distance = Math::Length3(Position(light) - player);
    return true;
}

bool ComputeShadowLightCandidate(ShadowLightCandidate& c, std::span<const ShadowSphere> spheres,
                                 const Math::Vec3& player) {
    const bool spot = c.light.kind == 1;
    // A cone light without spheres is dropped, while the other kind survives if the player is
    // nearer than its far plane.
    if (c.spheres.empty() && (spot || c.distance >= c.farPlane))
        return false;
    float angle = c.light.cone;
    if (!spot) {
        const Math::Vec3 eye = Position(c.light);
        // The aim is the mean of the sphere centres, or the player if that mean sits on the light.
        // If the player is there too, no direction exists and the candidate fails.
        Math::Vec3 target = player;
        if (!c.spheres.empty()) {
            Math::Vec3 sum{0, 0, 0};
            for (const std::uint32_t k : c.spheres)
                sum = sum + spheres[k].centre;
            target = sum * (1.0f / static_cast<float>(c.spheres.size()));
        }
        if (Math::Length3(target - eye) <= AimTolerance)
            target = player;
        if (Math::Length3(target - eye) <= AimTolerance)
            return false;
        c.view = LookAtRH(eye, target);
        angle = NarrowestField;
        // Widens the field to fit each sphere. One straight ahead at depth 5 with radius 1 needs 2
        // * atan2(1, 4), about 0.49, above the 0.39 minimum. For a sphere around the light the
        // divisor is held at 0.001, and the cap below limits the result to 110 degrees.
        for (const std::uint32_t k : c.spheres) {
            const Math::Vec3 v = ToView(c.view, spheres[k].centre);
            const float r = spheres[k].radius;
            angle = std::max(angle, 2.0f * std::atan2(std::max(std::fabs(v.x), std::fabs(v.y)) + r,
                                                      std::max(AimTolerance, -v.z - r)));
        }
        angle = std::min(angle, WidestField);
    }
    // Cotangent of half the field, 1 at 90 degrees. After the divide, the depth terms take depth 1
    // to 0 and depth 50 to 1.
    const float t = 1.0f / std::tan(angle / 2.0f);
    c.projection = Math::Matrix4{{{t, 0, 0, 0}, {0, t, 0, 0}, {0, 0, ProjectionDepth, -1}, {0, 0, ProjectionDepth, 0}}};
    // Sized for all spheres of the frame, not just the assigned ones, because the pair search
    // indexes by sphere number; the rest stay 0.
    c.weights.assign(spheres.size(), 0.0f);
    bool passed = false;
    for (const std::uint32_t k : c.spheres) {
        if (!SphereInCone(spheres[k], c.view, angle))
            continue;
        passed = true;
        const float depth = -ToView(c.view, spheres[k].centre).z;
        // The weight falls with depth and with fade: near 0, far 10, depth 4 and fade 0.2 give 0.8
        // * 0.6 = 0.48.
        c.weights[k] = (1.0f - c.fade) * std::clamp((c.farPlane - depth) / (c.farPlane - c.nearPlane), 0.0f, 1.0f);
    }
    return c.spheres.empty() || passed;
}

void ResetPlayerShadowBlock(PlayerShadowBlock& block) {
    for (PlayerShadowProjection& slot : block.projections) {
        slot = PlayerShadowProjection{};
        slot.fade = 1.0f;
    }
    for (std::vector<std::uint64_t>& casters : block.casters)
        casters.clear();
    block.projectionCount = 0;
}

void SelectPlayerShadowLights(std::span<const ShadowLightCandidate> candidates, const PlayerShadowScratch& scratch,
                              PlayerShadowBlock& block) {
    ResetPlayerShadowBlock(block);
    if (candidates.empty())
        return;
    // A lone candidate takes slot 0 without its weights being compared.
    if (candidates.size() == 1) {
        CopySlot(candidates[0], block.projections[0]);
        AppendCasters(candidates[0], scratch, block.casters[0]);
        block.projectionCount = 1;
        return;
    }
    std::size_t bestI = 0, bestJ = 1;
    bool chosen = false;
    std::size_t bestN = 0;
    float bestS = -1.0f;
    float bestD = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < candidates.size(); ++i)
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            std::size_t n = 0;
            float s = 0.0f;
            for (std::size_t k = 0; k < scratch.spheres.size(); ++k) {
                // Taking the larger weight keeps a sphere lit by both lights from counting twice:
                // {0.5, 0} with {0.4, 0.3} gives 2 spheres and a sum of 0.8.
                const float w = std::max(candidates[i].weights[k], candidates[j].weights[k]);
                if (w > WeightThreshold) {
                    ++n;
                    s += w;
                }
            }
            const float d = candidates[i].distance + candidates[j].distance;
            // More covered spheres win, then the larger sum, then the smaller total distance to
            // the player; a full tie keeps the earlier pair.
            if (!chosen || n > bestN || (n == bestN && s > bestS) || (n == bestN && s == bestS && d < bestD)) {
                chosen = true;
                bestI = i;
                bestJ = j;
                bestN = n;
                bestS = s;
                bestD = d;
            }
        }
    CopySlot(candidates[bestI], block.projections[0]);
    CopySlot(candidates[bestJ], block.projections[1]);
    AppendCasters(candidates[bestI], scratch, block.casters[0]);
    AppendCasters(candidates[bestJ], scratch, block.casters[1]);
    block.projectionCount = 2;
}

void BuildPlayerShadow(PlayerShadowScratch& scratch, std::span<const LightEntry> lights,
                       std::span<const PlayerCasterEntry> casters, const float player[3], const float camera[3],
                       float minimumFade, PlayerShadowBlock& block) {
    const Math::Vec3 f{player[0], player[1], player[2]};
    GroupCasters(scratch, casters);
    const std::span<const ShadowSphere> spheres(scratch.spheres);

    // Lights and their candidates; the nearest light's far value sets the extra light's fade.
    scratch.candidateCount = 0;
    float nearest = std::numeric_limits<float>::infinity();
    float nearestFar = 0.0f;
    PlayerShadowLight light;
    for (const LightEntry& entry : lights) {
        if (!MakePlayerShadowLight(entry, minimumFade, light))
            continue;
        // Measured before the candidate test, so a light refused there can still set the extra
        // light's fade.
        const float h = Math::Length3(Position(light) - f);
        if (h < nearest) {
            nearest = h;
            nearestFar = light.farPlane;
        }
        // The pool grows only when its entries are all in use. A refused light does not raise the
        // count, so the next one reuses its entry.
        if (scratch.candidates.size() == scratch.candidateCount)
            scratch.candidates.emplace_back();
        if (MakeShadowLightCandidate(light, f, scratch.candidates[scratch.candidateCount]))
            ++scratch.candidateCount;
    }
    scratch.extraInUse = false;
    const float above[3] = {f.x, f.y, f.z + ExtraLightHeight};
    if (LightReaches(Core::App().gameIndex, CurrentShadowLight(), above, camera)) {
        PlayerShadowLight extra;
        extra.kind = 0;
        const Math::Matrix4 identity = Math::Matrix4::Identity();
        std::copy(&identity.m[0][0], &identity.m[0][0] + 16, &extra.objectToWorld[0][0]);
        extra.objectToWorld[3][0] = above[0];
        extra.objectToWorld[3][1] = above[1];
        extra.objectToWorld[3][2] = above[2];
        // The near plane equals the light's height, so straight below it the distance part of the
        // weight is 1 at the player's position and 0 three units lower.
        extra.nearPlane = 10.0f;
        extra.farPlane = 13.0f;
        // A nearest light at distance 5 with far plane 4 gives 1 - 0.5 = 0.5 on top of
        // minimumFade; farther lights bring this down to 0.3 at the least.
        extra.fade = std::isfinite(nearest) ? minimumFade + std::max(0.3f, 1.0f - (nearest - nearestFar) / 2.0f)
                                            : minimumFade;
        scratch.extraInUse = MakeShadowLightCandidate(extra, f, scratch.extra);
    }

    // Each sphere goes to its two nearest candidates that reach it, else to the extra light. Every list
    // can take every sphere, so buffers that change places between candidates never grow mid-frame.
    const std::span<ShadowLightCandidate> live(scratch.candidates.data(), scratch.candidateCount);
    for (ShadowLightCandidate& c : scratch.candidates) {
        c.spheres.reserve(spheres.size());
        c.weights.reserve(spheres.size());
    }
    scratch.extra.spheres.reserve(spheres.size());
    scratch.extra.weights.reserve(spheres.size());
    for (std::uint32_t k = 0; k < spheres.size(); ++k) {
        const ShadowSphere& s = spheres[k];
        std::size_t first = live.size(), second = live.size();
        float firstDistance = std::numeric_limits<float>::infinity();
        float secondDistance = firstDistance;
        for (std::size_t i = 0; i < live.size(); ++i) {
            const ShadowLightCandidate& c = live[i];
            if (!Reaches(c, s) || (c.light.kind == 1 && !SphereInCone(s, c.view, c.light.cone)))
                continue;
            const float d = Math::Length3(Position(c.light) - s.centre);
            // A nearer light pushes the former first into second place, so one pass finds both; at
            // equal distance the earlier candidate stays first.
            if (d < firstDistance) {
                second = first;
                secondDistance = firstDistance;
                first = i;
                firstDistance = d;
            } else if (d < secondDistance) {
                second = i;
                secondDistance = d;
            }
        }
        if (first < live.size())
            live[first].spheres.push_back(k);
        if (second < live.size())
            live[second].spheres.push_back(k);
        if (first == live.size() && scratch.extraInUse && Reaches(scratch.extra, s))
            scratch.extra.spheres.push_back(k);
    }

    // Keep the candidates that compute, in order; swapping keeps every buffer for the next frame.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < scratch.candidateCount; ++i)
        if (ComputeShadowLightCandidate(scratch.candidates[i], spheres, f)) {
            // Entries before kept have all been computed, which the pair search relies on for
            // their weights.
            if (kept != i)
                std::swap(scratch.candidates[kept], scratch.candidates[i]);
            ++kept;
        }
    scratch.candidateCount = kept;
    // With nothing kept, the extra light is tried even without spheres: it stands 10 above the
    // player with its far plane at 13, so it passes the distance test and gives a projection with
    // no casters.
    if (scratch.extraInUse && (!scratch.extra.spheres.empty() || kept == 0) &&
        ComputeShadowLightCandidate(scratch.extra, spheres, f)) {
        if (scratch.candidates.size() == kept)
            scratch.candidates.emplace_back();
        std::swap(scratch.candidates[kept], scratch.extra);
        ++scratch.candidateCount;
    }
    SelectPlayerShadowLights(std::span<const ShadowLightCandidate>(scratch.candidates.data(), scratch.candidateCount),
                             scratch, block);
}

} // namespace Engine::Render::Shadows
