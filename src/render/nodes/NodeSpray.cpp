/*
 * Simulates two pools of billboard particles, sprays and markers, and applies numbered settings to
 * a spray. Each step advances a clock, revives disabled particles for the spawns that have come
 * due, then moves the pool in substeps of at most 0.02 s. The pools do not grow while stepping: a
 * particle that ages out is disabled and its place is used again. A spray can also be limited to a
 * burst, and its step reports false once that is used up and nothing is left to show.
 */
#include "render/nodes/RenderManagerNode.h"

#include "core/Random.h"
#include "fx/Colors.h"
#include "render/nodes/NodeRandom.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vur::ziz {
namespace {

using Engine::Math::Vec3;
constexpr float SprayStep = 0.02f;

void MulEach(Vec3& v, const Vec3& f) {
    v.x *= f.x;
    v.y *= f.y;
    v.z *= f.z;
}

std::int64_t ClampToCount(std::int64_t value, std::size_t count) {
    return std::clamp<std::int64_t>(value, 0, static_cast<std::int64_t>(count));
}

// Gives each free particle one due spawn, in a single pass over the active part of the pool. With
// nextSpawn 1.0, interval 0.1 and clock 1.25 it spawns three and leaves nextSpawn at 1.3. If free
// places run out, nextSpawn stays behind the clock and the rest is made up in later steps.
// StepSpray has already checked that activeCount is above zero, which the cast to size_t relies
// on.
void SpawnSpray(Type13Params& s, const Vec3* point) {
    const Vec3 at = point ? *point : Vec3{};
    const auto active = static_cast<std::size_t>(std::min<std::int64_t>(s.activeCount, s.particles.size()));
    for (std::size_t i = 0; i < active; ++i) {
        NodeItems::TurnedBillboard& p = s.particles[i];
        if (p.enabled)
            continue;
        p.position = s.emitterOffset + at;
        p.colour = s.colourStart;
        p.growth = NodeRandom::Between(s.growthMin, s.growthMax);
        Vec3 v;
        v.x = NodeRandom::Between(s.directionMin.x, s.directionMax.x);
        v.y = NodeRandom::Between(s.directionMin.y, s.directionMax.y);
        v.z = NodeRandom::Between(s.directionMin.z, s.directionMax.z);
        v = v + s.emitterVelocity;
        const float speed = NodeRandom::Between(s.speedMin, s.speedMax);
        p.velocity = RenderManagerNode::NormalizeOrZero(v) * speed;
        const int value = Engine::Core::Random();
        // Keeps the top three bits of a byte, a number from 0 to 7: a random value of 16384
        // becomes 127, then 3.
        p.direction = static_cast<std::uint8_t>(static_cast<std::int32_t>(value / 32767.0 * 255.0) >> 5);
        p.fall = 0.0f;
        p.age = 0.0f;
        p.enabled = 1;
        p.size = NodeRandom::Between(s.sizeMin, s.sizeMax);
        if (s.limited)
            s.burstLeft -= 1;
        s.nextSpawn += s.interval;
        if (s.nextSpawn > s.clock || (s.limited && s.burstLeft == 0))
            break;
    }
}

void MoveSpray(Type13Params& s, float h, std::size_t active) {
    // The block's fields are read once: the particles cannot change them.
    const float* noise = RenderManagerNode::SprayNoise().data();
    const float fi = s.fadeInTime;
    const float fo = s.fadeOutTime;
    const float fadeEnd = fi + fo;
    const std::uint32_t start = s.colourStart;
    const std::uint32_t mid = s.colourMid;
    const std::uint32_t end = s.colourEnd;
    const Vec3 wind = s.wind;
    const Vec3 damping = s.velocityDamping;
    const float floor = s.floor;
    const float fallStep = h * s.gravity;
    const float growthDamping = s.growthDamping;
    const float ageNoise = s.ageNoise;
    NodeItems::TurnedBillboard* particles = s.particles.data();
    for (std::size_t i = 0; i < active; ++i) {
        NodeItems::TurnedBillboard& p = particles[i];
        if (!p.enabled)
            continue;
        const float a = p.age;
        // With a fade-in of 0.5 and a fade-out of 1, age 0.25 is halfway from start to mid, age 1
        // halfway from mid to end, and an age above 1.5 retires the particle. Its colour is zeroed
        // too, because StepSpray counts a leftover colour as busy.
        if (a > fadeEnd) {
            p.enabled = 0;
            p.colour = 0;
        } else if (a > fi) {
            p.colour = Engine::FX::BlendColor(mid, end, fo > 0.0f ? (a - fi) / fo : 1.0f);
        } else {
            p.colour = Engine::FX::BlendColor(start, mid, fi > 0.0f ? a / fi : 1.0f);
        }
        p.position.x += (p.velocity.x + wind.x) * h;
        p.position.y += (p.velocity.y + wind.y) * h;
        p.position.z += (p.velocity.z + wind.z + p.fall) * h;
        // Landing halves the velocity and turns the fall into a weak rebound: -5 becomes 0.5. Fall
        // is kept apart from velocity so that the damping below does not slow it.
        if (p.position.z <= floor) {
            p.position.z = floor;
            p.fall *= -0.1f;
            p.velocity = p.velocity * 0.5f;
        }
        p.size += p.growth * h;
        // Damping is applied once per move whatever h is, so its strength depends on the number of
        // substeps.
        MulEach(p.velocity, damping);
        p.fall += fallStep;
        p.growth *= growthDamping;
        // Particles age at slightly different rates by their place in the pool; place 256 shares
        // the noise value of place 0.
        p.age += (noise[i & 255] * ageNoise + 1.0f) * h;
    }
    // The emitter drifts here as well, so it rests while StepSpray finds no busy particle.
    s.emitterOffset = s.emitterOffset + s.emitterVelocity * h;
    MulEach(s.emitterVelocity, s.emitterDamping);
}

void MoveMarkers(Type22Params& m, float h) {
    for (NodeItems::SizedBillboard& p : m.particles) {
        if (!p.enabled)
            continue;
        if (p.age > m.maxAge) {
            p.enabled = 0;
            continue;
        }
        // The position uses the fall from before this move, while a rebound reverses the one
        // already updated with gravity.
        const float f0 = p.fall;
        p.fall = m.gravity * h + f0;
        p.position.x += p.velocity.x * h;
        p.position.y += p.velocity.y * h;
        p.position.z += (p.velocity.z + f0) * h;
        if (p.position.z <= m.floor) {
            p.position.z = m.floor;
            p.fall *= -0.1f;
            p.velocity = p.velocity * 0.5f;
        }
        p.age += h;
    }
}

// Runs move in 0.02 s substeps, then the rest.
template <class Move> void InSubsteps(float dt, Move move) {
    float left = dt;
    // A dt of 0.05 gives moves of 0.02, 0.02 and about 0.01. The last move is never zero, as the
    // loop stops at exactly 0.02.
    while (left > SprayStep) {
        move(SprayStep);
        left -= SprayStep;
    }
    move(left);
}

} // namespace

