// Tethers (modifier kind 18): a set of points, each one bone of a skeleton object or one whole object,
// simulated as a Verlet soft body in the owner's space. The simulation writes the points straight into
// the bones and objects they are bound to, so those are drawn where the simulation puts them. Kind 49
// (third game) marks an object as an ellipsoid obstacle for the tethers that list it as a collider.
#pragma once

#include "core/math/Vector.h"
#include "resources/Handles.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct Modifier;

using ObjectRef = std::shared_ptr<vur::ziz::GameObject>;
// Lists of objects are appended to the caller's vector (the object pass keeps it in its per-run scratch).
using ObjectRefList = std::pmr::vector<ObjectRef>;

inline constexpr std::uint32_t TetherNoIndex = 0xFFFFFFFFu;

struct Tether {
    struct Point {
        std::uint8_t pinned = 0;
        std::uint8_t paired = 0;
        std::uint8_t keepApart = 0;
        std::uint8_t movedByPartner = 0;
        std::uint32_t index = 0; // bone index (bone mode) or child index (object mode)
        float noiseU = 0.0f;
        float noiseV = 0.0f;
        std::int32_t partner = -1;
        Math::Vec3 previous;
        Math::Vec3 acceleration;
        Math::Vec3 force;
        Math::Vec3 extraForce;
        float restHeight = 0.0f;
        ObjectRef object;
        std::uint32_t bone = 0;
        std::uint8_t objectMode = 0;
        std::uint8_t active = 0;
    };
    struct Link {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        float rest = 0.0f;
    };
    // A point p lies outside when normal . p - distance >= 0.
    struct Plane {
        Math::Vec3 normal;
        float distance = 0.0f;
    };
    struct Collider {
        std::uint32_t slot = TetherNoIndex; // 0xFF in the low byte: the first eligible child
        ObjectRef object;
    };

    Tether() = default;
    // A new payload for the owner (empty owner reference when it is not registered and live).
    explicit Tether(vur::ziz::GameObject* ownerObject);

    ObjectRef owner;
    ObjectRef lastContact;
    Resource::References::HandlePtr anchorHandle;
    ObjectRef anchor;
    std::uint8_t resetVelocities = 0;
    std::uint8_t noParentCarry = 0;
    std::uint8_t collideWithObjects = 1;
    std::uint8_t hasPairedPoints = 0;
    std::uint8_t bound = 0;
    std::uint32_t iterations = 2;
    std::uint32_t linkPasses = 2;
    std::vector<Point> points;
    std::vector<Link> links;
    std::vector<Plane> planes;
    Math::Vec3 gravity{0.0f, 0.0f, -30.0f};
    float stepSmoothing = 1.0f;
    Math::Vec3 windScale;
    Math::Vec3 forceHigh;
    float noiseFrequency[2] = {0.8f, 0.8f};
    float noiseSpeed[2] = {1.2f, 1.2f};
    float contactFactorAtRest = 0.5f;
    float contactFactorSliding = 0.95f;
    float smoothedStep = 1.0f / 30.0f;
    float noiseOffset[2] = {0.0f, 0.0f};
    float lastStep = 0.0f;
    World::TransformValue ownerInverse = World::TransformValue::Zero();
    std::uint8_t swingActive = 0;
    std::vector<std::uint32_t> pairedList;
    std::vector<std::uint32_t> gatheredList;
    std::uint32_t nextGather = TetherNoIndex;
    std::uint32_t grabIndex = TetherNoIndex;
    std::uint32_t topIndex = TetherNoIndex;
    float swingAmplitudeOut = 20.0f; // degrees
    float swingAmplitudeBack = 1.5f; // degrees
    float amplitudeOut = 0.0f;       // radians
    float amplitudeBack = 0.0f;      // radians
    float swingAngle = 0.0f;
    float speedFactor = 0.0f;
    float swingReach = 1.5f;
    float swingLength = 6.0f;
    float startSpeed = 1.5f;
    float swingSpeed = 0.0f;
    float swingAcceleration = 3.0f;
    float swingStep = 0.0f;
    float swingProgress = 0.0f;
    float pulledLength = 0.0f;
    Math::Vec3 grabPoint;
    Math::Vec3 grabPointWorld;
    std::uint32_t swingMode = 1;
    std::uint8_t hasPartnerIndices = 0;
    std::uint32_t anchorSlot = TetherNoIndex;
    World::TransformValue previousOwner = World::TransformValue::Zero();
    float followBase = 0.0f; // 1.0 in the third game
    float followFactor = 0.0f;
    float followSpeedRange = 0.0f;
    float followHigh = 0.0f;
    float followSmoothing = 1.0f;
    float followCurrent = 0.0f;
    std::vector<Collider> colliders;
    std::uint8_t refreshPreviousOwner = 0;
    std::uint8_t scriptAnchored = 0;
};

// Kind 49: radii x, y, z then centre x, y, z in the carrier's space.
struct EllipsoidCollider;

