// What scripts do with the particle system an object shows: trigger and stop emitter instances, spawn a
// single particle, restart the system, read and write its packed flag words and numbered parameters, and
// bind its source object, sub-emitters and emitter transform. Every row puts the selection back to the
// running pair and acts on the object selected on entry; an object that is not live or shows no particle
// system changes nothing and gets the neutral value.
#include "ai/natives/Adapter.h"
#include "ai/natives/objects/ObjectTarget.h"
#include "ai/natives/visual/VisualNativeRows.h"

#include "core/AppState.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "fx/DefinitionParameters.h"
#include "fx/Particles.h"
#include "fx/particles/DefinitionCopies.h"
#include "fx/particles/Draws.h"
#include "fx/particles/Emit.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Spawn.h"
#include "fx/particles/Trigger.h"
#include "render/ObjectVisual.h"
#include "resources/Handles.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using FX::Particles::Definition;
using Math::Vec3;
using vur::ziz::GameObject;

// When this bit is set in flagsA, SpawnParticle uses the drawn size as the radius too; otherwise
// the radius gets a draw of its own.
constexpr std::uint32_t OneSizeBit = 0x4;
// This flagsA bit and the flagsB bits below decide which extra entries SpawnParticle asks the pool
// for along with the particle slots.
constexpr std::uint32_t RotationEntriesBit = 1u << 28;
constexpr std::uint32_t ColourEntriesBits = 0xA00000;

// The definition of the selected object's particle system, or null.
Definition* SystemOf(const Selected& selected, GameObject*& object) {
    // The object is handed back even when it has no system, so a caller can still act on it after
    // a null result.
    object = Objects::Live(selected);
    return FX::Particles::DefinitionOf(object);
}

Resource::References::HandlePtr HandleOf(const ObjectArg& arg) {
    return FX::Particles::MakeSourceHandle(Objects::Live(arg));
}

// The emitter transform with its flags as they were classified.
void SetEmitterTransform(Definition& d, Math::Transform::Value value, Math::Transform::Flags flags) {
    FX::Particles::ForceFieldBlock& f = d.forceField;
    f.frame = value;
    f.useAxes = flags.hasRotation;
    f.scaleAxes = flags.hasScale;
}

std::int32_t TriggerParticleEmission(Vec3 position, Vec3 axisX, Vec3 axisY, Vec3 axisZ, ObjectArg source,
                                     Selected selected) {
    GameObject* o = nullptr;
    if (!SystemOf(selected, o))
        return 0;
    // Only axisX decides whether axes are given. With axisX at (0, 0, 0) all three go on as null,
    // even if axisY is (0, 1, 0).
    const bool axes = axisX.x != 0.0f || axisX.y != 0.0f || axisX.z != 0.0f;
    const float point[3] = {position.x, position.y, position.z};
    return FX::Particles::TriggerEmission(o, point, axes ? &axisX : nullptr, axes ? &axisY : nullptr,
                                          axes ? &axisZ : nullptr, Objects::Live(source), 0.0f);
}

void StopParticleEmission(std::int32_t id, Selected selected) {
    // This needs only the runtime, not the definition. The id is matched as unsigned, so -1 looks
    // for 0xFFFFFFFF.
    if (const auto runtime = FX::Particles::GetRuntime(Objects::Live(selected)))
        FX::Particles::EmitterList::RemoveById(*runtime, static_cast<std::uint32_t>(id));
}

// Adjusts a particle whose life phases have already been started, since the result depends on the
// phase it finds. For example, flags 0x58313 on a new particle give the fade-in phase with
// skipLife 1, variant 1, spriteFrame 3, backwards 1 and spriteTicks 5.
void ApplySpawnPhase(FX::Particles::Particle& p, std::int32_t flags) {
    const std::uint8_t old = p.phase;
    // Worked out from the old phase before the branches below overwrite it.
    const bool fadeOutNext = old == FX::Particles::PhaseFadeOut || (flags & 2) != 0;
    // Bit 0 forces the fade-in. A particle that was due to fade out, or has bit 1 set as well,
    // then gets skipLife so that the fade-out is not forgotten.
    if (flags & 1) {
        p.phase = FX::Particles::PhaseFadeIn;
        p.skipLife = fadeOutNext ? 1 : 0;
    } else if (old != FX::Particles::PhaseFadeIn) {
        if (flags & 2)
            p.phase = FX::Particles::PhaseFadeOut;
        p.skipLife = 0;
    } else {
        // The particle was already fading in and stays so; bit 1 only sets skipLife here instead
        // of changing the phase at once.
        p.skipLife = fadeOutNext ? 1 : 0;
    }
    const auto bits = static_cast<std::uint32_t>(flags);
    p.variant = static_cast<std::uint8_t>((bits >> 4) & 3);
    p.colorFrozen = static_cast<std::uint8_t>((bits >> 6) & 1);
    p.forceMark = static_cast<std::uint8_t>((bits >> 2) & 1);
    p.spriteFrame = static_cast<std::uint8_t>((bits >> 8) & 0x7F);
    p.backwards = static_cast<std::uint8_t>((bits >> 15) & 1);
    p.spriteTicks = static_cast<std::uint16_t>((bits >> 16) & 0xFF);
}

