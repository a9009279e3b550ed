/*
 * Puts new particles into the slots of emitter instances. EmitInto does the work for one instance:
 * it settles the frame, gets a count and a path, reserves slots and initializes particle after
 * particle. EmitAll and FireSubEmitter run it over a snapshot of a runtime's instances; phase
 * events reach FireSubEmitter through a definition's references, and EmitOwnedBurst changes the
 * definition before it calls EmitAll. An EmissionContext carries a span of source positions, so
 * the memory behind that span must outlive the emission.
 */
#include "fx/particles/Emit.h"

#include "animation/objects/SkinnedGeometry.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/ObjectIndex.h"
#include "fx/Particles.h"
#include "fx/particles/Shapes.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>
#include <vector>

namespace Engine::FX::Particles {
namespace {

constexpr std::uint32_t RotationEntriesBit = 28;
constexpr float SpiralTurns = 12.566371f; // 4 pi
constexpr float HalfTurn = 3.1415927f;

vur::ziz::GameObject* ObjectOf(const Resource::References::HandlePtr& handle) {
    return handle ? World::Objects::LivePointer(static_cast<const vur::ziz::GameObject*>(handle->object))
                  : nullptr;
}

FlagWords WordsOf(const Definition& d) {
    return {d.flagsA, d.flagsB, Core::CurrentGame() == 0};
}

SpawnContext SpawnContextOf(const Definition& d) {
    const FlagWords words = WordsOf(d);
    SpawnContext spawn;
    spawn.shape = d.shape;
    spawn.timing = d.timing;
    spawn.motion = d.motion;
    spawn.colors = d.Colors();
    spawn.flags = DecodeSpawnFlags(words, d.Flag(FlagByte::FollowSource), d.Flag(FlagByte::OwnedSource));
    spawn.stepFlags = DecodeStepFlags(words);
    spawn.colorFlags = DecodeColorFlags(words);
    spawn.firstGame = words.firstGame;
    return spawn;
}

// The emitter's rows: its own composed transform, or the object's world rows with their scale.
EmitterFrame FrameOf(const Instance& instance, const vur::ziz::GameObject& object) {
    EmitterFrame frame;
    if (instance.hasTransform) {
        for (int r = 0; r < 3; ++r)
            frame.rows[r] = {instance.transform.m[r][0], instance.transform.m[r][1],
                             instance.transform.m[r][2]};
        frame.origin = {instance.transform.m[3][0], instance.transform.m[3][1], instance.transform.m[3][2]};
        return frame;
    }
    const World::TransformValue& world = object.worldTransform;
    for (int r = 0; r < 3; ++r) {
        const Math::Vec3 axis = world.matrix.Axis(r);
        // With hasScale set, column 3 of each row holds that axis's scale: an axis (0, 1, 0) with
        // 2 there gives (0, 2, 0). Without the flag that column is not read.
        frame.rows[r] = world.flags.hasScale ? axis * world.matrix.m[r][3] : axis;
    }
    frame.origin = world.matrix.Translation();
    return frame;
}

// The instance's emitter transform under its source object.
void FollowSource(Instance& instance, const vur::ziz::GameObject& source) {
    const World::TransformValue& world = source.worldTransform;
    const ComposedTransform composed =
        Core::CurrentGame() == 0
            ? ComposeEmitterTransformFirstGame(instance.previousTransform, instance.transformFlags,
                                               world.matrix, world.flags)
            : ComposeEmitterTransform(instance.previousTransform, instance.transformFlags.hasScale,
                                      world.matrix, world.flags);
    // When nothing was composed the old rows stay in place, but hasTransform becomes 0 and FrameOf
    // then uses the object's world matrix instead.
    if (composed.present)
        instance.transform = composed.rows;
    instance.hasTransform = composed.present ? 1 : 0;
}

void FireReference(const Definition::Reference& reference, std::uint16_t count, const Math::Vec3& position,
                   float time, bool moveOnly) {
    if (vur::ziz::GameObject* target = ObjectOf(reference.handle))
        FireSubEmitter(target, count, position, time, moveOnly);
}

} // namespace

const Resource::MeshRecord* MeshOfObject(const vur::ziz::GameObject* object) {
    if (!object || !(object->flagWord & vur::ziz::ObjectFlags::Visual) || !object->visual)
        return nullptr;
    const Resource::GraphicObject* node = object->visual->graphicTree;
    if (node && node->type == Resource::GraphicLevels)
        node = static_cast<const Resource::LevelNode*>(node)->children[0];
    return node && node->type == Resource::GraphicMesh ? static_cast<const Resource::MeshRecord*>(node)
                                                       : nullptr;
}

std::span<const float> EmissionPositions(const Resource::MeshRecord* mesh) {
    // The count must be positive before the cast, since a negative one would turn into a huge
    // size. A mesh of 100 vertices needs exactly 300 floats.
    if (!mesh || mesh->vertexCount <= 0 ||
        mesh->positions.size() != 3 * static_cast<std::size_t>(mesh->vertexCount))
        return {};
    return mesh->positions;
}

std::span<const float> SkinnedEmissionPositions(const vur::ziz::GameObject* source, const Resource::MeshRecord* mesh,
                                                std::vector<float>& storage) {
    if (!source || !mesh || mesh->vertexCount <= 0)
        return EmissionPositions(mesh);
    // The returned span can point into storage, so the caller must keep that vector alive and
    // unchanged while it reads the positions.
    storage = Animation::Skinning::DeformedPositions(*source, *mesh);
    if (storage.size() != 3 * static_cast<std::size_t>(mesh->vertexCount))
        return EmissionPositions(mesh);
    return storage;
}

EmissionContext SourceContext(const Definition& definition) {
    EmissionContext context;
    context.source = ObjectOf(definition.sourceHandle);
    context.mesh = MeshOfObject(context.source);
    context.positions = EmissionPositions(context.mesh);
    return context;
}

std::uint32_t EmitInto(vur::ziz::GameObject* object, Runtime& runtime, Instance& instance, Definition& d,
                       const EmissionContext& context, float dt, std::uint32_t count) {
    if (!object)
        return 0;
    const bool firstGame = Core::CurrentGame() == 0;
    // Game 0 stops when neither a rate nor an explicit count asks for particles; other games stop
    // here for a marked instance of an attached system.
    if (firstGame ? d.effectiveRate == 0.0f && count == 0
                  : d.Flag(FlagByte::SourceAttached) && instance.retireMark)
        return 0;
    // This comes before FrameOf, which reads the transform that FollowSource writes; the other
    // order would emit from the preceding placement.
    if (vur::ziz::GameObject* source = ObjectOf(instance.source))
        FollowSource(instance, *source);
    const std::uint32_t n =
        ComputeEmissionCount(instance.emission, dt, d.effectiveRate, count, runtime.particlesPerInstance,
                             instance.slots.count, d.Flag(FlagByte::BudgetLimited));
    if (n == 0)
        return 0;
    object->effectFinished = 0;
    const FlagWords words = WordsOf(d);
    // These are the bits DecodeColorFlags reads as randomPick and bloodTint; game 0 gets no color
    // entries even with them set.
    const bool colorEntries = !firstGame && (words.Extended(21) || words.Extended(23));
    if (!ParticlePool::AllocateRange(instance.slots, runtime.particlesPerInstance,
                                     words.Primary(RotationEntriesBit), colorEntries))
        return 0;
    EmitterFrame frame = FrameOf(instance, *object);
    const PathResult path =
        ComputeEmissionPath(instance.path, frame.origin, n, words.Extended(9), words.Extended(13),
                            d.shape.emitterVelocityScale, words.Primary(21));
    const SpawnContext spawn = SpawnContextOf(d);
    const bool blood = Config::CurrentSettings().game.bloodEnabled;
    frame.origin = path.start;
    for (std::uint32_t i = 1; i <= n; ++i) {
        // The step is added before each spawn, so the start itself gets no particle: with start x
        // = 0, step x = 1 and n = 3 the origins are 1, 2 and 3. Without interpolation all n share
        // path.start.
        if (path.interpolate)
            frame.origin = frame.origin + path.step;
        Particle* particle = Emitter::SpawnParticle(instance.slots);
        // Slots can run out midway: when the fourth spawn fails, i is 4 and the result is the 3
        // already made.
        if (!particle)
            return i - 1;
        // The newest particle is in the last used slot, and the side arrays share its index. An
        // array too short for it gives null.
        const std::size_t slot = instance.slots.count - 1u;
        RotationEntry* rotation =
            slot < instance.slots.rotations.size() ? &instance.slots.rotations[slot] : nullptr;
        ColorEntry* colors = slot < instance.slots.colors.size() ? &instance.slots.colors[slot] : nullptr;
        InitializeParticle(context, *particle, rotation, colors, frame, spawn, path.velocity, blood);
    }
    return n;
}

std::uint32_t EmitAll(vur::ziz::GameObject* object, const std::shared_ptr<Runtime>& runtime, Definition& d,
                      const EmissionContext& context, float dt) {
    if (!runtime || d.effectiveRate == 0.0f)
        return 0;
    // The snapshot keeps the loop's indexes steady if the instance list changes during emission; a
    // null from Live means an entry to skip.
    const InstanceSnapshot snapshot(runtime);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < snapshot.size(); ++i)
        if (Instance* instance = snapshot.Live(i))
            sum += EmitInto(object, *runtime, *instance, d, context, dt, 0);
    if (sum > 0 && object)
        object->effectFinished = 0;
    return sum;
}

