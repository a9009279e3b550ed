/*
 * Runs the burst record and parses two kinds of section. Update turns request bytes set elsewhere
 * into one emission per live particle object, then uses burstTime and pending as a timer that ends
 * by clearing a bit of the owner's visual. Both section readers parse into locals and write the
 * record and the cursor only after the last read succeeded, which is what keeps a short section
 * from leaving half a record.
 */
#include "world/components/payloads/Burst.h"

#include "core/AppState.h"
#include "core/math/Transform.h"
#include "fx/particles/Trigger.h"
#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Engine::FX::Burst {

namespace {
constexpr std::uint32_t VisualDrawn = 0x8;
}

Record Create(std::uint32_t selector) {
    Record record;
    record.selector = selector;
    return record;
}

// Only the duration and the points go into the record. The object handles stay untouched, and the
// keys are handed to the caller.
bool ReadSection(Record& record, std::uint32_t version, const std::uint8_t*& cursor, const std::uint8_t* end,
                 std::uint32_t (&keys)[4]) {
    World::Components::SectionCursor in(cursor, end);
    std::uint32_t read[4] = {};
    float duration = 0.0f;
    float points[4][3] = {};
    if (!in.U32(read[0]) || !in.U32(read[1]) || !in.U32(read[2]) || !in.F32(duration))
        return false;
    // Nine floats fill the first three points in one run. The section takes 16 bytes below version
    // 9, 52 at version 9 and 68 from version 10; points it lacks are stored as zero, which puts
    // them on the owner's translation.
    if (version >= 9 && !in.Floats(&points[0][0], 9))
        return false;
    if (version >= 10 && (!in.U32(read[3]) || !in.Floats(points[3], 3)))
        return false;
    record.duration = duration;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            record.points[i][j] = points[i][j];
    for (int i = 0; i < 4; ++i)
        keys[i] = read[i];
    cursor = in.At();
    return true;
}

void Update(Record& record, vur::ziz::GameObject* owner, double time) {
    if (!std::isfinite(time) || !owner)
        return;
    // Any of the four bytes starts the same burst, and all are cleared together, so several
    // requests in one step give a single burst.
    if (record.fire || record.requests[0] || record.requests[1] || record.requests[2]) {
        record.fire = 0;
        record.requests[0] = record.requests[1] = record.requests[2] = 0;
        const float* origin = owner->worldTransform.matrix.m[3];
        for (int i = 0; i < 4; ++i) {
            const auto& handle = record.objects[i];
            auto* particle = handle ? static_cast<vur::ziz::GameObject*>(handle->object) : nullptr;
            // An empty handle or an object that is no longer live skips only its own point; the
            // others still emit.
            particle = World::Objects::LivePointer(particle);
            if (!particle)
                continue;
            // The offset is added to the translation alone, so the owner's rotation and scale do
            // not move the points.
            const float point[3] = {record.points[i][0] + origin[0], record.points[i][1] + origin[1],
                                    record.points[i][2] + origin[2]};
            if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2]))
                continue;
            // Game 2 also passes the axes of the owner's transform multiplied by the particle's,
            // in that order; other games pass no axes.
            if (Core::CurrentGame() == 2) {
                Math::Transform::Value a = owner->worldTransform.matrix;
                Math::Transform::Value b = particle->worldTransform.matrix;
                Math::Transform::Value out;
                Math::Transform::Flags flags;
                Math::Transform::Multiply(flags, out, a, owner->worldTransform.flags, b,
                                          particle->worldTransform.flags);
                const Math::Vec3 axes[3] = {out.Axis(0), out.Axis(1), out.Axis(2)};
                Particles::TriggerEmission(particle, point, &axes[0], &axes[1], &axes[2], nullptr, 0.0f);
            } else {
                Particles::TriggerEmission(particle, point, nullptr, nullptr, nullptr, nullptr, 0.0f);
            }
        }
        // The timer starts even if no particle emitted, and a new burst restarts a running one:
        // with duration 2, bursts at 10 and 11.5 switch the visual off after 13.5, not after 12.
        record.burstTime = time;
        record.pending = 1;
    }
    // The comparison is strict, so a duration of 0 takes effect on a later step, not on the one
    // that emitted.
    if (record.pending && time - record.burstTime > record.duration) {
        if ((owner->flagWord & vur::ziz::ObjectFlags::Visual) && owner->visual)
            owner->visual->visualFlags &= ~VisualDrawn;
        // Cleared even when the owner has no visual, so the switch-off is tried once per burst.
        record.pending = 0;
    }
}

} // namespace Engine::FX::Burst

namespace Engine::World::Components {

bool ReadKind37Section(ValueAnimator& record, const std::uint8_t*& cursor, const std::uint8_t* end) {
    SectionCursor in(cursor, end);
    std::uint32_t extended = 0, flags = 0, type = 0, value = 0;
    if (!in.U32(extended) || !in.U32(flags) || !in.U32(type) || !in.U32(value))
        return false;
    // Slots 0 to 5 become p, slot 6 the period and slot 7 the current value; slots a type does not
    // fill stay 0.
    float slots[8] = {};
    float f[7] = {};
    switch (type) {
    case 0:
        if (!in.Floats(f, 7))
            return false;
        // The last float belongs in slot 3, ahead of the three read before it: input 1 to 7 gives
        // p = 1, 2, 3, 7, 4, 5 and period 6.
        slots[0] = f[0], slots[1] = f[1], slots[2] = f[2], slots[3] = f[6];
        slots[4] = f[3], slots[5] = f[4], slots[6] = f[5];
        break;
    case 1:
        if (!in.Floats(f, 3))
            return false;
        slots[0] = f[0], slots[1] = f[1], slots[2] = f[2];
        // Only this type looks at the extended word. Its two bytes are stored as plain numbers, so
        // a byte of 200 becomes 200.0.
        if (extended) {
            std::uint8_t first = 0, second = 0;
            float more[3];
            if (!in.U8(first) || !in.Floats(more, 3) || !in.U8(second))
                return false;
            slots[3] = first;
            slots[4] = more[0], slots[5] = more[1], slots[6] = more[2];
            slots[7] = second;
        }
        break;
    case 2:
        if (!in.Floats(slots, 7))
            return false;
        break;
    case 3:
        if (!in.Floats(slots, 5))
            return false;
        break;
    case 4:
        if (!in.Floats(slots, 4))
            return false;
        break;
    default:
        // An unknown type is accepted with just its four header words consumed, all slots 0 and
        // mode 0.
        break;
    }
    ValueAnimator read;
    read.value = value;
    read.outputAEnabled = flags & 1u;
    read.outputBEnabled = (flags >> 1) & 1u;
    for (int i = 0; i < 6; ++i)
        read.p[i] = slots[i];
    read.period = slots[6];
    read.current = slots[7];
    read.mode = type <= 4 ? static_cast<std::uint8_t>(type + 1) : 0;
    // Replaces the whole record, so outputs, valid bytes and the frame index go back to their
    // defaults.
    record = read;
    cursor = in.At();
    return true;
}

} // namespace Engine::World::Components
