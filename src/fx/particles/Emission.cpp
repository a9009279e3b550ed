/*
 * Works out, for one emitter instance and one step, how many particles are born, where on the
 * emitter's path they start and which frame they get. The count and path functions keep what they
 * carry between steps in the caller's state structs, so each instance needs its own. The two
 * compose functions widen the three-column rows to full transform values, multiply them under the
 * parent and drop the fourth column, which holds the scale, again.
 */
#include "fx/particles/Emission.h"

#include "core/math/Matrix4.h"
#include "fx/particles/Draws.h"

#include <algorithm>

namespace Engine::FX::Particles {
namespace {

Math::Transform::Value Widen(const EmitterRows& rows) {
    const Math::Matrix4 m = Math::Expand4x3ToMatrix(rows.m);
    Math::Transform::Value value;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            value.m[i][k] = m.m[i][k];
    return value;
}

EmitterRows Narrow(const Math::Transform::Value& value) {
    EmitterRows rows;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            rows.m[i][k] = value.m[i][k];
    return rows;
}

} // namespace

std::uint32_t ComputeEmissionCount(EmissionState& state, float dt, float rate, std::uint32_t explicitCount,
                                   std::uint32_t capacity, std::uint32_t liveCount, bool budgetLimited) {
    const float accumulated = state.accumulator + dt;
    // Rate 10 with 0.35 seconds gathered gives 3 particles and leaves 0.05 seconds. The time is
    // taken off even when an explicit count, the room or the budget decides the number, so
    // particles held back are not made up later.
    const std::int64_t due = TruncToInt64(static_cast<double>(rate) * static_cast<double>(accumulated));
    state.accumulator = accumulated;
    if (rate != 0.0f)
        state.accumulator = static_cast<float>(static_cast<double>(accumulated) -
                                               static_cast<double>(due) / static_cast<double>(rate));
    std::int64_t n = explicitCount != 0 ? static_cast<std::int64_t>(explicitCount) : due;
    // Room goes before budget, so the budget pays only for particles that fit. With 8 due, 5 slots
    // free and a budget of 3, n becomes 5, then 3, and the budget 0.
    if (n > 0)
        n = std::min<std::int64_t>(n, capacity - std::min(liveCount, capacity));
    if (budgetLimited && explicitCount == 0) {
        // A budget of 0xFFFFFFFF reads as -1: nothing is emitted, and 0 is stored.
        const std::int64_t budget = static_cast<std::int32_t>(state.budget);
        n = std::min(n, budget);
        state.budget = static_cast<std::uint32_t>(std::max<std::int64_t>(budget - n, 0));
    }
    return static_cast<std::uint32_t>(std::max<std::int64_t>(n, 0));
}

PathResult ComputeEmissionPath(PathState& state, const Math::Vec3& emitterPoint, std::uint32_t count,
                               bool zeroPoint, bool computeVelocity, float velocityScale, bool interpolate) {
    const Math::Vec3 point = zeroPoint ? Math::Vec3{} : emitterPoint;
    PathResult result;
    result.start = point;
    result.interpolate = interpolate;
    if (computeVelocity) {
        if (state.hasPrevious) {
            result.velocity = (point - state.previous) * velocityScale;
            // With interpolation the old point must survive until the start and step below are
            // taken from it.
            if (!interpolate) {
                state.previous = point;
                return result;
            }
        } else {
            state.previous = point;
            state.hasPrevious = 1;
        }
    }
    if (!interpolate)
        return result;
    if (!state.hasPrevious) {
        state.previous = point;
        state.hasPrevious = 1;
        return result;
    }
    result.start = state.previous;
    // From (0, 0, 0) to (4, 0, 0) with count 4 the step is (1, 0, 0). The count must be at least 1
    // here, since 0 would make the step non-finite.
    result.step = (point - state.previous) * (1.0f / static_cast<float>(count));
    state.previous = point;
    return result;
}

ComposedTransform ComposeEmitterTransform(const EmitterRows& local, std::uint8_t& scaleByte,
                                          const Math::Transform::Value& parent,
                                          const Math::Transform::Flags& parentFlags) {
    if (!parentFlags.hasScale)
        scaleByte = 0;
    Math::Transform::Value widened = Widen(local);
    Math::Transform::Flags widenedFlags{1, 1, parentFlags.hasScale};
    if (parentFlags.hasScale)
        for (int i = 0; i < 3; ++i)
            widened.m[i][3] = parent.m[i][3];
    Math::Transform::Value product;
    Math::Transform::Flags productFlags;
    Math::Transform::MultiplyCopies(productFlags, product, widened, widenedFlags, parent, parentFlags);
    return {Narrow(product), true};
}

ComposedTransform ComposeEmitterTransformFirstGame(const EmitterRows& local,
                                                   const EmitterTransformFlags& localFlags,
                                                   const Math::Transform::Value& parent,
                                                   const Math::Transform::Flags& parentFlags) {
    Math::Transform::Value widened = Widen(local);
    // The local rows count as they are, whatever the rotation flag says.
    Math::Transform::Flags widenedFlags{localFlags.hasTranslation, 1, localFlags.hasScale};
    if (localFlags.hasScale) {
        widened.m[0][3] = localFlags.scale.x;
        widened.m[1][3] = localFlags.scale.y;
        widened.m[2][3] = localFlags.scale.z;
    }
    Math::Transform::Value product;
    Math::Transform::Flags productFlags;
    Math::Transform::MultiplyCopies(productFlags, product, widened, widenedFlags, parent, parentFlags);
    const bool moves = product.m[3][0] != 0.0f || product.m[3][1] != 0.0f || product.m[3][2] != 0.0f;
    // The caller's rotation flag decides here, although the product above took the local rows as
    // rotating regardless of it.
    if (!productFlags.hasScale && !localFlags.hasRotation && !parentFlags.hasRotation && !moves)
        return {};
    return {Narrow(product), true};
}

} // namespace Engine::FX::Particles
