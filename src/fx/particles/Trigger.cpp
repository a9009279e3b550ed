/*
 * Adds emitter instances to particle systems while the game runs. TriggerEmission checks its
 * input, makes room in the runtime and fills a new instance, whose transform PlaceInstance writes.
 * UpdatePeriodicTrigger calls it on a timer: it keeps the time elapsed within the current period,
 * draws offset and period through NoiseRange when a new period begins, and fires once the elapsed
 * time passes the offset.
 */
#include "fx/particles/Trigger.h"

#include "core/AppState.h"
#include "fx/Particles.h"
#include "core/math/Noise1D.h"
#include "render/ObjectVisual.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <bit>
#include <cmath>

namespace Engine::FX::Particles {
namespace {

constexpr std::uint32_t CapacityStep = 2;
// Growth is allowed while the capacity is at most this, so the last step may pass it: 31 grows to
// 33 and 30 to 32, and both then refuse.
constexpr std::uint32_t LastGrowableCapacity = 31;

bool IsZero(const Math::Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The ranges are stored as raw 32-bit words, so their bits are reinterpreted as floats, not
// converted.
NoiseRangeValue RangeOf(const std::uint32_t (&pair)[2], std::uint8_t noise) {
    return {std::bit_cast<float>(pair[0]), std::bit_cast<float>(pair[1]), noise};
}

// The instance's emitter transform: the axes (explicit, or the object's rows where the game takes them)
// and the point.
void PlaceInstance(Instance& instance, const vur::ziz::GameObject& object, const float* position,
                   const Math::Vec3* const (&axes)[3], bool firstGame) {
    instance.hasTransform = 0;
    instance.transform = EmitterRows{};
    instance.hasTransform = 1;
    const Math::Transform::Value& world = object.worldTransform.matrix;
    // TriggerEmission lets a non-null x through only together with y and z, so testing the first
    // axis is enough.
    if (axes[0]) {
        for (int r = 0; r < 3; ++r) {
            instance.transform.m[r][0] = axes[r]->x;
            instance.transform.m[r][1] = axes[r]->y;
            instance.transform.m[r][2] = axes[r]->z;
        }
    } else if (firstGame || !instance.source) {
        // In a later game with a source and no axes this copy is skipped: the rows keep their
        // EmitterRows defaults and just the point is filled in.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                instance.transform.m[r][c] = world.m[r][c];
        if (firstGame) {
            instance.transformFlags.hasRotation = object.worldTransform.flags.hasRotation;
            if (object.worldTransform.flags.hasScale) {
                instance.transformFlags.scale = {world.m[0][3], world.m[1][3], world.m[2][3]};
                instance.transformFlags.hasScale = 1;
            }
        }
    }
    for (int c = 0; c < 3; ++c)
        instance.transform.m[3][c] = position[c];
    // Equal transforms mean a new instance starts with no movement between its previous and
    // current place.
    instance.previousTransform = instance.transform;
}

} // namespace

std::int32_t TriggerEmission(vur::ziz::GameObject* object, const float* position, const Math::Vec3* axisX,
                             const Math::Vec3* axisY, const Math::Vec3* axisZ, vur::ziz::GameObject* source,
                             float value) {
    if (!World::Objects::IsLive(object) || (source && !World::Objects::IsLive(source)) || !position)
        return -1;
    Definition* definition = DefinitionOf(object);
    const std::shared_ptr<Runtime> runtime = GetRuntime(object);
    if (!definition || !runtime)
        return -1;
    // A non-zero x needs both y and z, and a null x needs both to be null. A zero x is dropped
    // before that test, and PlaceInstance then ignores y and z.
    if (axisX && IsZero(*axisX))
        axisX = nullptr; // the object's orientation, whatever y and z say
    else if (axisX ? !axisY || !axisZ : axisY || axisZ)
        return -1;
    EmitterSet::SyncCount(*runtime, *definition);
    const bool laterGame = Core::CurrentGame() != 0;
    const bool spent = laterGame || definition->Flag(FlagByte::BudgetLimited);
    const bool marked = laterGame && definition->Flag(FlagByte::SourceAttached);
    if (!runtime->live)
        return -1;
    // Finished instances are pruned first, so the capacity grows only when those left still fill
    // it.
    if (runtime->instances.size() >= runtime->instanceCapacity) {
        EmitterSet::RemoveFinished(*runtime, spent, marked);
        if (runtime->instances.size() >= runtime->instanceCapacity) {
            if (runtime->instanceCapacity > LastGrowableCapacity)
                return -1;
            runtime->instanceCapacity += CapacityStep;
            runtime->instances.reserve(runtime->instanceCapacity);
        }
    }
    // Reserved before the new instance is added, so a failed allocation here leaves no half-filled
    // instance in the list.
    if (runtime->snapshotDepth > 0)
        runtime->retired.reserve(runtime->instances.size() + runtime->retired.size() + 1);
    Instance& instance = *runtime->instances.emplace_back(NewInstance());
    instance.emission.budget = runtime->particlesPerInstance;
    instance.id = TakeInstanceId();
    object->effectFinished = 0;
    instance.triggerValue = value;
    // The source has to be set before PlaceInstance runs, which tests it to choose the rows.
    if (source)
        instance.source = Resource::References::AcquireByObject(source);
    const Math::Vec3* const axes[3] = {axisX, axisY, axisZ};
    PlaceInstance(instance, *object, position, axes, !laterGame);
    return static_cast<std::int32_t>(instance.id);
}

float NoiseRange(const NoiseRangeValue& range, double time) {
    if (range.noise == 0)
        return range.minimum;
    const float noise = Math::Noise1D(time).value;
    // Maps noise from -1..1 onto the range: for 2 to 6, noise 0.5 gives 2 + 4 * 1.5 * 0.5 = 5.
    return range.minimum + (range.maximum - range.minimum) * (noise + 1.0f) * 0.5f;
}

void UpdatePeriodicTrigger(World::Components::ParticleSourceController& trigger, vur::ziz::GameObject* owner,
                           float dt, double gameTime) {
    if (dt == 0.0f || !std::isfinite(dt) || !std::isfinite(gameTime) || !owner || owner->state.hidden)
        return;
    // References into the trigger, so newly drawn values last until the next period.
    float& offset = trigger.running[0];
    float& period = trigger.running[1];
    vur::ziz::GameObject* system =
        trigger.source
            ? World::Objects::LivePointer(static_cast<vur::ziz::GameObject*>(trigger.source->object))
            : nullptr;
    const Definition* definition = DefinitionOf(system);
    if (definition && definition->Flag(FlagByte::BudgetLimited) && period > 0.0f && dt <= period) {
        bool periodUsable = true;
        if (trigger.elapsed == 0.0f || trigger.elapsed > period) {
            offset = NoiseRange(RangeOf(trigger.firstPair, trigger.firstFlag), gameTime);
            period = NoiseRange(RangeOf(trigger.secondPair, trigger.secondFlag), gameTime);
            periodUsable = period > 0.0f;
            if (periodUsable && std::isfinite(period)) {
                const float g = static_cast<float>(gameTime);
                // The phase comes from game time, not from zero: at 10 s with a period of 3 s it
                // is 10 - 3 * 3 = 1, so an offset of 0.5 fires at once.
                trigger.elapsed = g - std::trunc(g / period) * period;
                trigger.fired = 0;
            }
        }
        if (periodUsable && period > 0.0f && std::isfinite(period) && trigger.elapsed > offset &&
            trigger.fired == 0) {
            // Set before the call, whose result is ignored: a refused emission is not tried again
            // in this period.
            trigger.fired = 1;
            const Math::Vec3 at = owner->worldTransform.matrix.Translation();
            const float position[3] = {at.x, at.y, at.z};
            TriggerEmission(system, position, nullptr, nullptr, nullptr, nullptr, 0.0f);
        }
    }
    // Time advances even when the system is gone or the step is longer than the period.
    trigger.elapsed += dt;
}

} // namespace Engine::FX::Particles
