/*
 * Turns an object so that its forward axis, -Y, follows its momentum, either at once or by closing
 * part of the gap each step. Only the axes of the world matrix change, not its translation.
 */
#include "world/dynamics/Dynamics.h"

#include <cmath>

namespace Engine::World::Dynamics {

using Math::Vec3;

float TurnRate(std::uint32_t flags) {
    static constexpr float Rates[3] = {-1.0f, -3.0f, -10.0f};
    const bool a = flags & Flags::TurnRateA;
    const bool b = flags & Flags::TurnRateB;
    // Both flags give -1, B alone -3 and everything else -10.
    return Rates[a && b ? 0 : (b ? 1 : 2)];
}

void OrientAlongMotion(vur::ziz::GameObject& o, State& s, std::uint32_t f, float dt) {
    // A momentum near zero has no usable direction, so the object keeps its orientation.
    if (Math::NearZero(s.momentum, 0.01f))
        return;
    Math::Transform::Value& m = o.worldTransform.matrix;
    Vec3 d = s.momentum;
    if (f & (Flags::TurnRateA | Flags::TurnRateB)) {
        // Close the gap between the current forward (-Y) and the motion exponentially.
        const Vec3 n = Math::Normalize3(s.momentum);
        const Vec3 current = -m.Axis(1);
        // At rate -3 and dt 0.1, e^-0.3 = 0.74 of the gap remains.
        d = n + (current - n) * std::exp(TurnRate(f) * dt);
    }
    if ((f & Flags::KeepUpright) && s.forces) {
        const Vec3 up = -Math::Normalize3(s.forces->gravity);
        // Motion parallel to the up axis gives no heading.
        if (Math::NearZero(Math::Cross(up, d), 1e-7f))
            d = {};
        Math::Transform::LookAt(m, up, &d);
    } else {
        const Vec3 y = -Math::Normalize3(d);
        const Vec3 x = Math::Normalize3(Math::Cross(y, m.Axis(2)));
        m.SetAxis(0, x);
        m.SetAxis(1, y);
        m.SetAxis(2, Math::Cross(x, y));
    }
    // Code such as ApplyAxisDrag reads the axes only when this flag or the scale flag is set.
    o.worldTransform.flags.hasRotation = 1;
}

} // namespace Engine::World::Dynamics
