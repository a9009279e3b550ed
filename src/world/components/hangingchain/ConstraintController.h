// Hanging chains (modifier kind 20): a row of points that hang from their owner with a fixed distance
// between neighbours. A point is a child object of the owner or a point kept in the controller. Free
// points fall under gravity and wind (position Verlet, three relaxation passes per step); one point can be
// grabbed by a rider and swung like a pendulum by a sine oscillator, with the points above it laid out as
// straight links to the pivot; the chain can be twisted a quarter turn about the vertical through the
// pivot.
//
// The per-object frame update does not step chains: the world update steps them through
// ConstraintDriver::UpdateWorld and object activation through ConstraintDriver::Update
// (world/components/constraints/ConstraintDriver.h), each controller at most once per activation group. Main
// thread only.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World {
struct ActivationGroup;
}

namespace Engine::World::Components {

struct Modifier;

inline constexpr std::uint32_t HangingChainKind = 20;

// Point types.
inline constexpr std::uint32_t ChainFreePoint = 0;
inline constexpr std::uint32_t ChainPinnedPoint = 1;  // no force, integration or relaxation moves it
inline constexpr std::uint32_t ChainGrabbedPoint = 2; // swung by the oscillator
inline constexpr std::uint32_t ChainReadStoredPoint = 4;
inline constexpr std::uint32_t ChainStoredPoint = 8;
inline constexpr std::uint32_t ChainLinkPoint = 18; // placed on the line from the pivot to the grab

// The grab, release and swing sounds.
inline constexpr std::uint32_t ChainGrabEvent = 0x60074;
inline constexpr std::uint32_t ChainGrabEventThirdGame = 0x170195;
inline constexpr std::uint32_t ChainReleaseEvent = 0x60078;
inline constexpr std::uint32_t ChainReleaseEventThirdGame = 0x170196;
inline constexpr std::uint32_t ChainSwingEvent = 0x60076;
inline constexpr std::uint32_t ChainSwingEventThirdGame = 0x170194;

inline bool IsStoredPointType(std::uint32_t type) {
    return type == ChainReadStoredPoint || type == ChainStoredPoint;
}

struct ConstraintPoint {
    std::uint32_t type = ChainFreePoint;
    // Index of the bound child object (object points).
    std::uint32_t value = 0;
    std::shared_ptr<vur::ziz::GameObject> boundObject;
    Math::Vec3 storedPoint;
    Math::Vec3 linkTarget;
    Math::Vec3 previousPosition;
    Math::Vec3 force; // acceleration gathered this step
    // What the point hangs from: the owner, or nothing for a pinned point.
    std::shared_ptr<vur::ziz::GameObject> holder;
};

// The oscillator of the grabbed point's swing angle.
struct ConstraintSwing {
    float angle = 0.0f;
    float previousAngle = 0.0f;
    std::uint8_t turned = 0; // the previous angle was an extreme
    float amplitude = 0.0f;  // factor on the maximum angle, ramps towards 1
    float maximumAngle = 0.7853982f;
    // Seconds per quarter cycle (in the first game the phase grows by step time / period).
    float period = 0.75f;
    // Above 0: seconds for the amplitude to grow by 1; below 0: decay.
    float rampTime = 0.0f;
    std::uint8_t stopped = 0; // a decaying swing crossed zero
    float phase = 0.0f;

    void Advance(float dt, float referenceTime);
    // Derives the phase from the angle and the previous angle.
    void SyncPhase();
};

struct ConstraintController {
    // The eleven flag bytes, in their bit order.
    std::uint8_t resetVelocities = 1;
    std::uint8_t swingAboutY = 0;
    std::uint8_t swingAboutX = 0; // also suppresses the bobbing
    std::uint8_t swingSign = 0;
    std::uint8_t twisting = 0;
    std::uint8_t freeHanging = 0;
    std::uint8_t swingHeld = 0;
    std::uint8_t detachRiders = 0;
    std::uint8_t planeCollision = 0;
    std::uint8_t linksAtTargets = 0;
    std::uint8_t swingForced = 0;
    std::uint32_t otherFlags = 0; // the flag word with bits 0 to 10 cleared
    ConstraintSwing swing;
    std::shared_ptr<vur::ziz::GameObject> owner;
    float segmentLength = 0.0f;
    Math::Vec3 gravity;
    float damping = 0.05f;
    float spring = 10.0f;
    float bobAmount = 0.0f;
    std::uint32_t bobCounter = 0;
    float windFactor = 0.0f;
    std::vector<ConstraintPoint> points; // from the top of the chain
    Math::Vec3 previousOwnerPosition;
    std::uint8_t held = 0; // the last step was a held step
    float twistSpeed = 0.0f;
    float twistAcceleration = 0.0f;
    float twistThreshold = 0.0f;
    float twistScale = 0.0f;
    float twistAngle = 0.0f;
    std::int32_t swingSound = -1;
    std::uint8_t swingSoundMayFade = 0;
    Math::Vec3 planeNormal;
    float planeOffset = 0.0f;
    Math::Vec3 pivot;
    float grabDistance = 0.0f;
    std::uint8_t placed = 0; // the grabbed point was placed for this step

