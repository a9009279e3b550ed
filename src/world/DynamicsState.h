// The dynamics record of an object with flag 0x4: a small rigid-body state (momentum, inverse mass,
// forces, speed limits, stop point) with the optional blocks its flags ask for. Made and changed by the
// object allocation (GameObject.h: SetDynamicsFlags); the dynamics pass moves the object by it and the
// collision step reads and marks it (contacts set the on-floor and awake bits).
#pragma once

#include "core/math/Vector.h"

#include <bit>
#include <cstdint>
#include <memory>

namespace Engine::World::Dynamics {

// Bit pattern 0x7F7FFFF8: just below the largest float.
inline constexpr float NearMax = std::bit_cast<float>(0x7F7FFFF8u);

// Dynamics flag bits.
namespace Flags {
inline constexpr std::uint32_t ForcesBlock = 0x4;
inline constexpr std::uint32_t RotationBlock = 0x10000;
inline constexpr std::uint32_t AuxiliaryBlock = 0x20000;
inline constexpr std::uint32_t NoGravity = 0x40000;
inline constexpr std::uint32_t PathBlock = 0x200000;
inline constexpr std::uint32_t OnFloor = 0x400000;
inline constexpr std::uint32_t Awake = 0x800000;
inline constexpr std::uint32_t TakesImpulses = 0x2000000;
inline constexpr std::uint32_t UnscaledTime = 0x4000000;
inline constexpr std::uint32_t Suspended = 0x20000000;
inline constexpr std::uint32_t Swept = 0x40000000;
inline constexpr std::uint32_t Active = 0x80000000;
} // namespace Flags

// The angular state of a rolling or turning object; its meaning belongs to the rotation step.
struct RotationState {
    float limit = NearMax;
    float values[7] = {};
};

// Four factors that scripts set (the second drops to 0 when a rolling object settles) and one more value.
struct AuxiliaryFactors {
    float factors[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    std::uint32_t value = 0;
};

// The path an object is held to; its meaning belongs to the path step.
struct PathConstraint {
    float values[8] = {};
};

struct Forces {
    Math::Vec3 gravity; // acceleration, applied as gravity / inverse mass
    Math::Vec3 force1;
    Math::Vec3 force2;
    Math::Vec3 drag{1.0f, 0.0f, 0.0f}; // the first is the linear drag; with 0x1000 one per own axis
};

struct State {
    std::unique_ptr<RotationState> rotationState;       // flag 0x10000
    std::unique_ptr<AuxiliaryFactors> auxiliaryFactors; // flag 0x20000
    std::unique_ptr<PathConstraint> path;               // flag 0x200000
    std::uint32_t value32 = 0;
    std::uint8_t reserved[12] = {};
    std::uint32_t recordFlags = 0;
    // The velocity is momentum x inverse mass.
    Math::Vec3 momentum;
    // The force of the last step (without a forces block and with 0x2: a constant force).
    Math::Vec3 totalForce;
    float inverseMass = 1.0f;
    std::unique_ptr<Forces> forces; // flag 0x4
    float horizontalLimit = NearMax;
    float verticalLimit = NearMax;
    Math::Vec3 stopPoint; // with flag 0x4000

    Math::Vec3 Velocity() const { return momentum * inverseMass; }

    // The owned blocks go last first.
    ~State() {
        forces.reset();
        path.reset();
        auxiliaryFactors.reset();
        rotationState.reset();
    }
};

} // namespace Engine::World::Dynamics
