/*
 * Advances the particles of several effect nodes by one time step and turns them into shapes to
 * draw. Streaks and wedges keep particles apart from their output, a list of segments or items,
 * while billboards and oriented quads hold both in one item. The three Step functions do nothing
 * for a dt that is zero, negative, NaN or infinite. A dead particle is overwritten by the last
 * live one, so indices and order do not last from step to step.
 */
#include "render/nodes/RenderManagerNode.h"

#include "fx/Colors.h"
#include "render/nodes/NodeRandom.h"

#include <algorithm>
#include <cmath>

namespace vur::ziz {
namespace {

using Engine::Math::Vec3;

bool StepLength(float dt) {
    return dt > 0.0f && std::isfinite(dt);
}

// One move of a streak particle by h seconds.
void MoveStreak(NodeItems::Streak& p, const Type9Params& s, float h) {
    p.position = p.position + p.velocity * h;
    p.velocity = p.velocity + s.gravity * h;
    p.velocity = p.velocity * s.drag;
}

// The stretch lengthens the path of the last move: mode 0 keeps the start fixed, mode 1 the centre
// and mode 2 the end. With a path of length 2 and a stretch of 4, each of them gives a segment of
// length 8.
NodeItems::Ribbon StreakSegment(const NodeItems::Streak& p, const Type9Params& s, Vec3 start) {
    Vec3 end = p.position;
    const Vec3 d = start - end;
    switch (s.stretchMode) {
    case 0:
        end = end + d * (1.0f - s.stretch);
        break;
    case 1: {
        const Vec3 q = d * ((s.stretch - 1.0f) * 0.5f);
        start = start + q;
        end = end - q;
        break;
    }
    case 2:
        start = start + d * (s.stretch - 1.0f);
        break;
    default:
        break;
    }
    // Still the squared length of the unstretched path, so the width grows with the root of the
    // stretch: length 2 and stretch 4 give 16, hence width 4 before the cap.
    float l = Engine::Math::Dot(d, d);
    if (s.stretchMode != 3)
        l *= s.stretch;
    NodeItems::Ribbon r;
    r.start = start;
    r.end = end;
    r.width = l > 0.0f ? std::min(std::sqrt(l), s.maxWidth) : 0.0f;
    r.colour = p.respawned ? Engine::FX::ScaleColor(s.colour, p.fade * p.life) : s.colour;
    return r;
}

} // namespace

void RenderManagerNode::RefreshBillboards(Type6Params& b) {
    // A zero maxAge keeps the start values. The factor is not clamped here, so an age beyond
    // maxAge extrapolates the size.
    const float k = b.maxAge != 0.0f ? 1.0f / b.maxAge : 0.0f;
    for (BillboardItem& item : b.items) {
        const float f = k * item.age;
        item.size = b.sizeStart + (b.sizeEnd - b.sizeStart) * f;
        item.colour = Engine::FX::BlendColor(b.colourStart, b.colourEnd, f);
    }
}

Vec3 RenderManagerNode::NormalizeOrZero(const Vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated test so that a NaN length also ends in the zero vector.
    if (!(length > 0.0f) || !std::isfinite(length))
        return {};
    return v * (1.0f / length);
}

void RenderManagerNode::StepStreaks(Type9Params& s, float dt) {
    if (!StepLength(dt))
        return;
    constexpr float Substep = 1.0f / 60.0f;
    constexpr float Threshold = 1.0f / 30.0f;
    std::size_t i = 0;
    while (i < s.particles.size()) {
        NodeItems::Streak& p = s.particles[i];
        p.life -= dt;
        if (p.life < 0.0f) {
            bool respawned = false;
            // A second life is granted once and keeps position and velocity. With a = 0.5 and life
            // at -0.01, life becomes 0.49 and fade 2, so the colour starts at 0.98 and falls
            // towards 0.
            if (s.respawn && !p.respawned) {
                const float a = NodeRandom::Between(s.respawnMin, s.respawnMax);
                if (a > 0.0f) {
                    p.respawned = 1;
                    p.life += a;
                    p.fade = 1.0f / a;
                    respawned = true;
                }
            }
            if (!respawned) {
                p = s.particles.back();
                s.particles.pop_back();
                // The particle moved into this place has not been stepped yet, so i stays.
                continue;
            }
        }
        float h = dt;
        // A dt of 0.06 gives two substeps and a last move of about 0.027; the segment spans that
        // last move alone.
        while (h >= Threshold) {
            MoveStreak(p, s, Substep);
            h -= Substep;
        }
        const Vec3 start = p.position;
        MoveStreak(p, s, h);
        s.segments.push_back(StreakSegment(p, s, start));
        p.velocity = p.velocity + s.gravity * dt;
        p.velocity = p.velocity * s.drag;
        ++i;
    }
}

void RenderManagerNode::StepWedges(Type10Params& w, float dt) {
    if (!StepLength(dt))
        return;
    w.items.clear();
    w.items.reserve(w.activeCount);
    std::uint64_t i = 0;
    while (i < w.activeCount && i < w.entries.size()) {
        NodeItems::WedgeEntry& e = w.entries[i];
        if (e.life > 0.0f) {
            e.position.x += e.velocity.x * dt;
            e.position.y += e.velocity.y * dt;
            const float f = e.age / e.life;
            // Drawn with the age from before this step, so an entry that expires below is still
            // shown once more.
            w.items.push_back({e.position, e.velocity, e.lengthStart + (e.lengthEnd - e.lengthStart) * f, e.width,
                               Engine::FX::BlendColor(e.colour, 0, f)});
        }
        e.age += dt;
        if (e.life < e.age) {
            w.activeCount -= 1;
            if (i < w.activeCount)
                w.entries[i] = w.entries[w.activeCount];
        } else {
            ++i;
        }
    }
}

bool RenderManagerNode::StepOrientedQuads(Type20Params& q, float dt, const float (&m)[4][4]) {
    if (!StepLength(dt))
        return true;
    if (!q.stopped && q.emitMode != 2) {
        q.clock += dt;
        // An interval of 0.1 and a clock of 0.25 emit two quads and carry 0.05 over. At capacity
        // the clock is not reduced, so the backlog waits for room.
        while (q.interval < q.clock) {
            if (q.items.size() >= q.capacity)
                break;
            OrientedQuadItem item;
            item.centre = {m[3][0], m[3][1], m[3][2]};
            item.axisU = {-m[1][0], -m[1][1], -m[1][2]};
            item.axisV = {m[2][0], m[2][1], m[2][2]};
            item.lifeLeft = q.life;
            q.items.push_back(item);
            if (q.emitMode == 1) {
                // Mode 1 emits a single quad; mode 2 then keeps the emitter shut.
                q.emitMode = 2;
                q.interval = -1.0f;
                break;
            }
            q.clock -= q.interval;
        }
    }
    const float k = q.life != 0.0f ? 1.0f / q.life : 0.0f;
    std::size_t i = 0;
    while (i < q.items.size()) {
        OrientedQuadItem& item = q.items[i];
        item.lifeLeft -= dt;
        if (item.lifeLeft < 0.0f) {
            item = q.items.back();
            q.items.pop_back();
            continue;
        }
        item.centre = item.centre + item.axisU * (dt * q.speed);
        item.size = (q.life - item.lifeLeft) * q.growth;
        // The end colour comes first because the factor runs down from 1 at birth to 0 at death.
        item.colour = Engine::FX::BlendColor(q.colourEnd, q.colourStart, item.lifeLeft * k);
        ++i;
    }
    return !(q.items.empty() && q.stopped);
}

} // namespace vur::ziz