// --- Payload, sections and look-ups ---

// Kind 18's creation: a new payload for the owner, bound, the flag word active alone.
bool CreateTetherPayload(vur::ziz::GameObject* owner, Modifier& modifier);
// Third game only: a zeroed payload or a copy of the source's six floats; the flag word active alone.
bool CreateKind49Payload(Modifier& modifier, const EllipsoidCollider* source);
// Reads a kind-18 section into a copy and moves it into the payload only on success; key receives the
// anchor key (version 6 on) or 0. compact: the loader's compact layout (no leading word).
bool ReadTetherSection(Tether& payload, const std::uint8_t*& cursor, const std::uint8_t* end,
                       std::uint32_t& key, bool compact);
// A template's tether for a spawned owner, bound with the new modifier.
std::shared_ptr<Tether> CopyTether(const Tether& source, vur::ziz::GameObject* newOwner, Modifier& modifier);
Tether* FindTether(vur::ziz::GameObject* object);
// The point's bone or object translation, in place; null when it has none.
float* TetherPointPosition(const Tether::Point& point);
bool TetherPointsResolved(const Tether& payload);
// Appends the live objects of the object-mode points, in point order.
void SyncTetherPoints(Tether& payload, ObjectRefList& out);

// --- Binding and anchoring ---

void BindTetherPoints(Tether& payload, Modifier& modifier);
void RebindTether(Tether& payload, Modifier& modifier);
void AnchorTetherOwner(Tether& payload);
void ResolveTetherColliders(Tether& payload, bool force);
// Appends the objects the object pass updates before the owner: the points' objects, the anchor and its
// child at the anchor slot, the colliders and the nearby objects.
void CollectTetherDependencies(Tether& payload, ObjectRefList& out);
// The anchor: the handle's loaded object when the handle is set, else the anchor reference; null unless
// live.
vur::ziz::GameObject* TetherAnchor(const Tether& payload);

// --- The step ---

// rewinding: the step context's rewind-playback flag.
void UpdateTether(Tether& payload, float dt, bool rewinding);
void ApplyTetherWind(Tether& payload, float s);
void ApplyTetherGravityAndInertia(Tether& payload, float dt);
void IntegrateTether(Tether& payload, float s, bool teleport);
void SolveTetherLinks(Tether& payload);
void CollideTetherPlanes(Tether& payload);
void DampTetherContact(const Tether& payload, Tether::Point& point, const Math::Vec3& normal);
float TetherStretch(const Tether& payload);

// --- The swing ---

Math::Vec3 GrabTether(Tether& payload, const Math::Vec3& point, const Math::Vec3& direction);
void StartTetherSwing(Tether& payload);
float TetherSwingAmplitude(float degrees, float length, float reach);
void StepTetherSwing(Tether& payload);
void GatherTetherSwingPoints(Tether& payload);
void PlaceSwungTetherPoint(const Tether& payload, float* position, float d);
void PullTetherSwing(Tether& payload);
void ReleaseTetherSwing(Tether& payload);
// The reads and writes scripts make of the swing.
struct TetherSwingPhase {
    std::uint32_t phase = 3; // 0 out, 1 back, 2 settling, 3 done (or no sideways swing)
    float progress = 0.0f;   // within the phase
};
TetherSwingPhase CurrentTetherSwingPhase(const Tether& payload);
// Sets the swing speed and the start speed together; a value that is not finite changes nothing.
void SetTetherSwingSpeed(Tether& payload, float speed);
// Modes 1 (towards +x) and 2 (towards -x) are kept; anything else means no sideways swing.
void SetTetherSwingMode(Tether& payload, std::uint32_t mode);
// The grab point in world space again, from the grab point and the owner's world transform.
Math::Vec3 RefreshTetherGrabPoint(Tether& payload);

// --- Collisions ---

void CollideTetherEllipsoids(Tether& payload);
void CollideTetherNearbyObjects(Tether& payload, float dt);
bool CollideTetherObjectShapes(Tether& payload, vur::ziz::GameObject& object, float dt);
bool TetherBoundsOverlap(const vur::ziz::GameObject& owner, const vur::ziz::GameObject& object);
bool CollideTetherBox(Tether& payload, const World::TransformValue& box, const Math::Vec3& min,
                      const Math::Vec3& max);
bool CollideTetherSphere(Tether& payload, const Math::Vec3& centre, float radius);
bool CollideTetherCylinder(Tether& payload, const Math::Vec3& centre, float radius, float halfHeight);

} // namespace Engine::World::Components

namespace Engine::Collision {
struct CollisionPart;
}

namespace Engine::World::Components {
// One block (group) of a mesh part, all its triangles or only those listed.
bool CollideTetherMesh(Tether& payload, const vur::ziz::GameObject& object,
                       const Collision::CollisionPart& shape, std::uint32_t block, std::uint32_t normalBase,
                       const std::vector<std::uint16_t>* triangles);
} // namespace Engine::World::Components