// Reference i takes its count from value i - 3, so references 3, 4 and 5 go with values 0, 1 and
// 2. Every event code other than PhaseEventLifeEnd is handled as a death.
void OnPhaseEvent(int event, const Math::Vec3& position, vur::ziz::GameObject* emitter, const Definition& d,
                  float time) {
    if (event == PhaseEventLifeEnd) {
        FireReference(d.references[5], d.referenceValues[2], position, time, false);
        return;
    }
    const vur::ziz::GameObject* deathA = ObjectOf(d.references[3].handle);
    // An attached system that names itself in reference 3 is only moved to the dead particle's
    // position; emitting too would let its own deaths refill it.
    const bool moveOnly = deathA && deathA == emitter && d.Flag(FlagByte::SourceAttached);
    FireReference(d.references[3], d.referenceValues[0], position, time, moveOnly);
    FireReference(d.references[4], d.referenceValues[1], position, time, false);
}

void FireSubEmitter(vur::ziz::GameObject* target, std::uint32_t count, const Math::Vec3& position, float time,
                    bool moveOnly) {
    target = World::Objects::LivePointer(target);
    Definition* d = DefinitionOf(target);
    const std::shared_ptr<Runtime> runtime = d ? GetRuntime(target) : nullptr;
    if (!runtime)
        return;
    EmitterSet::SyncCount(*runtime, *d);
    if (!runtime->instances.empty()) {
        Instance& first = *runtime->instances.front();
        const World::TransformValue& world = target->worldTransform;
        // The target's axes go to rows 0 to 2 and the event's position to row 3. This happens
        // before the moveOnly exit, so a move takes effect even when nothing is emitted.
        if (world.flags.hasTranslation || world.flags.hasRotation || world.flags.hasScale) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    first.transform.m[r][c] = world.matrix.m[r][c];
            first.transform.m[3][0] = position.x;
            first.transform.m[3][1] = position.y;
            first.transform.m[3][2] = position.z;
            first.hasTransform = 1;
        } else {
            first.hasTransform = 0;
        }
    }
    if (moveOnly || (d->effectiveRate == 0.0f && count == 0))
        return;
    const EmissionContext context = SourceContext(*d);
    const InstanceSnapshot snapshot(runtime);
    // Each live instance is asked for the full count: a count of 5 with three live instances asks
    // for 15 in total.
    for (std::size_t i = 0; i < snapshot.size(); ++i)
        if (Instance* instance = snapshot.Live(i))
            EmitInto(target, *runtime, *instance, *d, context, time, count);
}

