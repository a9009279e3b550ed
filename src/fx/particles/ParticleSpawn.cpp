/*
 * Gives one new particle its starting state. InitializeParticle runs the whole birth: colours into
 * the side entry, first life phase, sizes, position, bone offset, velocity and packed rotations.
 * The order matters, since the bone offset and the radial velocity read the position, and the
 * mesh-normal velocity reads the normal that mesh placement may store. The other functions are
 * steps of that birth or small numeric helpers, and they keep no state of their own here.
 */
#include "fx/particles/Spawn.h"

#include "core/Random.h"
#include "fx/Colors.h"
#include "fx/particles/Draws.h"
#include "fx/particles/Shapes.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Engine::FX::Particles {
namespace {

constexpr float PhaseTurn = 6.28f;       // not quite 2 pi
constexpr float AngleSteps = 162.97466f; // 1024 / 2 pi
constexpr float SpinSteps = 10430.378f;  // 65536 / 2 pi

void StartPhase(Particle& p, std::uint8_t phase, float duration) {
    p.phase = phase;
    p.phaseTimeLeft = duration;
    // The rate is progress per second, so 0.5 s gives 2. A zero or negative duration gives 0
    // instead of a division by zero.
    p.phaseRate = duration > 0.0f ? 1.0f / duration : 0.0f;
}

// The colour re-tinted to the fixed hue with its own lightness and saturation (alpha kept).
std::uint32_t Retint(std::uint32_t color) {
    const double c0 = color & 0xFF;
    const double c1 = (color >> 8) & 0xFF;
    const double c2 = (color >> 16) & 0xFF;
    const double high = std::max({c0, c1, c2});
    const double low = std::min({c0, c1, c2});
    const double lightness = (high + low) * 0.5;
    std::uint32_t b0 = 0, b1 = 0, b2 = 0;
    double saturation = 0.0;
    if (high != low) {
        // These are the usual HLS formulas for values from 0 to 1, run on byte values. With high
        // 200 and low 100, lightness is 150, d is -298 and saturation about -0.336, which still
        // brings m2 to about 200 and m1 to about 100.
        const double d = lightness <= 0.5 ? high + low : 2.0 - (high + low);
        saturation = 1.0 - (1.0 - (high - low) / d);
    }
    if (saturation == 0.0) {
        b0 = b1 = b2 = static_cast<std::uint32_t>(TruncToInt64(lightness)) & 0xFFu;
    } else {
        const double m2 = lightness <= 0.5 ? lightness * saturation + lightness
                                           : lightness + saturation - lightness * saturation;
        const double m1 = 2.0 * lightness - m2;
        // The three hues lie 120 degrees apart. With m1 at 100 and m2 at 200 the bytes come to
        // about 200, 168 and 100, whatever hue the input had.
        b0 = HueChannel(m1, m2, 161.07600063085556);
        b1 = HueChannel(m1, m2, 41.07600063085556);
        b2 = HueChannel(m1, m2, -78.92399936914444);
    }
    return (color & 0xFF000000u) | (b2 << 16) | (b1 << 8) | b0;
}

// The position in the target's space, times 32767, wrapped to 16 bits.
void StoreBoneOffset(Particle& p, const World::TransformValue& target, std::uint8_t bone) {
    Math::Vec3 local;
    Math::Transform::TransformPoint(local, target.matrix, target.flags, p.position);
    const float coordinates[3] = {local.x, local.y, local.z};
    // Coordinates outside -1 to 1 wrap and are not clamped: 0.5 is stored as 16383, but 1.5 gives
    // 49150, which reads back as -16386.
    for (int i = 0; i < 3; ++i)
        p.boneOffset[i] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(TruncToInt64(static_cast<double>(coordinates[i] * 32767.0f))));
    p.bone = bone;
    p.onBone = 1;
}