    // A default controller for the owner (the bob amount by the running game).
    static ConstraintController For(vur::ziz::GameObject* owner);

    // The eleven flag bytes as bits 0 to 10 with the other flags above, and back.
    std::uint32_t PackedFlags() const;
    void SetPackedFlags(std::uint32_t word);

    // Binding again after initialisation: grabs and links become free points, the swing stops.
    void Rebind(Modifier& modifier);

    // One step under the group (bobbing, held steps, owner motion, sound, riders, grab, twist, forces,
    // integration, relaxation, plane, links, orientation).
    void Step(const ActivationGroup& group);
    void AccumulateForces(float dt);
    void Integrate(float dt);
    void RelaxLinks();
    void CollidePlane();
    void OrientLinks();

    // Swing, twist and sound.
    void PlaceGrabbedPoint(float dt, float referenceTime);
    void Twist(float dt);
    void UpdateSwingSound();
    void ResyncSwing();
    bool IsGrabbedPointStill(float distance) const;
    // The first grabbed point, or the point count.
    std::size_t GrabbedIndex() const;

    // Script commands.
    void ApplyCommand(vur::ziz::GameObject* rider, const Math::Vec3& direction);
    void GrabAt(vur::ziz::GameObject* rider, const Math::Vec3& direction, const Math::Vec3& position);
    void StartSwinging(float period, float amplitude, float rampTime, float directionValue);
    void HoldSwing(bool hold);
    void ReleaseAll();
    void LetGo();
    void StartDecay(float x);
    // True when a sound started.
    bool PlayReleaseSound();
    void StartTwist(float a, float b, const Math::Vec3& direction);
    void SlideGrab(float distance);

    // The script-driven state as the rewind recorder keeps it: 52 bytes and one type per point.
    static constexpr std::size_t StateRecordHeader = 52;
    // Writes what fits of the record into the bytes (the first 4 are left to the recorder).
    void WriteStateRecord(std::uint8_t* record, std::size_t size) const;
    // False, changing nothing, when the record is too short for the current point count, holds a float
    // that is not finite or a point type that does not exist.
    bool ApplyStateRecord(const std::uint8_t* record, std::uint64_t size);
};

// Reads a kind-20 section into a fresh controller that then replaces the given one; false for a cut or
// malformed section (the controller is left as it was).
bool ReadConstraintSection(ConstraintController& controller, const std::uint8_t*& cursor,
                           const std::uint8_t* end);
// Binds the points to the children of the modifier's context object, or to the owner's child objects.
void BindConstraintController(ConstraintController& controller, Modifier& modifier);
// The controller a new modifier gets: defaults for the owner, then bound.
std::shared_ptr<ConstraintController> CreateConstraintController(vur::ziz::GameObject* owner,
                                                                 Modifier& modifier);
// A spawned copy's controller: the template's points and parameters on the new owner, holders released,
// then bound.
std::shared_ptr<ConstraintController>
CopyConstraintController(const ConstraintController& source, vur::ziz::GameObject* owner, Modifier& modifier);

// asin(((normalize(point - pivot)) x (0, 0, 1)) . row) with the argument clamped to [-1, 1].
float SwingAngleOf(const Math::Vec3& point, const Math::Vec3& pivot, const Math::Vec3& row);

// The first kind-20 controller of a registered, live object whose update byte is set; else null.
ConstraintController* FindConstraintController(vur::ziz::GameObject* object);
// The chain a rider hangs on: the controller of an attached rider's attachment owner; else null.
ConstraintController* ConstraintControllerOf(vur::ziz::GameObject* rider);

} // namespace Engine::World::Components