void EmitOwnedBurst(vur::ziz::GameObject* object, vur::ziz::GameObject* source,
                    const World::TransformValue& transform, float extent, float dt,
                    const World::TransformValue* target, std::uint8_t targetByte, bool keepVelocity) {
    Definition* d = DefinitionOf(object);
    if (!d || !std::isfinite(dt))
        return;
    if (!object->visual->emitterSet)
        object->visual->emitterSet = MakeRuntime();
    const std::shared_ptr<Runtime> runtime = GetRuntime(object);
    if (!runtime)
        return;
    EmitterSet::SyncCount(*runtime, *d);
    // The flags go with the matrix because FrameOf decides by them whether to read the scale
    // column.
    object->worldTransform.matrix = transform.matrix;
    object->worldTransform.flags = transform.flags;
    d->SetFlag(FlagByte::SourceAttached, true);
    d->shape.extentA = extent;
    // OwnedSource makes DecodeSpawnFlags switch applyVelocity off; keepVelocity leaves that flag
    // as it was. The handle must be set before SourceContext reads it, and without a target the
    // earlier handle stays in use.
    if (target) {
        if (!keepVelocity)
            d->SetFlag(FlagByte::OwnedSource, true);
        d->sourceHandle = MakeSourceHandle(source);
    }
    EmissionContext context = SourceContext(*d);
    // Static, so every burst shares it: context.positions may point into this vector until EmitAll
    // returns, and another burst in between would overwrite it.
    static std::vector<float> skinned;
    context.positions = SkinnedEmissionPositions(context.source, context.mesh, skinned);
    if (target && d->Flag(FlagByte::OwnedSource)) {
        context.target = target;
        context.targetByte = targetByte;
    }
    EmitAll(object, runtime, *d, context, dt);
}

