// The dynamics record of an object with flag 0x4: a small rigid-body state (momentum, inverse mass,
// forces, speed limits, stop point) with the optional blocks its flags ask for. Made and changed by the
// object allocation (GameObject.h: SetDynamicsFlags); the dynamics pass moves the object by it and the
// collision step reads and marks it (contacts set the on-floor and awake bits).
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

#include <bit>
#include <cstdint>
#include <memory>

namespace Engine::World::Dynamics {

// Bit pattern 0x7F7FFFF8: just below the largest float.
inline constexpr float NearMax = std::bit_cast<float>(0x7F7FFFF8u);

// Dynamics flag bits.
namespace Flags {
inline constexpr std::uint32_t NoIntegration = 0x1;
inline constexpr std::uint32_t ConstantForce = 0x2;
inline constexpr std::uint32_t ForcesBlock = 0x4;
inline constexpr std::uint32_t OrientAlongMotion = 0x200;
inline constexpr std::uint32_t TurnRateA = 0x400;
inline constexpr std::uint32_t TurnRateB = 0x800;
inline constexpr std::uint32_t AxisDrag = 0x1000;
inline constexpr std::uint32_t KeepUpright = 0x2000;
inline constexpr std::uint32_t StopPoint = 0x4000;
inline constexpr std::uint32_t RotationBlock = 0x10000;
inline constexpr std::uint32_t AuxiliaryBlock = 0x20000;
inline constexpr std::uint32_t NoGravity = 0x40000;
inline constexpr std::uint32_t NoForce1 = 0x80000;
inline constexpr std::uint32_t NoForce2 = 0x100000;
inline constexpr std::uint32_t PathBlock = 0x200000;
inline constexpr std::uint32_t OnFloor = 0x400000;
inline constexpr std::uint32_t Awake = 0x800000;
inline constexpr std::uint32_t TakesImpulses = 0x2000000;
inline constexpr std::uint32_t UnscaledTime = 0x4000000;
inline constexpr std::uint32_t EndVelocityOnly = 0x8000000;
inline constexpr std::uint32_t DirectVelocity = 0x10000000;
inline constexpr std::uint32_t Suspended = 0x20000000;
inline constexpr std::uint32_t Swept = 0x40000000;
inline constexpr std::uint32_t Active = 0x80000000;
} // namespace Flags

// The angular state of a rolling object: its velocity about world axes, the acceleration added once per
// step, the speed limit, how its own axes map to the axes of its rolling, and the pivot it rolls about.
struct RotationState {
    // 0x1: try to settle each step; 0x2: on settling, realign the collision shapes and stop the dynamics
    // while the object rests on a floor contact.
    std::uint32_t flags = 0;
    Math::Vec3 angularVelocity; // radians per second
    Math::Vec3 angularAcceleration;
    float angularLimit = NearMax;
    std::uint8_t reserved[64] = {};
    Math::Transform::Value axisTransform{};
    std::uint16_t axisClassification = 0;
    Math::Transform::Flags axisFlags;
    Math::Vec3 pivot; // in the object's own axes
};

// Four factors that scripts set (the second drops to 0 when a rolling object settles) and one more value.
struct AuxiliaryFactors {
    float factors[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    std::uint32_t value = 0;
};

// The path an object is held to: mode 1 the segment A-B, mode 2 a rounded corner between the leg from C
// towards A and the leg from C towards B, meeting each leg at the corner distance from C.
struct PathConstraint {
    Math::Vec3 pointA;
    Math::Vec3 pointB;
    Math::Vec3 corner;
    float cornerDistance = 0.0f;
    Math::Vec3 direction; // written by the path step; the momentum is kept along it
    std::uint8_t mode = 0;
};

struct Forces {
    Math::Vec3 gravity; // acceleration, applied as gravity / inverse mass
    Math::Vec3 force1;
    Math::Vec3 force2;
    Math::Vec3 drag{1.0f, 0.0f, 0.0f}; // the first is the linear drag; with 0x1000 one per own axis
};

// How a body answers a surface it touches: the share of a bounce it keeps, the share of its sliding
// velocity it keeps, and the flat-ground limit (a surface whose up component is below it counts as
// steep). Shared by the bodies of one kind; the record only points at it, and scripts may change it for
// all of them.
struct Material {
    float restitution = 0.0f;
    float frictionKeep = 1.0f;
    float flatGroundLimit = 0.0f;
};

// A body that turns when it is hit: its angular vector, its centre of mass in object coordinates, its
// inertia in body axes and the inverse of that inertia.
struct RigidBody {
    Math::Vec3 angular;
    Math::Vec3 centreOfMass;
    TransformValue inertiaFrame; // the inverse inertia
    TransformValue inertia;
};

struct State {
    std::unique_ptr<RotationState> rotationState;       // flag 0x10000
    std::unique_ptr<AuxiliaryFactors> auxiliaryFactors; // flag 0x20000
    std::unique_ptr<PathConstraint> path;               // flag 0x200000
    // A number and a vector that scripts store in the record and read back.
    std::uint32_t value32 = 0;
    Math::Vec3 scriptVector;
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
    // The contact response's inputs.
    Material* material = nullptr;
    std::unique_ptr<RigidBody> rigidBody;
    // This step's motion (unit direction and length) for the swept-motion pass (flag 0x40000000).
    Math::Vec3 motionDirection;
    float motionLength = 0.0f;
    // The normal of the contact the body rests on, kept by whoever tracks it; null for none. Animation
    // that drives the velocity keeps the velocity's part along it (with ForcesBlock and without NoGravity).
    const Math::Vec3* contactNormal = nullptr;

    Math::Vec3 Velocity() const { return momentum * inverseMass; }

    // The owned blocks go last first.
    ~State() {
        rigidBody.reset();
        forces.reset();
        path.reset();
        auxiliaryFactors.reset();
        rotationState.reset();
    }
};

} // namespace Engine::World::Dynamics
