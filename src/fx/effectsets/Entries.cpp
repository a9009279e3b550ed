// Starting and stopping the emissions of emitter entries, and spawning, carrying and fading the copies
// of spawn entries.
#include "core/math/Angles.h"
#include "fx/EffectParameters.h"
#include "fx/Particles.h"
#include "fx/effectsets/Controller.h"
#include "fx/effectsets/VisualElements.h"
#include "fx/particles/Trigger.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/ObjectReset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Engine::FX::EffectSets {
namespace {

// Turns a requested start into live world state: an emission on a particle source, or a spawned
// copy of a template object. Start and Spawn resolve source and target, place the result and set
// running; AdvanceClock then moves the entry's clock until Stop or DestroySpawned ends what was
// made. Emissions are held by id and copies by token, not by pointer, so later steps look them up
// again and can find them gone. A spawn entry owns its copy, which is why assigning or destroying
// the entry also deals with the token.
constexpr std::uint32_t HasVisual = 0x4000;
constexpr std::uint32_t ShapeEffectKind = 23;

// The handle can still be set when its object is gone, so the stored pointer goes through
// LivePointer before use; an empty handle gives null.
vur::ziz::GameObject* LiveObjectOf(const Resource::References::HandlePtr& handle) {
    return handle ? World::Objects::LivePointer(static_cast<vur::ziz::GameObject*>(handle->object)) : nullptr;
}

using Rows = float[3][3];

// Rows of Rx(a) Ry(b) Rz(c) for row vectors.
void EmissionRotation(const Math::Vec3& degrees, Rows& out) {
    // With row vectors the x turn applies first, then y, then z. For degrees (0, 0, 90) the first
    // row comes out as (0, 1, 0) and the second as (-1, 0, 0).
    float sa = 0, ca = 0, sb = 0, cb = 0, sc = 0, cc = 0;
    Math::SinCos(sa, ca, degrees.x * DegreesToRadians);
    Math::SinCos(sb, cb, degrees.y * DegreesToRadians);
    Math::SinCos(sc, cc, degrees.z * DegreesToRadians);
    const Rows rx = {{1, 0, 0}, {0, ca, sa}, {0, -sa, ca}};
    const Rows ry = {{cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb}};
    const Rows rz = {{cc, sc, 0}, {-sc, cc, 0}, {0, 0, 1}};
    Rows xy = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            xy[i][j] = rx[i][0] * ry[0][j] + rx[i][1] * ry[1][j] + rx[i][2] * ry[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = xy[i][0] * rz[0][j] + xy[i][1] * rz[1][j] + xy[i][2] * rz[2][j];
}

// Turns the three axis rows of value by angle (radians) about axis (through the origin).
void TurnRows(Math::Transform::Value& value, const Math::Vec3& axis, float angle) {
    // A zero axis has no direction to normalize, so the rows stay as they are.
    if (angle == 0.0f || Math::Length3(axis) == 0.0f)
        return;
    const Math::Vec3 n = Math::Normalize3(axis);
    float s = 0, c = 0;
    Math::SinCos(s, c, angle);
    const float t = 1.0f - c;
    // Axis-angle rotation laid out for row vectors, with the same sign as EmissionRotation: about
    // (0, 0, 1) the first row is (c, s, 0).
    const Rows r = {
        {c + t * n.x * n.x, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y},
        {t * n.x * n.y - s * n.z, c + t * n.y * n.y, t * n.y * n.z + s * n.x},
        {t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, c + t * n.z * n.z},
    };
    for (int row = 0; row < 3; ++row) {
        // The row is copied first because its elements are overwritten while the later ones still
        // need the old values.
        const float v[3] = {value.m[row][0], value.m[row][1], value.m[row][2]};
        for (int k = 0; k < 3; ++k)
            value.m[row][k] = v[0] * r[0][k] + v[1] * r[1][k] + v[2] * r[2][k];
    }
}

// The first kind-23 controller of the object whose spawn fades are not locked.
World::Components::GeneratedSurfaceController* FadeController(vur::ziz::GameObject* object) {
    if (!object)
        return nullptr;
    for (World::Components::Modifier* m : object->modifiers) {
        if (!m || m->kind != ShapeEffectKind)
            continue;
        auto* controller = World::Components::PayloadAs<World::Components::GeneratedSurfaceController>(*m);
        // An id of 0 is what counts as unlocked. A locked controller is passed over and the walk
        // goes on, so a later one can still be chosen.
        if (controller && controller->controllerId == 0)
            return controller;
    }
    return nullptr;
}

} // namespace

// The sum is formed in double, where the product of two finite floats cannot overflow, and is then
// clamped to the float range, so finite inputs give a finite clock. Rate 2, dt 0.5 and value 1
// give 2; a negative dt counts down.
float AdvanceClock(float rate, float dt, float value) {
    constexpr double Largest = std::numeric_limits<float>::max();
    const double next = double{rate} * double{dt} + double{value};
    return static_cast<float>(std::clamp(next, -Largest, Largest));
}

vur::ziz::GameObject* SpawnedObject(std::uint32_t token) {
    return token ? World::Objects::LivePointer(World::Objects::FromToken(token)) : nullptr;
}

void DestroySpawned(std::uint32_t& token) {
    // The token is cleared before the object is removed, so a nested call on the same token finds
    // 0 and does not remove the object twice.
    const std::uint32_t taken = std::exchange(token, 0u);
    if (taken)
        World::RemoveAndDestroyObject(World::Objects::FromToken(taken));
}

// Emitter entries.

EmitterEntry::EmitterEntry(const EmitterEntry& other) {
    *this = other;
}

// The copy takes the settings but not the emission: running is 0 and emissionId is -1, so two
// entries do not control the same emission.
EmitterEntry& EmitterEntry::operator=(const EmitterEntry& other) {
    if (this == &other)
        return *this;
    id = other.id;
    targetSlot = other.targetSlot;
    disabled = other.disabled;
    startRequested = other.startRequested;
    running = 0;
    offset = other.offset;
    angles = other.angles;
    source = other.source;
    emissionId = -1;
    duration = other.duration;
    elapsed = other.elapsed;
    rate = other.rate;
    return *this;
}

// Gives null unless the source is live, has its visual and carries a particle definition; Start
// and Stop rely on this before they touch the particle runtime.
vur::ziz::GameObject* EmitterEntry::SourceObject() const {
    vur::ziz::GameObject* object = LiveObjectOf(source);
    if (!object || !(object->flagWord & HasVisual) || !object->visual || !Particles::DefinitionOf(object))
        return nullptr;
    return object;
}

// Leaves the entry unchanged when source or target is missing. Otherwise it replaces the entry's
// earlier emission and decides whether the entry's own clock will end the new one.
void EmitterEntry::Start(vur::ziz::GameObject* owner, bool rewinding) {
    vur::ziz::GameObject* emitter = SourceObject();
    if (!emitter)
        return;
    vur::ziz::GameObject* target = targetSlot == OwnerTarget ? owner : EffectTarget(owner, targetSlot);
    if (!World::Objects::LivePointer(target))
        return;
    Rows rows = {};
    EmissionRotation(angles, rows);
    const Math::Vec3 axes[3] = {{rows[0][0], rows[0][1], rows[0][2]},
                                {rows[1][0], rows[1][1], rows[1][2]},
                                {rows[2][0], rows[2][1], rows[2][2]}};
    std::shared_ptr<Particles::Runtime> runtime = Particles::GetRuntime(emitter);
    // The earlier emission has to go before emissionId is overwritten, since the id is the entry's
    // only hold on it.
    if (emissionId != -1 && runtime)
        Particles::EmitterList::RemoveById(*runtime, static_cast<std::uint32_t>(emissionId));
    const float position[3] = {offset.x, offset.y, offset.z};
    emissionId = Particles::TriggerEmission(emitter, position, &axes[0], &axes[1], &axes[2], target, 0.0f);
    // Fetched again because the pointer taken before the trigger may have been null.
    runtime = Particles::GetRuntime(emitter);
    if (emissionId != -1 && runtime)
        for (const auto& instance : runtime->instances)
            if (instance && instance->id == static_cast<std::uint32_t>(emissionId))
                instance->retireMark = false;
    elapsed = 0.0f;
    running = 0;
    const Particles::Definition* definition = Particles::DefinitionOf(emitter);
    const bool budgetLimited =
        definition && definition->stateBytes[static_cast<int>(Particles::FlagByte::BudgetLimited)];
    // Budget-limited definitions and durations below ShortestRun leave running at 0, so
    // UpdateEmitters does not time the emission.
    if (emissionId != -1 && !budgetLimited && duration >= ShortestRun) {
        running = 1;
        // Played backward, the clock starts at the full duration and counts down to 0.
        if (rewinding)
            elapsed = duration;
    }
}

// Ends the emission but leaves running to the caller. With forget false the id is kept, so a later
// Start can remove what is left of the emission; with forget true that link is cut.
void EmitterEntry::Stop(bool forget) {
    vur::ziz::GameObject* emitter = SourceObject();
    if (emitter && emissionId != -1) {
        const auto id = static_cast<std::uint32_t>(emissionId);
        const Particles::Definition* definition = Particles::DefinitionOf(emitter);
        if (std::shared_ptr<Particles::Runtime> runtime = Particles::GetRuntime(emitter)) {
            // A source-attached emission is marked for retirement and stays in the runtime's list;
            // other emissions are taken out of the list at once.
            if (definition && definition->stateBytes[static_cast<int>(Particles::FlagByte::SourceAttached)]) {
                for (const auto& instance : runtime->instances)
                    if (instance && instance->id == id) {
                        instance->retireMark = true;
                        break;
                    }
            } else {
                Particles::EmitterList::RemoveById(*runtime, id);
            }
        }
    }
    if (forget)
        emissionId = -1;
}

// Spawn entries.

SpawnEntry::SpawnEntry(SpawnEntry&& other) noexcept {
    *this = std::move(other);
}

// Ownership of the spawned copy passes to this entry and the other's token becomes 0, so the
// object has one owner throughout.
SpawnEntry& SpawnEntry::operator=(SpawnEntry&& other) noexcept {
    if (this == &other)
        return *this;
    DestroySpawned(spawnedToken);
    // The cast picks the copy assignment; without it this line would call itself. Token and
    // running are set afterwards because the copy assignment leaves them at 0.
    static_cast<void>(*this = static_cast<const SpawnEntry&>(other));
    spawnedToken = std::exchange(other.spawnedToken, 0u);
    running = other.running;
    return *this;
}

SpawnEntry::SpawnEntry(const SpawnEntry& other) {
    *this = other;
}

// The copied entry starts without a spawned object: sharing the token would let the first
// destructor remove an object the other entry still uses.
SpawnEntry& SpawnEntry::operator=(const SpawnEntry& other) {
    if (this == &other)
        return *this;
    DestroySpawned(spawnedToken);
    id = other.id;
    targetSlot = other.targetSlot;
    disabled = other.disabled;
    startRequested = other.startRequested;
    running = 0;
    offset = other.offset;
    angles = other.angles;
    templateHandle = other.templateHandle;
    duration = other.duration;
    elapsed = other.elapsed;
    rate = other.rate;
    fadeEnabled = other.fadeEnabled;
    fadePhase = other.fadePhase;
    fadeIn = other.fadeIn;
    hold = other.hold;
    fadeOut = other.fadeOut;
    return *this;
}

SpawnEntry::~SpawnEntry() {
    DestroySpawned(spawnedToken);
}

vur::ziz::GameObject* SpawnEntry::TemplateObject() const {
    return LiveObjectOf(templateHandle);
}

vur::ziz::GameObject* SpawnEntry::AttachTarget(vur::ziz::GameObject* owner) const {
    vur::ziz::GameObject* target = targetSlot == OwnerTarget ? owner : EffectTarget(owner, targetSlot);
    return World::Objects::LivePointer(target);
}

// Places the copy relative to the target: the offset runs along the target's own axes, and the
// angles turn the rows about those same axes.
World::TransformValue SpawnEntry::SpawnTransform(const World::TransformValue& t) const {
    World::TransformValue out = t;
    // The axes are taken before any turn, so the y and z turns use the target's axes and not ones
    // already turned by x. With axis 0 at (0, 1, 0), a position of (10, 0, 0) and an offset of (1,
    // 0, 0), the copy lands at (10, 1, 0).
    const Math::Vec3 axes[3] = {t.matrix.Axis(0), t.matrix.Axis(1), t.matrix.Axis(2)};
    TurnRows(out.matrix, axes[0], angles.x * DegreesToRadians);
    TurnRows(out.matrix, axes[1], angles.y * DegreesToRadians);
    TurnRows(out.matrix, axes[2], angles.z * DegreesToRadians);
    const Math::Vec3 at = t.matrix.Translation();
    const float d[3] = {offset.x, offset.y, offset.z};
    out.matrix.SetTranslation({at.x + d[0] * axes[0].x + d[1] * axes[1].x + d[2] * axes[2].x,
                               at.y + d[0] * axes[0].y + d[1] * axes[1].y + d[2] * axes[2].y,
                               at.z + d[0] * axes[0].z + d[1] * axes[1].z + d[2] * axes[2].z});
    // The flags came from the target's matrix and have to be worked out again for the changed one.
    Math::Transform::Classify(out.flags, out.matrix);
    return out;
}

// Does nothing while the entry still has a live copy, so a repeated request neither spawns a
// second one nor restarts the clock.
void SpawnEntry::Spawn(vur::ziz::GameObject* owner, bool rewinding) {
    vur::ziz::GameObject* templateObject = TemplateObject();
    if (!templateObject || SpawnedObject(spawnedToken))
        return;
    vur::ziz::GameObject* target = AttachTarget(owner);
    if (!target)
        return;
    const World::TransformValue placed = SpawnTransform(target->BoneWorldTransform());
    vur::ziz::GameObject* copy = World::SpawnAndActivate(templateObject, placed.matrix.m[3], placed);
    // Any token held by now is given up first, or overwriting it would leave that object without
    // an owner.
    DestroySpawned(spawnedToken);
    spawnedToken = World::Objects::TokenOf(copy);
    // The owner may not survive the activation of the copy; the copy is then removed and the entry
    // does not start.
    if (!World::Objects::LivePointer(owner)) {
        DestroySpawned(spawnedToken);
        return;
    }
    elapsed = 0.0f;
    running = SpawnedObject(spawnedToken) ? 1 : 0;
    if (running) {
        if (fadeEnabled)
            fadePhase = FadeIn;
        if (rewinding)
            elapsed = duration;
    }
}

// Advances the clock, then either moves the copy with its target or ends the entry. A lost target
// or copy ends it too.
void SpawnEntry::Update(vur::ziz::GameObject* owner, float dt, bool rewinding,
                        std::optional<vur::ziz::PartOwner>& followed) {
    elapsed = AdvanceClock(rate, dt, elapsed);
    // A duration of 0 sets no upper limit. With duration 2, a step from 1.9 to 2.1 ends the entry;
    // backward, reaching 0 or less ends it.
    if ((!rewinding || elapsed > 0.0f) && (duration == 0.0f || elapsed < duration)) {
        vur::ziz::GameObject* target = AttachTarget(owner);
        vur::ziz::GameObject* copy = SpawnedObject(spawnedToken);
        if (target && copy) {
            World::SetMatrixAndFlags(copy->worldTransform,
                                     SpawnTransform(target->BoneWorldTransform(followed)));
            ApplyFade();
            return;
        }
    }
    running = 0;
    if (rewinding && elapsed <= 0.0f)
        startRequested = 0;
    DestroySpawned(spawnedToken);
}

void SpawnEntry::ApplyFade() {
    if (!fadeEnabled)
        return;
    const World::Components::GeneratedSurfaceController* from = FadeController(TemplateObject());
    if (!from)
        return;
    float c = 1.0f;
    // With the three times at 0 there is no fade: c stays 1 and the copy is not ended here.
    if (fadeIn != 0.0f || hold != 0.0f || fadeOut != 0.0f) {
        switch (fadePhase) {
        case FadeIn:
            if (fadeIn <= 0.0f) {
                fadePhase = FadeHold;
            } else {
                c = std::min(1.0f, elapsed / fadeIn);
                if (c >= 1.0f)
                    fadePhase = FadeHold;
            }
            break;
        case FadeHold:
            // The step that ends the hold still shows full size; fading begins with the next call.
            if (hold <= 0.0f || (elapsed - fadeIn) / hold >= 1.0f)
                fadePhase = FadeOut;
            break;
        case FadeOut:
            if (fadeOut <= 0.0f) {
                fadePhase = FadeNone;
                c = 0.0f;
            } else {
                c = std::max(0.0f, 1.0f - (elapsed - fadeIn - hold) / fadeOut);
                if (c <= 0.0f)
                    fadePhase = FadeNone;
            }
            break;
        default:
            c = 0.0f;
            break;
        }
    }
    // The template's values are the base each time, so the factor does not build up: a shape value
    // of 8 at c 0.5 gives 4 on every call.
    if (World::Components::GeneratedSurfaceController* to = FadeController(SpawnedObject(spawnedToken)))
        for (int i = 0; i < 3; ++i)
            to->shape[i] = from->shape[i] * c;
    // The entry ends itself here even if its duration has not run out; UpdateSpawns then sees
    // running at 0.
    if (c == 0.0f && fadePhase == FadeNone) {
        running = 0;
        DestroySpawned(spawnedToken);
    }
}

} // namespace Engine::FX::EffectSets