void RenderManagerNode::SetSprayFloat(Type13Params& s, std::int32_t code, float value) {
    // For these codes the float carries the bits of an integer. They must be handled before the
    // finite check, since the bits of -1 read as a NaN and would be dropped instead of clamping
    // the count to 0.
    if (code >= 13016 && code <= 13019) {
        s.activeCount = ClampToCount(std::bit_cast<std::int32_t>(value), s.particles.size());
        return;
    }
    if (!std::isfinite(value))
        return;
    switch (code) {
    case 13000: s.growthMin = value; break;
    case 13001: s.growthMax = value; break;
    // Stored as the factor for each move: a value of 0.1 keeps 0.9 of the growth.
    case 13002: s.growthDamping = 1.0f - value; break;
    case 13003: s.fadeInTime = value < 0.0f ? 0.0f : value; break;
    case 13004: s.fadeOutTime = value < 0.0f ? 0.0f : value; break;
    case 13005: s.sizeMin = value; break;
    case 13006: s.sizeMax = value; break;
    case 13007: s.gravity = value; break;
    case 13008: s.interval = value; break;
    case 13009: s.speedMin = value; break;
    case 13010: s.speedMax = value; break;
    case 13011: s.floor = value; break;
    case 13012: s.ageNoise = value; break;
    default: break;
    }
}