// Needs at least three floats in mesh.normals, which InitializeParticle checks. Triangle emission
// stores no normal in the particle, so the mesh's first one stands in. The result is not turned to
// world space here; that is left to the rotateVelocity step.
Math::Vec3 MeshNormalVelocity(const Particle& p, const Resource::MeshRecord& mesh,
                              const SpawnContext& spawn) {
    const Math::Vec3 normal =
        p.hasNormal ? p.normal : Math::Vec3{mesh.normals[0], mesh.normals[1], mesh.normals[2]};
    const float speed = DrawBetween(spawn.shape.speedMin, spawn.shape.speedMax);
    Math::Vec3 velocity = normal * speed;
    const float j0 = spawn.shape.angleA;
    const float j1 = spawn.shape.angleB;
    // Each axis gets its own jitter. The first game calls DrawBetween for it even when both bounds
    // are 0.
    if (spawn.firstGame || j0 != 0.0f || j1 != 0.0f) {
        velocity.x += DrawBetween(j0, j1);
        velocity.y += DrawBetween(j0, j1);
        velocity.z += DrawBetween(j0, j1);
    }
    return velocity;
}

} // namespace

std::uint32_t EmissionContext::VertexCount() const {
    if (!mesh || mesh->vertexCount <= 0)
        return 0;
    // Three floats make a vertex and the smaller count wins, so an index below the result can be
    // read from positions: 10 floats allow 3 vertices even if the mesh claims 8.
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(mesh->vertexCount), positions.size() / 3));
}

std::uint32_t WrapToUInt32(double x) {
    if (!std::isfinite(x))
        return 0;
    // Casting a negative or too large double straight to an unsigned type is undefined in C++, so
    // the value is first brought into range. For example, -1.5 truncates to -1 and comes out as
    // 4294967295.
    double wrapped = std::fmod(std::trunc(x), 4294967296.0);
    if (wrapped < 0.0)
        wrapped += 4294967296.0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(wrapped));
}

std::uint32_t PackRotation(const RotationRange& range) {
    const float angle = DrawBetween(range.angleMin, range.angleMax);
    const float spin = DrawBetween(range.spinMin, range.spinMax);
    const std::uint32_t a = WrapToUInt32(angle * AngleSteps);
    const float s = spin * SpinSteps;
    // Bits 22 to 31 hold the angle in 1024 steps, bit 15 the sign of the spin and bits 0 to 14 its
    // size. An angle of 1 and a spin of -1 give 162 and 10430, packed as 0x2880A8BE. The shift
    // drops whole turns of the angle. A spin size of 32768 steps, about 3.14 radians per second,
    // starts over from 0.
    return (a << 22) | (s < 0.0f ? 0x8000u : 0u) | (WrapToUInt32(std::fabs(s)) & 0x7FFFu);
}

std::uint8_t HueChannel(double m1, double m2, double hue) {
    // One turn of correction is enough for hues from -360 to 720. Retint's -78.9 becomes 281.1,
    // which yields m1.
    if (hue > 360.0)
        hue -= 360.0;
    else if (hue < 0.0)
        hue += 360.0;
    double value = m1;
    if (hue < 60.0)
        value = m1 + (m2 - m1) * hue / 60.0;
    else if (hue < 180.0)
        value = m2;
    else if (hue < 240.0)
        value = m1 + (m2 - m1) * (240.0 - hue) / 60.0;
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(TruncToInt64(value)) & 0xFFu);
}

void PickColors(std::uint32_t (&out)[4], const ColorRecord& record, const ColorFlags& flags,
                bool bloodEnabled) {
    if (!flags.randomPick) {
        std::copy(std::begin(record.minimum), std::end(record.minimum), out);
    } else {
        float r = 0.0f;
        for (int i = 0; i < 4; ++i) {
            // With oneFactor the draw made for the first colour is reused, so all four sit at the
            // same point between their bounds.
            if (i == 0 || !flags.oneFactor)
                r = DrawUnit();
            out[i] = BlendColor(record.minimum[i], record.maximum[i], r);
        }
    }
    if (flags.bloodTint && !bloodEnabled)
        for (std::uint32_t& color : out)
            color = Retint(color);
}