// Adds one particle at the given place to the first emitter instance, and does nothing when the
// runtime has no instance. Size and radius are drawn from the definition's ranges, while position,
// orientation and phase come from the script.
void SpawnParticle(Vec3 position, Vec3 row0, Vec3 row1, Vec3 row2, std::int32_t flags, Selected selected) {
    GameObject* o = nullptr;
    Definition* d = SystemOf(selected, o);
    const auto runtime = d ? FX::Particles::GetRuntime(o) : nullptr;
    if (!runtime || runtime->instances.empty())
        return;
    // Cleared before the room checks, so it is reset even when no particle can be spawned.
    o->effectFinished = 0;
    FX::Particles::SlotRange& range = runtime->instances.front()->slots;
    const std::uint32_t n = d->capacity;
    // Colour entries are never asked for in game 0, whatever flagsB says.
    const bool colours = Core::CurrentGame() != 0 && (d->flagsB & ColourEntriesBits) != 0;
    // The range is allocated before its count is compared. The count must stay at least two below
    // the capacity: with a capacity of 10, a count of 8 passes and a count of 9 is refused. A
    // capacity with its top bit set is refused too.
    if (!FX::Particles::ParticlePool::AllocateRange(range, n, (d->flagsA & RotationEntriesBit) != 0,
                                                    colours) ||
        static_cast<std::int32_t>(n) < 0 || range.count + 1u >= n)
        return;
    FX::Particles::Particle* p = FX::Particles::Emitter::SpawnParticle(range);
    if (!p)
        return;
    // This has to come before ApplySpawnPhase at the end, which reads the phase and changes it
    // according to the flags.
    FX::Particles::StartLifePhases(*p, d->timing);
    p->drawSize = FX::Particles::DrawBetween(d->shape.sizeMin, d->shape.sizeMax);
    p->radius = (d->flagsA & OneSizeBit) ? p->drawSize
                                         : FX::Particles::DrawBetween(d->shape.radiusMin, d->shape.radiusMax);
    p->position = position;
    // The matrix serves only to turn the three rows into a quaternion; the particle keeps its
    // position separately.
    Math::Transform::Value m = Math::Transform::Value::Identity();
    m.SetAxis(0, row0);
    m.SetAxis(1, row1);
    m.SetAxis(2, row2);
    m.SetTranslation(position);
    Math::Quaternion q;
    Math::QuaternionFromRotation(q, m);
    p->orientation[0] = q.x;
    p->orientation[1] = q.y;
    p->orientation[2] = q.z;
    p->orientation[3] = q.w;
    p->held = 1;
    ApplySpawnPhase(*p, flags);
}

void RestartParticleSystem(std::int32_t mode, Selected selected) {
    GameObject* o = nullptr;
    Definition* d = SystemOf(selected, o);
    if (!d)
        return;
    o->effectFinished = 0;
    // The generation goes up in every mode. Mode -1 stops there, and any other mode also brings
    // the emitter count in line with the definition.
    ++d->restartGeneration;
    if (mode == -1)
        return;
    if (const auto runtime = FX::Particles::GetRuntime(o))
        FX::Particles::EmitterSet::SyncCount(*runtime, *d);
}

void SetParticleFlags(std::int32_t set, std::int32_t clear, Selected selected) {
    GameObject* o = nullptr;
    if (Definition* d = SystemOf(selected, o)) {
        // Set is applied before clear, so a bit in both ends up off: a word of 0x1 with set 0x6
        // and clear 0x2 becomes 0x5.
        const std::uint32_t word =
            (static_cast<std::uint32_t>(set) | FX::PackEffectFlags(d->stateBytes, d->flagsA)) &
            ~static_cast<std::uint32_t>(clear);
        FX::UnpackEffectFlags(word, d->stateBytes, d->flagsA);
    }
    // This stands outside the branch, so a live object without a particle system is reset as well.
    if (o)
        o->effectFinished = 0;
}

std::int32_t GetParticleFlags(Selected selected) {
    GameObject* o = nullptr;
    const Definition* d = SystemOf(selected, o);
    // The same packed word that SetParticleFlags edits. Passing it back as set, with its
    // complement as clear, restores exactly these flags.
    return d ? static_cast<std::int32_t>(FX::PackEffectFlags(d->stateBytes, d->flagsA)) : 0;
}

