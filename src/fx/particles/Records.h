// The parts of a particle-system definition that birth and stepping read: where particles start and how
// fast (the shape record), how long their life phases last, their colours, the motion block, and the flag
// bytes the emission loop decodes from the definition's two flag words.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace Engine::FX::Particles {

// Shape kinds: 1 rectangle, 2 disc, 3 cylinder, 4 sphere, 5 box, 6 point (mesh emitters), 7 ring, 8 tube,
// 9 hemisphere; any other places particles at the origin.
// Velocity modes: 0 along -row 1, 1 fan, 2 cone, 3 radial, 4 along the mesh normal.
struct ShapeRecord {
    std::int32_t kind = 0;
    std::int32_t velocityMode = 0;
    Math::Vec3 offset; // subtracted along the frame's rows after placement
    float extentA = 0.0f;
    float extentB = 0.0f;
    float extentC = 0.0f;
    float speedMin = 0.0f; // triangle emission: the distance along the normal
    float speedMax = 0.0f;
    float emitterVelocityScale = 0.0f;
    float angleA = 0.0f; // radians; the jitter range of the mesh-normal velocity
    float angleB = 0.0f;
    float sizeMin = 0.0f;
    float sizeMax = 0.0f;
    float radiusMin = 0.0f;
    float radiusMax = 0.0f;
};

// Minimum and maximum seconds of the fade-in, life and fade-out phases.
struct LifeTiming {
    float fadeInMin = 0.0f;
    float fadeInMax = 0.0f;
    float lifeMin = 0.0f;
    float lifeMax = 0.0f;
    float fadeOutMin = 0.0f;
    float fadeOutMax = 0.0f;
};

// Four minimum colours, then four maximum colours (packed).
struct ColorRecord {
    std::uint32_t minimum[4] = {};
    std::uint32_t maximum[4] = {};
};

// Radians and radians per second.
struct RotationRange {
    float angleMin = 0.0f;
    float angleMax = 0.0f;
    float spinMin = 0.0f;
    float spinMax = 0.0f;
};

// The motion block. Several fields serve two purposes: the first rotation's angle range is also the
// flutter amplitude range (its maximum the amplitude of the flutter rotation), flutterAmplitudeMax is
// also the decay base of the push acceleration, and flutterPeriodMax the directional pushers' scale.
struct StepParameters {
    Math::Vec3 gravity;
    float windFactor = 0.0f;
    float dragFactor = 0.0f;
    float spinDragFactor = 0.0f;
    float flutterPeriodMin = 0.0f;
    float floorOffset = 0.0f;
    float floorRestitution = 0.0f;
    float floorSpinFactor = 0.0f;
    float ceilingOffset = 0.0f;
    float ceilingRestitution = 0.0f;
    float ceilingSpinFactor = 0.0f;
    RotationRange rotations[3]; // the particle's own, then the two extra rotations of its side entry
    float flutterAmplitudeMax = 0.0f;
    float flutterPeriodMax = 0.0f;
};

// The seven colour bytes.
struct ColorFlags {
    std::uint8_t randomPick = 0;       // pick the four colours between minimum and maximum per particle
    std::uint8_t oneFactor = 0;        // one random factor for all four
    std::uint8_t bloodTint = 0;        // re-tint to a fixed hue while blood is off
    std::uint8_t fadeInScales = 0;     // the fade-in scales the colour by its progress
    std::uint8_t fadeOutScales = 0;    // the fade-out scales the colour by its progress
    std::uint8_t allChannels = 0;      // scaling applies to all four bytes (else alpha only)
    std::uint8_t fadeOutFromFirst = 0; // the fade-out starts from colour 1, or from the frozen colour
};

// What a new particle gets, decoded by the emission loop.
struct SpawnFlags {
    std::uint8_t oneSize = 0; // the radius is the draw size
    std::uint8_t applyVelocity = 0;
    std::uint8_t stickToTriangles = 0;  // mesh emission
    std::uint8_t offsetAlongNormal = 0; // mesh emission
    std::uint8_t addEmitterVelocity = 0;
    std::uint8_t rotateVelocity = 0; // by the emitting object's rotation
    std::uint8_t initRotation = 0;
    std::uint8_t initExtraRotations = 0;
    std::uint8_t randomPhase = 0; // random phase time and variant
};

// The per-particle step switches.
struct StepFlags {
    std::uint8_t flutterRotation = 0;
    std::uint8_t extraRotation = 0;
    std::uint8_t spinDrag = 0;
    std::uint8_t drag = 0;
    std::uint8_t flutter = 0;
    std::uint8_t acceleration = 0;
    std::uint8_t wind = 0;
    std::uint8_t radiusOffset = 0;
    std::uint8_t floor = 0;
    std::uint8_t floorKills = 0;
    std::uint8_t ceiling = 0;
    std::uint8_t ceilingKills = 0;
};

// The definition's two flag words; the first game reads the extended word as 0 (firstGame set).
struct FlagWords {
    std::uint32_t primary = 0;
    std::uint32_t extended = 0;
    bool firstGame = false;

    bool Primary(int bit) const { return (primary >> bit) & 1u; }
    bool Extended(int bit) const { return !firstGame && ((extended >> bit) & 1u); }
};

StepFlags DecodeStepFlags(const FlagWords& words);
// followSource and ownedSource are the definition's bytes of those names.
SpawnFlags DecodeSpawnFlags(const FlagWords& words, bool followSource, bool ownedSource);
ColorFlags DecodeColorFlags(const FlagWords& words);

} // namespace Engine::FX::Particles