void StartLifePhases(Particle& p, const LifeTiming& t) {
    p.phaseRate = 0.0f;
    p.phaseTimeLeft = 0.0f;
    p.forceMark = 0;
    p.skipLife = 0;
    p.phase = PhaseLife;
    // A maximum of 0 skips the fade-in without a draw. A fade-in that draws 0 falls through, and
    // the life phase overwrites it.
    if (t.fadeInMax != 0.0f) {
        const float d = DrawBetween(t.fadeInMin, t.fadeInMax);
        StartPhase(p, PhaseFadeIn, d);
        if (d != 0.0f)
            return;
    }
    const float life = DrawBetween(t.lifeMin, t.lifeMax);
    StartPhase(p, PhaseLife, life);
    // A life of 0 moves on to the fade-out only if one is configured; otherwise the particle stays
    // in the life phase with no time left and a rate of 0.
    if (life != 0.0f || t.fadeOutMax == 0.0f)
        return;
    StartPhase(p, PhaseFadeOut, DrawBetween(t.fadeOutMin, t.fadeOutMax));
}

// Fields that no flag or branch selects keep what the slot came with: without applyVelocity, for
// instance, the emitter velocity is added to whatever p.velocity already holds. Either side entry
// may be null, which skips its part.
void InitializeParticle(const EmissionContext& context, Particle& p, RotationEntry* rotationEntry,
                        ColorEntry* colorEntry, const EmitterFrame& frame, const SpawnContext& spawn,
                        const Math::Vec3& emitterVelocity, bool bloodEnabled) {
    const ShapeRecord& shape = spawn.shape;
    if (colorEntry)
        PickColors(colorEntry->colors, spawn.colors, spawn.colorFlags, bloodEnabled);
    StartLifePhases(p, spawn.timing);
    p.drawSize = DrawBetween(shape.sizeMin, shape.sizeMax);
    p.radius = spawn.flags.oneSize ? p.drawSize : DrawBetween(shape.radiusMin, shape.radiusMax);
    if (spawn.flags.randomPhase) {
        p.phaseTime = DrawUnit() * PhaseTurn;
        p.variant = static_cast<std::uint8_t>(Core::Random() & 3);
    }

    // EmitFromMesh refuses before it writes to the particle, so falling back to SampleShapePoint
    // leaves no half-set mesh fields.
    const bool placed = shape.kind == 6 && context.mesh &&
                        EmitFromMesh(p, context, frame, shape,
                                     {spawn.flags.stickToTriangles != 0, spawn.flags.offsetAlongNormal != 0});
    if (!placed)
        p.position = SampleShapePoint(frame, shape);

    if (context.target)
        StoreBoneOffset(p, *context.target, context.targetByte);

    if (spawn.flags.applyVelocity) {
        if (shape.velocityMode == 4 && context.mesh && context.mesh->normals.size() >= 3)
            p.velocity = MeshNormalVelocity(p, *context.mesh, spawn);
        else
            p.velocity = SampleInitialVelocity(frame, shape, p.position);
    }
    if (spawn.flags.addEmitterVelocity)
        p.velocity = p.velocity + emitterVelocity;
    // Runs after the emitter velocity was added, so with both flags set the sum is turned.
    if (spawn.flags.rotateVelocity && context.source) {
        const World::TransformValue& world = context.source->worldTransform;
        Math::Vec3 turned;
        Math::Transform::RotateScaleVector(turned, world.matrix, world.flags, p.velocity);
        p.velocity = turned;
    }
    if (spawn.flags.initRotation) {
        p.rotation = PackRotation(spawn.motion.rotations[0]);
        if (spawn.flags.initExtraRotations && rotationEntry) {
            rotationEntry->rotations[0] = PackRotation(spawn.motion.rotations[1]);
            rotationEntry->rotations[1] = PackRotation(spawn.motion.rotations[2]);
        }
    }
}

} // namespace Engine::FX::Particles