void SetParticleParameter(std::int32_t index, float value, Selected selected) {
    GameObject* o = nullptr;
    Definition* d = SystemOf(selected, o);
    if (!d)
        return;
    // This one parameter is a byte rather than a float: the value is truncated and its low eight
    // bits kept, so 258.7 stores 2. An index without a field is ignored.
    if (index == FX::ScriptParameterFieldType)
        d->forceField.type = static_cast<std::uint8_t>(FX::Particles::TruncToInt64(value) & 0xFF);
    else if (float* field = FX::ScriptParameterField(*d, index))
        *field = value;
}

void SetParticleSourceObject(ObjectArg source, Selected selected) {
    GameObject* o = nullptr;
    Definition* d = SystemOf(selected, o);
    if (!d)
        return;
    // The handle is replaced whether or not the source is live. The transform is copied once, from
    // a live source only; otherwise the earlier one stays.
    d->sourceHandle = HandleOf(source);
    if (GameObject* s = Objects::Live(source))
        SetEmitterTransform(*d, s->worldTransform.matrix, s->worldTransform.flags);
}

void MakeParticleSystemUnique(Selected selected) {
    FX::Particles::MakeGraphicUnique(Objects::Live(selected));
}

void EnableParticleForceField(Selected selected) {
    GameObject* o = nullptr;
    Definition* d = SystemOf(selected, o);
    if (!d)
        return;
    // In game 0 the particles are rebound before the force field flag goes on.
    if (Core::CurrentGame() == 0)
        FX::Particles::RebindParticles(*d, FX::Particles::GetRuntime(o), false);
    d->SetFlag(FX::Particles::FlagByte::ForceFieldOn, true);
}

void SetParticleEmitterTransform(Vec3 position, Vec3 row0, Vec3 row1, Vec3 row2, Selected selected) {
    GameObject* o = nullptr;
    Definition* d = SystemOf(selected, o);
    if (!d)
        return;
    Math::Transform::Value m;
    m.SetAxis(0, row0);
    m.SetAxis(1, row1);
    m.SetAxis(2, row2);
    m.SetTranslation(position);
    m.m[3][3] = 1.0f;
    Math::Transform::Flags flags;
    Math::Transform::Classify(flags, m);
    // Without scale the fourth cell of each axis row is set to 0; with scale it is left alone.
    if (!flags.hasScale)
        m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    SetEmitterTransform(*d, m, flags);
}

// Index 0, 1 and 2: death sub-emitter A, death sub-emitter B, the phase-end sub-emitter.
constexpr int SubEmitterReference[3] = {3, 4, 5};

void SetParticleSubEmitter(std::int32_t index, ObjectArg emitter, Selected selected) {
    GameObject* o = nullptr;
    Definition* d = SystemOf(selected, o);
    // The index is checked before it reaches the three-entry table above.
    if (!d || index < 0 || index > 2)
        return;
    d->references[SubEmitterReference[index]].handle = HandleOf(emitter);
}

void SetParticleExtFlags(std::int32_t set, std::int32_t clear, Selected selected) {
    GameObject* o = nullptr;
    Definition* d = SystemOf(selected, o);
    if (!d)
        return;
    // Set before clear, as in SetParticleFlags, but on the second flag word. SpawnParticle reads
    // flagsB for its colour entries.
    const std::uint32_t word =
        (static_cast<std::uint32_t>(set) | FX::PackExtendedFlags(d->flagBytesB, d->flagsB)) &
        ~static_cast<std::uint32_t>(clear);
    FX::UnpackExtendedFlags(word, d->flagBytesB, d->flagsB);
    o->effectFinished = 0;
}

// The numbers have gaps and need not follow one another, so a row is identified by its number, not
// by its place in the table.
constexpr NativeRow ParticleTable[] = {
    Row<TriggerParticleEmission, Selection::Reset>(8400),
    Row<StopParticleEmission, Selection::Reset>(8401),
    Row<SpawnParticle, Selection::Reset>(8402),
    Row<RestartParticleSystem, Selection::Reset>(8403),
    Row<SetParticleFlags, Selection::Reset>(8406),
    Row<GetParticleFlags, Selection::Reset>(8407),
    Row<SetParticleParameter, Selection::Reset>(8408),
    Row<SetParticleSourceObject, Selection::Reset>(8453),
    Row<MakeParticleSystemUnique, Selection::Reset>(8454),
    Row<EnableParticleForceField, Selection::Reset>(8456),
    Row<SetParticleEmitterTransform, Selection::Reset>(8457),
    Row<SetParticleSubEmitter, Selection::Reset>(8459),
    Row<SetParticleExtFlags, Selection::Reset>(8460),
};

} // namespace

NativeRows ParticleRows() {
    return ParticleTable;
}

} // namespace Engine::AI::Natives