void RenderManagerNode::SetSprayInt(Type13Params& s, std::int32_t code, std::int32_t value) {
    switch (code) {
    case 13100:
        if (value < 0 || value > MaxNodeItems)
            return;
        // Resizing discards the particles and resets the floor, so a floor or a smaller active
        // count has to be set after this code.
        s.particles.assign(static_cast<std::size_t>(value), TurnedBillboardItem{});
        s.floor = NoFloor;
        s.activeCount = value;
        break;
    case 13101: s.frameIndex = value; break;
    case 13103: s.colourStart = static_cast<std::uint32_t>(value); break;
    case 13104: s.colourMid = static_cast<std::uint32_t>(value); break;
    case 13105: s.colourEnd = static_cast<std::uint32_t>(value); break;
    case 13106:
        // Zero is a burst with nothing left to spawn; a negative value lifts the limit.
        if (value >= 0) {
            s.burstLeft = value;
            s.limited = 1;
        } else {
            s.limited = 0;
        }
        break;
    case 13115:
    case 13116:
    case 13117:
    case 13118:
    case 13119:
        s.activeCount = ClampToCount(value, s.particles.size());
        break;
    default:
        break;
    }
}

bool RenderManagerNode::StepSpray(Type13Params& s, float dt, const Vec3* point) {
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return true;
    s.clock += dt;
    if (s.nextSpawn <= s.clock && (!s.limited || s.burstLeft != 0) && s.activeCount > 0)
        SpawnSpray(s, point);
    // Particles beyond the active count are neither moved nor counted as busy, so lowering the
    // count freezes them where they are.
    const auto active = static_cast<std::size_t>(std::clamp<std::int64_t>(s.activeCount, 0, s.particles.size()));
    bool busy = false;
    for (std::size_t i = 0; i < active && !busy; ++i)
        busy = s.particles[i].enabled || s.particles[i].colour != 0;
    if (busy) {
        InSubsteps(dt, [&](float h) { MoveSpray(s, h, active); });
        return true;
    }
    return !(s.limited && s.burstLeft == 0);
}

void RenderManagerNode::StepMarkers(Type22Params& m, float dt, const Vec3* point) {
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    const Vec3 at = point ? *point : Vec3{};
    m.clock += dt;
    // Follows the same catch-up rule as the spray but without a burst limit, so markers keep
    // coming for as long as the node is stepped.
    if (m.nextSpawn <= m.clock)
        for (SizedBillboardItem& p : m.particles) {
            if (p.enabled)
                continue;
            p.position.x = at.x + m.spawnOffset.x;
            p.velocity.x = NodeRandom::Between(m.velocityMin.x, m.velocityMax.x);
            p.position.y = at.y + m.spawnOffset.y;
            p.velocity.y = NodeRandom::Between(m.velocityMin.y, m.velocityMax.y);
            p.position.z = at.z + m.spawnOffset.z;
            p.velocity.z = NodeRandom::Between(m.velocityMin.z, m.velocityMax.z);
            p.enabled = 1;
            p.age = 0.0f;
            p.fall = 0.0f;
            p.size = NodeRandom::Between(m.sizeMin, m.sizeMax);
            m.nextSpawn += m.interval;
            if (m.nextSpawn > m.clock)
                break;
        }
    InSubsteps(dt, [&](float h) { MoveMarkers(m, h); });
}

} // namespace vur::ziz
