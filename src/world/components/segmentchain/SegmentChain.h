// Segment chains (modifier kind 48, third game): an ordered list of segments, each one moving a separate
// child object of the chain's owner. Segment 0 hangs from an anchor object; the others swing under gravity
// (Verlet with length constraints), fly along planned throw curves, blend between captured poses, are
// laid out in a pose or pulled back in, by the mode that scripts choose. Each step writes its result into
// the segment objects' world matrices and, when asked, keeps a ribbon trail of segments 1 to 8 for the
// renderers.
//
// The controller is shared: the modifier holds one reference; the per-step pass and the script functions
// take temporary ones. Main thread only (or the loader thread while the main thread waits).
#pragma once

#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Resource {
struct GraphicObject;
}

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::World::SegmentChain {

using ObjectRef = std::shared_ptr<vur::ziz::GameObject>;

inline constexpr std::uint32_t Kind = 48;

// Modes.
inline constexpr std::uint32_t ModeRest = 0;
inline constexpr std::uint32_t ModeFree = 1;
inline constexpr std::uint32_t ModeHold = 2;
inline constexpr std::uint32_t ModeThrow = 3;
inline constexpr std::uint32_t ModeAnimated = 4;
inline constexpr std::uint32_t ModeSnapshotBlend = 5;
inline constexpr std::uint32_t ModeIdle = 6;
inline constexpr std::uint32_t ModeHang = 7;
inline constexpr std::uint32_t ModePose = 8;
inline constexpr std::uint32_t ModeRetract = 9;

// Section limits.
inline constexpr std::uint32_t NoGraphicKey = 0xFFFFFFFFu;
inline constexpr std::uint32_t MinTrailRings = 4;
inline constexpr std::uint32_t MaxTrailRings = 8191;
inline constexpr std::size_t TrailSegments = 9; // a trail needs segments 0 to 8
inline constexpr std::size_t RingPoints = 8;    // segments 1 to 8
inline constexpr std::uint32_t MaxSolverIterations = 4096;
inline constexpr std::size_t CastSegments = 6; // the last six segments are cast

// The seventeen state flags, one byte each. Each mirrors one bit of the flag word that scripts read and
// write (FlagBit gives the bit).
struct StateFlags {
    std::uint8_t velocityReset = 0;             // bit 0
    std::uint8_t skipMotion = 0;                // bit 1
    std::uint8_t velocityResetOnModeChange = 0; // bit 2
    std::uint8_t replayed = 0;                  // bit 3
    std::uint8_t collisions = 0;                // bit 8
    std::uint8_t detached = 0;                  // bit 11
    std::uint8_t boundByStep = 0;               // bit 12
    std::uint8_t straighten = 0;                // bit 13
    std::uint8_t straightenComplete = 0;        // bit 14
    std::uint8_t zeroRestLength = 0;            // bit 15
    std::uint8_t rewindRegistered = 0;          // bit 16
    std::uint8_t trailAllocated = 0;            // bit 17
    std::uint8_t trailOn = 0;                   // bit 18
    std::uint8_t trailFading = 0;               // bit 19
    std::uint8_t throwFinishByVerlet = 0;       // bit 20
    std::uint8_t castOptionA = 0;               // bit 21
    std::uint8_t castOptionB = 0;               // bit 22

    static constexpr std::size_t Count = 17;
    static constexpr std::array<std::uint8_t, Count> FlagBit = {0,  1,  2,  3,  8,  11, 12, 13, 14,
                                                                15, 16, 17, 18, 19, 20, 21, 22};
    // The bits the flag word uses; the others are dropped.
    static constexpr std::uint32_t WordMask = 0x7FF90Fu;

    std::uint8_t* Bytes() { return &velocityReset; }
    const std::uint8_t* Bytes() const { return &velocityReset; }
    // The flag word: bit FlagBit[i] set when byte i is non-zero.
    std::uint32_t Word() const;
    // Byte i := bit FlagBit[i] of the word.
    void SetWord(std::uint32_t word);
    void Clear() { *this = StateFlags{}; }
};
static_assert(sizeof(StateFlags) == StateFlags::Count);

struct Segment {
    std::uint8_t held = 0;            // not integrated; the motions move it themselves
    std::uint8_t blended = 0;         // takes the blended pose in the animated mode
    std::uint8_t fixed = 0;           // the length solver never moves it
    std::uint8_t parked = 0;          // trailing parked segments are outside the chain
    std::uint8_t followTarget = 0;    // each integration puts the object on the target
    std::uint8_t copyOrientation = 0; // the object takes the reference object's orientation
    std::uint8_t feedStop = 0;        // feed-out never releases past this segment
    std::uint8_t followAnchor = 0;    // each integration puts the object on the anchor
    std::uint8_t keepOrientation = 0; // takes the rotation of the segment after it
    std::uint32_t childIndex = 0;     // index into the source object's children
    ObjectRef object;
    ObjectRef hitObject;
    Math::Vec3 previous;
    Math::Vec3 force;
    Math::Vec3 hitPoint;
    Math::Vec3 hitNormal;
    float weight = 0.0f;         // snapshot-blend weight, and the joint's extra bend in the pose motion
    float lengthOverride = 0.0f; // non-zero: the next constraint pass's length to the previous segment

    static constexpr std::size_t FlagCount = 9;
    std::uint8_t* FlagBytes() { return &held; }
    const std::uint8_t* FlagBytes() const { return &held; }
    void ClearFlags();
};

// What the renderers receive for a chain's trail: a ribbon of 7 quads per pair of neighbouring rings.
struct TrailDrawRecord {
    std::vector<float> positions;          // 3 per vertex
    std::vector<float> textureCoordinates; // 2 per vertex
    std::vector<std::uint16_t> indices;    // 6 per quad
    std::vector<std::uint32_t> colours;    // one per vertex, four equal bytes
    Resource::GraphicObject* graphic = nullptr;
    std::uint8_t fade = 0;
};

// The state the time-rewind recorder keeps per registered owner and writes back while it replays.
struct PlaybackSnapshot {
    std::uint32_t mode = ModeRest;
    StateFlags state;
    float damping = 0.0f;
    float dragScale = 0.0f;
    float bendOffset = 0.0f;
    float restLength = 0.0f;
    float minimumLength = 0.0f;
    float progress = 0.0f;
    float progressRate = 0.0f;
    float progressAcceleration = 0.0f;
    float elapsed = 0.0f;
    float straightenAmount = 0.0f;
    float straightenStep = 0.0f;
    std::uint8_t straightenStops = 0;
    std::uint8_t anchorOffset = 0;
    Math::Vec3 lastAnchorPosition;
    Math::Vec3 throwStart;
    Math::Vec3 throwEnd;
    std::vector<std::array<std::uint8_t, Segment::FlagCount>> segmentFlags;
};

class Controller {
public:
    // A default controller with no owner (template copies before binding, tests).
    Controller() = default;
    // The owner and anchor are the object; the last anchor position and transform are its own; one
    // segment per child object, segment i naming child i.
    explicit Controller(vur::ziz::GameObject* object);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    static std::shared_ptr<Controller> Construct(vur::ziz::GameObject* object);

    // --- Data, section and binding ---

    // Resolves the segment objects from the owner's (or the modifier's context object's) children and
    // resets the per-segment state; mode, sub-mode and parameters stay.
    void Bind(Components::Modifier& modifier);
    // Owner and anchor live, at least one segment, every segment object present and live.
    bool AllObjectsLive() const;
    // Makes the ring storage when the trail is wanted and the chain can carry one.
    void EnsureTrail();
    // Takes one use of the graphic object when there is one and none is held yet.
    void TakeGraphicUse();
    // Gives back the use of the graphic object, when one is held.
    void ReleaseGraphicUse();

    // --- Stepping ---

    void Step(Components::Modifier& modifier, float dt, bool replaying);
    void StepFree(float dt);
    // Anchored form: the anchor's sideways motion across the chain, reversed; puts segment 0 on the
    // anchor.
    void UpdateDrag(float dt);
    // Segment form (throws): segment 8's sideways motion across the chain, reversed.
    void UpdateSegmentDrag(float dt);
    void AddGravity();
    void Integrate(float dt);
    // One Verlet step of a segment with drag weight w, which then drops by 0.22.
    void IntegrateSegment(Segment& segment, float dt, float& w);
    void SolveLengths();
    void SolveLengthsRepeatedly();
    // True on a hit (hit point, normal and object stored, hit mask bit set).
    bool CastSegment(std::size_t index);
    void Straighten();
    void OrientSegments();
    void PlaceSegments(bool rootOnAnchor);
    void UpdateAttachedSegments();
    void UpdateOwnerBounds();
    void CaptureSnapshot(std::vector<TransformValue>& out) const;
    void StepAnimated(float dt);
    void StepSnapshotBlend();
    void StepPose();
    void StepRetract(float dt);
    void ReattachSegments();
    // Clears the resolved parent links of attached segment objects once (modes 1, 3, 8, 9).
    void DetachSegments();
    // Segments below this count are in the chain (trailing parked segments are not).
    std::size_t ActiveSegmentCount() const;

    // --- Throws and mode set-ups ---

    void PlanThrow(std::uint32_t options, float dt);
    void FeedOut();
    void ReelIn();
    // Moves the head (lead segment) along the planned throw; w is the drag weight of a Verlet step.
    void MoveHead(Segment& head, float dt, float& w);
    // From the distance to cover, the last step length and the step length after one more step.
    void SetThrowRate(float distance, float stepLength, float nextStepLength, float dt,
                      std::uint32_t options);
    void AdvanceProgress(float dt);
    void SetUpAnimated(float dt);
    void SetUpHang(bool alreadyHanging);

    // --- Trail and render data ---

    // advance: after a step's motion; otherwise a reset to the current positions.
    void UpdateTrail(bool advance);
    bool BuildRenderData(TrailDrawRecord& record) const;

    // --- Rewind ---

    void CapturePlayback(PlaybackSnapshot& out) const;
    // Only when the snapshot holds as many segments as the chain; false otherwise.
    bool RestorePlayback(const PlaybackSnapshot& snapshot);

    Resource::GraphicObject* graphic = nullptr;
    std::uint32_t mode = ModeRest;
    std::uint32_t subMode = 1;
    StateFlags state;
    ObjectRef owner;
    ObjectRef anchor;
    ObjectRef target;
    std::vector<Segment> segments;
    Math::Vec3 gravity{0.0f, 0.0f, -25.0f};
    Math::Vec3 lastAnchorPosition;
    Math::Vec3 drag;
    TransformValue lastAnchorTransform;
    float headForceScale = 10.0f;
    float damping = 1.0f;
    float dragScale = 1.0f;
    float bendOffset = 0.0f;
    float restLength = 1.5f;
    float minimumLength = 1.0f;
    float progress = 1.0f;
    float progressRate = 0.05f;
    float progressAcceleration = 0.0f;
    float elapsed = 0.0f;
    std::uint32_t solverIterations = 10;
    std::uint8_t uniformBlend = 1;
    std::uint8_t lengthWindow = 0;
    std::int32_t splitIndex = -1;
    std::int32_t leadIndex = 4;
    float straightenAmount = 0.0f;
    float straightenStep = 0.0f;
    std::uint8_t straightenStops = 0;
    std::uint8_t anchorOffset = 0;
    std::uint8_t straightenSettled = 0;
    Math::Vec3 throwStart;
    Math::Vec3 throwEnd;
    Math::Vec3 throwPrevious;
    Math::Vec3 throwTangent;
    Math::Vec3 throwSecondTangent;
    Math::Vec3 throwControlPoint;
    std::vector<TransformValue> snapshotA;
    std::vector<TransformValue> snapshotB;
    std::uint32_t hitMask = 0;
    std::uint8_t trailWanted = 1;
    std::uint8_t graphicHeld = 0;
    std::uint32_t trailRings = 4;
    std::uint32_t textureOrientation = 4;
    float ringSpacing = 2.0f;
    float fadeRate = 0.0f;
    std::uint16_t fadeLevel = 0;
    std::vector<Math::Vec3> ringPoints; // trailRings x 8, newest ring first
    std::vector<bool> ringMarks;        // set for rings made by interpolation

private:
    void SolveLengthsTimes(std::uint32_t passes);
    // One constraint pass over positions_ with segment 0 on root.
    void SolvePass(const Math::Vec3& root);

    // Per-step scratch, kept so that steps do not allocate.
    std::vector<std::uint8_t> oriented_;
    std::vector<Math::Vec3> recorded_;
    std::vector<Math::Vec3> positions_;
};

// A default controller for the object (Controller::Construct).
std::shared_ptr<Controller> CreateController(vur::ziz::GameObject* object);

// Reads a kind-48 section into the controller; a refusal (false) leaves it unchanged. key receives the
// graphic object key (NoGraphicKey when there is none) and the cursor moves past the entries.
bool ReadSection(Controller& controller, const std::uint8_t*& cursor, const std::uint8_t* end,
                 std::uint32_t& key);

// Steps every kind-48 modifier of the object (the animated-object pass).
void UpdateObject(vur::ziz::GameObject& object, float dt, bool replaying);

// The controller that stepped last (the one whose trail is drawn); null when none or it is gone.
Controller* CurrentChain();
void SetCurrentChain(Controller* controller);

// The first kind-48 controller of the object, or null.
Controller* FindController(const vur::ziz::GameObject* object);

// out := a and b blended by f: rotation by slerp, translation linearly; translation flag set.
void BlendTransform(TransformValue& out, const TransformValue& a, const TransformValue& b, float f);

} // namespace Engine::World::SegmentChain