void RebindParticles(Definition& d, const std::shared_ptr<Runtime>& runtime, bool skinned) {
    if (!runtime)
        return;
    const ForceFieldBlock& field = d.forceField;
    const Math::Transform::Flags fieldFlags{1, 1, static_cast<std::uint8_t>(field.scaleAxes ? 1 : 0)};
    EmissionContext context = SourceContext(d);
    static std::vector<float> positions;
    if (skinned)
        context.positions = SkinnedEmissionPositions(context.source, context.mesh, positions);
    const InstanceSnapshot snapshot(runtime);
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        Instance* instance = snapshot.Live(i);
        if (!instance)
            continue;
        for (std::uint32_t k = 0; k < instance->slots.count; ++k) {
            Particle& p = instance->slots.At(k);
            // Cleared for free particles too. Bone is tested before mesh, and the handled mark is
            // cleared so that a later call does not place the particle by it again.
            p.velocity = {};
            if (p.onBone) {
                p.position = SampleBonePoint(p, context.source);
                p.onBone = 0;
            } else if (p.onMesh) {
                Math::Vec3 offset;
                p.position = SampleMeshPoint(p, context, true, &offset);
                p.velocity = offset * -1.0f;
                p.onMesh = 0;
            }
            if (field.type == 1) {
                Math::Vec3 w;
                Math::Transform::InverseTransformPoint(w, field.frame, fieldFlags, p.position);
                // The arctangent covers only half a circle, so a negative x adds pi: for (-1, 1)
                // it gives -0.785, and the sum 2.356 is the true angle.
                float angle = std::atan(w.y / w.x);
                if (w.x < 0.0f)
                    angle += HalfTurn;
                // Two extra turns keep the divisor far from zero: the arctangent's lowest value,
                // about -1.571, becomes 10.996. A point (3, 4) has radius 5 and angle 0.927 plus
                // the turns, about 13.49, so its scale is about 0.371.
                angle += SpiralTurns;
                SpiralScale(p) = std::sqrt(w.x * w.x + w.y * w.y) / angle;
                SpiralAngle(p) = angle;
                SpiralHeight(p) = w.z;
            }
        }
    }
}

void ConfigureOwnedSystem(vur::ziz::GameObject* particleObject, vur::ziz::GameObject* owner, bool mode,
                          bool preset, bool clear) {
    Definition* d = DefinitionOf(particleObject);
    if (!d)
        return;
    d->SetFlag(FlagByte::BudgetLimited, false);
    d->SetFlag(FlagByte::SourceBound, false);
    d->SetFlag(FlagByte::FollowSource, false);
    if (mode) {
        if (preset) {
            d->SetFlag(FlagByte::OwnedSource, false);
            d->shape.speedMin = 0.5f;
            d->shape.speedMax = 0.9f;
            d->motion.gravity = {0.0f, 0.0f, -0.3f};
            d->flagsA &= ~(1u << 13);
        }
        return;
    }
    const vur::ziz::GameObject* top = owner ? World::Objects::LivePointer(owner->parent) : nullptr;
    ObjectIndex visited;
    for (const vur::ziz::GameObject* at = top; at;) {
        if (!visited.Insert(at, 0).second)
            break;
        top = at;
        // The owner's direct parent counts without this test; further up, each must be animated
        // and have a parts record, and top stays at the last one that passes.
        const vur::ziz::GameObject* next = World::Objects::LivePointer(at->parent);
        if (!next || !(next->flagWord & vur::ziz::ObjectFlags::Animated) || !next->resourceSlots.partsRecord)
            break;
        at = next;
    }
    // Row 3 holds the translation, so this is the z of the top object; an owner without a live
    // parent gives 0.
    d->motion.floorOffset = top ? top->worldTransform.matrix.m[3][2] : 0.0f;
    // Primary bit 10 is the floor in DecodeStepFlags. Outside game 0 it also suppresses the
    // ceiling, so clearing it lets bit 11 take effect.
    if (clear)
        d->flagsA &= ~(1u << 10);
}

} // namespace Engine::FX::Particles
