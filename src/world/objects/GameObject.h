// The game object: the one record behind every object of every world (the player, props, lights,
// cameras, trigger volumes, bone objects and effect carriers alike). What an object is depends on the
// optional parts it carries, and its flag word says which; the object allocation
// (world/objects/ObjectRegistry.h: AllocateWithFlags) prepares them. Objects are made only by the object
// registry, which owns them through shared allocation blocks and hands out their tokens.
//
// The fields keep their order: later parts of the engine add members inside the blocks they own
// (animation, interpolation, dynamics, modifiers) without moving the others. Only the few that a step
// reads of every object are kept together at the front.
#pragma once

#include "animation/objects/ObjectAnimationState.h"
#include "render/InterpolationHistory.h"
#include "render/ObjectTransition.h"
#include "resources/Handles.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine::AI {
struct Instance;
struct MessageInbox;
} // namespace Engine::AI
namespace Engine::Animation {
struct AnimationSet;
struct TrackState;
struct ObjectBlendState;
} // namespace Engine::Animation
namespace Engine::Collision {
struct CollisionSet;
struct ShapeSet;
} // namespace Engine::Collision
namespace Engine::Navigation {
struct LinkSet;
}
namespace Engine::Render {
struct ObjectVisual;
}
namespace Engine::Resource {
struct GraphicObject;
}
namespace Engine::World::Dynamics {
struct State;
}
namespace Engine::World::Components {
struct Modifier;
}
namespace Engine::Resource {
struct ObjectGroup;
struct ObjectVolumes;
} // namespace Engine::Resource

namespace Engine::FX::Wind {
struct Receiver;
}

namespace vur::ziz {

struct WorldContainer;
struct GameObject;

// Flag word bits whose members the world code makes and releases.
namespace ObjectFlags {
inline constexpr std::uint32_t PartObject = 0x1;
inline constexpr std::uint32_t Animated = 0x2;
inline constexpr std::uint32_t Dynamics = 0x4;
inline constexpr std::uint32_t Light = 0x10;
inline constexpr std::uint32_t Scripted = 0x20;
inline constexpr std::uint32_t FeatureBlock = 0x40;
inline constexpr std::uint32_t TriangleSets = 0x100;
inline constexpr std::uint32_t ShapeInstance = 0x200;
inline constexpr std::uint32_t ShapeInstanceB = 0x400;
inline constexpr std::uint32_t BlendState = 0x800;
inline constexpr std::uint32_t Hierarchy = 0x1000;
inline constexpr std::uint32_t Behaviour = 0x2000;
inline constexpr std::uint32_t Visual = 0x4000;
inline constexpr std::uint32_t Inbox = 0x8000;
inline constexpr std::uint32_t InitialTransform = 0x10000;
inline constexpr std::uint32_t SpawnedCopy = 0x20000;
inline constexpr std::uint32_t Navigation = 0x40000;
inline constexpr std::uint32_t ExtraBounds = 0x80000;
inline constexpr std::uint32_t Children = 0x200000;
inline constexpr std::uint32_t Attached = 0x400000;
inline constexpr std::uint32_t PartsRecord = 0x800000;
inline constexpr std::uint32_t ChildObjects = 0x1000000;
inline constexpr std::uint32_t AnimationValues = 0x2000000;
inline constexpr std::uint32_t FollowsOffset = 0x4000000;
inline constexpr std::uint32_t LayeredTracks = 0x10000000;
inline constexpr std::uint32_t AttachmentBlock = 0x20000000;
inline constexpr std::uint32_t Drawn40 = 0x40000000;
} // namespace ObjectFlags

// State word bits kept in the word itself (the others live in the state booleans).
namespace StateBits {
inline constexpr std::uint32_t WordMask = 0x1B98FFF0;
inline constexpr std::uint32_t TracksOverlaps = 0x20;
inline constexpr std::uint32_t HasAttached = 0x40;
inline constexpr std::uint32_t TriangleVolume = 0x80;
inline constexpr std::uint32_t KeepsOverlaps = 0x100000;
inline constexpr std::uint32_t AlwaysInView = 0x10000000;
} // namespace StateBits

// The state bits kept as single bytes, in their order of storage.
struct StateBooleans {
    std::uint8_t active = 0;        // bit 18: takes part in the per-object update and the view pass
    std::uint8_t listed = 0;        // bit 0: in the listed-object and category lists
    std::uint8_t drawn = 0;         // bit 1: in the draw-side lists
    std::uint8_t culled = 0;        // bit 2
    std::uint8_t bit3 = 0;          // bit 3
    std::uint8_t inRoom = 0;        // bit 16: sorted into a room by the view visibility
    std::uint8_t hiddenPass0 = 0;   // bit 17
    std::uint8_t removed = 0;       // bit 22
    std::uint8_t hidden = 0;        // bit 21
    std::uint8_t excluded = 0;      // bit 26: not listed; its own motion modifiers are not stepped
    std::uint8_t startsRemoved = 0; // bit 30
    std::uint8_t startsHidden = 0;  // bit 29
    std::uint8_t ownTransform = 0;  // bit 31: keeps its own world transform
};

// Object-space extents, each corner three floats. A working box whose sixth value holds the bit
// pattern 0xFFFFFFFE or 0xFFFFFFFF is a sphere: centre in the first three values, radius in the fourth.
struct ObjectBounds {
    float working[6] = {};
    float loaded[6] = {};
    float view[6] = {}; // with flag 0x80000, used by the view code instead of the working box
};

struct FollowRecord {
    std::uint32_t token = 0;
    Engine::World::TransformValue transform;
};

// The loader's record of the objects of a group (world/decode/TypedRecords.h).
using PartsRecord = Engine::Resource::ObjectGroup;

// Animation and part state (flag 0x2); the animation code owns the meaning of most of it.
struct AnimationState {
    std::uint32_t loadedValues[3] = {};
    void* partListRecord = nullptr;
    std::vector<GameObject*> partObjects;
    std::vector<std::uint32_t> partValues;
    std::vector<Engine::Render::ObjectVisual*> animationVisuals; // freed with the object
    Engine::Animation::TrackState* trackState = nullptr;
    struct Engine::Animation::ObjectBlendState* blendState = nullptr;
    float layerWeight = 0.0f;
    std::uint8_t animationFlags = 0;
    // Blend and layer defaults.
    std::uint32_t blendWeight = 1;
    std::uint32_t blendIndex = 0xFFFF;
    std::uint16_t layerIndex = 0xFFFF;
    std::uint8_t layerByte = 0xFF;
    std::uint16_t secondLayerIndex = 0xFFFF;
    std::uint8_t layerEnabled = 1;
    // Part lists: the part list and the saved one with its borrower. The part layout (the slot byte of each
    // part index, map A, and the state or variant each part index shows, map B) is the current part
    // binding of the playback fields.
    struct PartList {
        std::vector<GameObject*> parts;
        std::uint32_t value = 0;
        GameObject* owner = nullptr;
    };
    PartList partList;
    PartList savedPartList;
    GameObject* savedPartListBorrower = nullptr;
    // The root motion of the playing animation: its transform, its flags (0x2: in use), its record and
    // its index (not negative while used).
    Engine::World::TransformValue rootTransform;
    std::uint8_t rootFlags = 0;
    const void* rootRecord = nullptr;
    std::int32_t rootIndex = 0;
    // While 0 the object's AI takes no event, no message and no reset.
    std::uint8_t aiEnabled = 0;
    // Set and cleared by the modes of the object's segment chain.
    std::uint8_t hold = 0;
    // Motion that the dynamics hand to the playing animation: three accumulators of displacement, taken
    // while motionFlags has 0x2, an animation plays and the layer byte is not negative.
    float displacements[3][3] = {};
    std::uint8_t motionFlags = 0;
    const void* currentAnimation = nullptr;
    // Slots, layers, sequences and cross-fades (animation/objects/ObjectAnimationState.h).
    Engine::Animation::ObjectAnimationState playback;
    // The world a script gave the object and how the renderer moves to it.
    Engine::Render::ObjectTransition transition;
};

// Up to four handle references of the animation state (DeleteObjectSlotRefs).
struct SlotRefs {
    Engine::Resource::References::Handle* handles[4] = {};
};

// A shared handle reference and two weak references (DestroyHandleRecord).
struct HandleRecord {
    Engine::Resource::References::HandlePtr handle;
    std::weak_ptr<void> weak[2];
};

// The fixed AI properties block of the object's data.
struct AiProperties {
    std::int32_t int1 = 0;
    std::uint32_t value2 = 0;
    std::int32_t int3 = 0;
    std::int32_t int4 = 0;
    std::int32_t int5 = 0;
    float float6 = 0.0f;
    float float7 = 0.0f;
    float vector8[3] = {};
    float vector9[3] = {};
    std::uint32_t object10 = 0;
    std::uint32_t object11 = 0;
    std::uint8_t thirdGameByte = 0;
};

struct ResourceSlots {
    GameObject* objects[4] = {}; // loaded in the third game only
    PartsRecord* partsRecord = nullptr;
    Engine::Resource::GraphicObject* graphicTree = nullptr; // holds the light node
    Engine::AI::MessageInbox* inbox = nullptr;
    // The object's navigation links (flag 0x40000), owned through the navigation's link set list.
    Engine::Navigation::LinkSet* navigation = nullptr;
};

// The block of flag 0x20000000.
struct AttachmentBlock {
    std::int32_t index = -1;
    std::uint8_t bytes[8] = {};
    float values[2] = {-1.0f, -1.0f};
    std::uint32_t value = 0;
};

// Values of the behaviour section. single[1] is the sleep byte; settings are s0 to s15.
struct BehaviourHeader {
    std::uint8_t single[4] = {};
    std::uint16_t packed = 0; // a 13-bit value with three single bits
    std::uint32_t packedCopy = 0;
    std::uint8_t priority = 0x7F; // orders the world's list of scripted objects
    std::uint8_t settings[16] = {};
};

// Bytes the view, the lists and the world merging read and write.
struct ObjectStateBytes {
    std::uint8_t projectedSize = 0;
    std::uint8_t projectedSizeData = 0;
    std::uint8_t culled = 0;       // copy of state bit 2
    std::uint8_t forcedHidden = 0; // copy of state bit 17 (the pass-1 hidden byte)
    std::uint8_t dataByte = 0;
    std::uint8_t dataBits[3] = {};
    std::uint8_t superWorld = 0;
    std::uint8_t drawState = 0;
    std::uint8_t drawBones = 0; // also draw the bone objects of a single bone
    // The two packed draw-state words; bit 0x4 says the mesh is deformed before it is drawn.
    std::uint16_t drawWords[2] = {};
    std::uint8_t partsFollow = 0;
    std::uint8_t worldFlag = 0;
    std::uint16_t worldCount = 0; // how many worlds hold the object
    std::uint8_t modifierDraw = 0;
    std::uint8_t particleDraw = 0;    // bit 0x08: in the particle-draw list
    std::uint8_t particleSuspend = 0; // set: the object's particle system is not drawn unless forced
    std::uint8_t toggle = 0;
    std::uint8_t cameraZone = 0;
    std::uint8_t aiParity = 0; // compared with the world's AI pass parity
};

// Bytes the collision step reads beside the state booleans: disabled keeps the object out of the contact
// build; with the active byte, push lets it push dynamic bodies whatever their weight; query lets the
// contact state report that it was put back.
struct CollisionBytes {
    std::uint8_t disabled = 0;
    std::uint8_t push = 0;
    std::uint8_t query = 0;
};

// The query flags that the collision and navigation filters read (filter kinds 5 and 15), kept in three
// bytes: bits 0, 1 and 3-7 (bit 3 is the option the casts, sweeps and the collision step test), bit 2,
// and in the third game bit 4.
struct QueryFlagBytes {
    std::uint8_t flags = 0; // bit 2 kept clear, and bit 4 in the third game
    std::uint8_t bit2 = 0;
    std::uint8_t bit4 = 0; // third game
};

// The owner of parts that are placed one after another (GameObject::ComputeChildTransform): the inverse
// of its world transform and its token, each worked out on first use and kept until Forget, which a caller
// must call after anything that may have moved the owner or taken it out of the registry.
class PartOwner {
public:
    explicit PartOwner(GameObject& owner) : owner_(owner) {}
    GameObject& Object() const { return owner_; }
    const Engine::World::TransformValue& InverseWorld();
    std::uint32_t Token();
    // Drops what the record worked out (inverse, token, pair rows, part places): called whenever the owner
    // may have moved or its part list changed.
    void Forget() {
        hasInverse_ = hasToken_ = pairRows_.loaded = false;
        lookups_ = 0;
        placeCount_ = 0;
    }
    // The place of part among the first count entries of the owner's part list (its first place when it is
    // there twice), count when it is not there. After the first lookup the places are sorted once (until
    // Forget) and looked up by halving, so that settling a chain of parts attached one to the next does not
    // scan the list for every part.
    std::size_t PartIndex(const GameObject* part, std::size_t count);

    // The owner's rows that settling its parts two at a time reads (world/hierarchy/ChildTransformPairs.cpp),
    // read once and dropped with the inverse.
    struct PairRows {
        alignas(32) float rows[8][8];
        Engine::Math::Transform::Flags inverseFlags;
        Engine::Math::Transform::Flags ownerFlags;
        bool loaded = false;
        bool usable = false;
    };
    PairRows& PairCache() { return pairRows_; }

private:
    struct PartPlace {
        const GameObject* part;
        std::uint32_t index;
    };
    // Lists longer than this are scanned.
    static constexpr std::size_t MostSortedPlaces = 128;

    GameObject& owner_;
    PairRows pairRows_;
    PartPlace places_[MostSortedPlaces];
    std::size_t placeCount_ = 0; // sorted places, for the first placeCount_ entries of the list
    std::size_t lookups_ = 0;
    Engine::World::TransformValue inverse_;
    std::uint32_t token_ = 0;
    bool hasInverse_ = false;
    bool hasToken_ = false;
};

struct GameObject {
    GameObject() = default;
    // Releases what the object owns, in a fixed order.
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // State word and setting bytes.
    std::uint32_t PackedStateFlags() const;
    // Loads the word and every boolean from a value; nothing else happens.
    void LoadStateFlags(std::uint32_t value);
    // The script-facing setter: the low 16 bits stay; list and broad-phase effects follow.
    void SetStateFlags(std::uint32_t value);
    void ApplyStateChange(const StateBooleans& old, bool enterBroadphase, bool laterGames);

    // Member set-up of the allocation.
    void ResetBehaviour();
    void PrepareContacts();
    void SetChildTransformCount(std::uint32_t count, bool asObjects);
    void SetDynamicsFlags(std::uint32_t flags);

    // Changes the flag word, making and releasing the members of gained and lost bits; oldFlags
    // 0xFFFFFFFF means the current word (world/objects/FlagChanges.cpp).
    void ApplyFlagChange(std::uint32_t newFlags, std::uint32_t oldFlags);

    // Attachment (flag 0x400000): the world transform of an attached object is its local transform
    // times its parent's world transform (world/hierarchy/AttachmentTransforms.cpp,
    // world/hierarchy/Attachment.cpp).
    //
    // Composes the world transform down the whole chain of parents; false, with nothing written, for
    // a dead link, a link without the hierarchy byte or a cycle.
    bool UpdateAttachmentChain();
    // World from local and the parent's world transform (down the chain when the parent is a part).
    void UpdateAttachedTransform();
    // Places the object again relative to the object its initial transform is relative to.
    void FollowParent();
    // Classifies a changed local transform and applies it.
    void ApplyLocalTransform();
    // The local transform that puts the object where its world transform says.
    void UpdateLocalFromWorld();
    // Copies the world transform of the object's transform source into its remembered copy
    // (world/hierarchy/TransformSource.cpp).
    void RememberTransformSource();
    // Local transforms multiplied up the parents, ending in the first unattached one's world transform.
    Engine::World::TransformValue GlobalMatrix() const;
    // The world transform composed from the first ancestor that is not a part object.
    void ComposeChainTransform(Engine::Math::Transform::Value& out,
                               Engine::Math::Transform::Flags& outFlags) const;
    // Starts an attachment: identity local transform, no parents, listed as attached (value -1 also sets
    // flags 0x401000). An attached object is left as it is.
    void PrepareAttachment(std::uint32_t value);
    // Ends an attachment: leaves the attachment lists, bakes the initial transform (mode > 0, or < 0 with
    // flag 0x10000), clears both parents, and with a negative mode flag 0x400000.
    void SetAttachmentState(std::int32_t mode);
    void Detach();
    // Turns the object a quarter or half turn about its local pivot so that its rotation row with the
    // largest absolute z (its third row on a tie) points up (ObjectUpright.h); nothing when the third row
    // already does.
    void TurnUpright(const Engine::Math::Vec3& pivot);
    // Carries the pose kept relative to the parent into world terms before the parent link is cut.
    void RestoreAttachedPose();
    // The refresh after loading or activation: parents first, then the visual trees and modifiers.
    void RebindAfterLoad();
    // Moves the object onto another: mode 1 also takes its rotation (in the first game its whole world
    // transform), other modes only its position.
    void MoveToObject(GameObject* other, int mode);

    // Part objects and child transforms (world/hierarchy/PartObjects.cpp,
    // world/hierarchy/ChildTransforms.cpp).
    //
    // The first part with the slot (0xFF in the later games: the first shown part with a visual).
    GameObject* FindChildBySlot(std::uint8_t slot) const;
    // Attaches every part of the part list to this object.
    void AttachChildren();
    // 253 hides the part at index, 254 shows it, 0 to 252 switch it to that variant, 255 does nothing.
    void SetChildState(std::uint32_t index, std::uint32_t state);
    // The parts in use: the part list, capped by the child transform count while tracks play.
    std::uint32_t ActiveBoneCount() const;
    // Takes the saved part list back from its borrower.
    void RestoreSavedChildren();
    // Gives the part list's parts their record back (world/objects/PartsRecordRelease.cpp).
    void ReleasePartsRecord();
    // The part's transform relative to its owner; unless the part keeps its own world transform, its
    // world transform and follow record follow the owner. False when the owner does not hold its parent.
    bool ComputeChildTransform(GameObject* owner, Engine::World::TransformValue& out);
    // The same for one part of many of an owner: what depends on the owner alone is worked out once.
    bool ComputeChildTransform(PartOwner& owner, Engine::World::TransformValue& out);
    // Places a part on its owner's child transform at index.
    void FollowOwner(GameObject* owner, std::uint32_t index);
    // The same for one part of many of an owner: a sweep over the owner's parts keeps one record, so that
    // parts attached to other parts find their parent's place without a scan each.
    void FollowOwner(PartOwner& owner, std::uint32_t index);
    // The world transform of a part from its followed owner's child transform.
    Engine::World::TransformValue BoneWorldTransform() const;
    // The same through a record of the followed object kept by the caller (made, or made again when the
    // part follows another object): asked for many parts of one owner, the part's place is found without a
    // scan each. The caller empties it whenever a part list may have changed or an object may have died.
    Engine::World::TransformValue BoneWorldTransform(std::optional<PartOwner>& followed) const;
    // The world transform that keeps this object's placement relative to other when other moves from
    // its recorded transform to t.
    Engine::World::TransformValue ComposeTransformWith(const GameObject* other,
                                                       const Engine::World::TransformValue& t) const;
    void CopyTransformFrom(const GameObject* other);

    // The effects pass's view of the object (world/frame/ObjectEffectsPass.cpp): 0 none, 1 animated without a
    // visual record, 2 mesh or level set, 3 text, particles, items or type 13; and the object a particle
    // visual's active emitter set names.
    std::uint32_t VisualKind() const;
    // The query flags assembled from their three bytes (bit 4 only in the third game), and stored back.
    std::uint32_t QueryFlags() const;
    void SetQueryFlags(std::uint32_t value);
    GameObject* LinkedEmitterObject() const;

    // Two-joint chains (world/hierarchy/TwoJointChains.cpp).
    //
    // Poses this end object, its middle joint and its root joint so that the end keeps its world
    // placement; false, with nothing changed, for an incomplete chain.
    bool SolveTwoJointChain();
    // m relative to the object (its local transform when attached, else its world transform); m itself
    // for null.
    static void RelativeTransform(const GameObject* object, const Engine::World::TransformValue& m,
                                  Engine::World::TransformValue& out);

    // What a step reads and writes of every object, bone objects above all, comes first and together, so
    // that a step over many objects touches few cache lines of each (the registry's live flag sits right
    // before the object); the rest keeps its order. The object's heap block starts on a cache line, so the
    // registry's fields and the members up to the world transform, all that playing a key onto a bone
    // reads, fill its first two lines, and with the parents and the follow record, what settling a bone
    // reads and writes, its first four.
    std::uint32_t flagWord = 0;
    std::uint32_t stateWord = 0;
    StateBooleans state;
    // 6: the once flag of events 4 and 5, the events switch, and the byte that keeps the object out of
    // the view pass.
    std::uint8_t activatedOnce = 0;
    std::uint8_t eventsEnabled = 0;
    std::uint8_t viewPassOff = 0;
    // 7-9: header flags (0x04 added to a world, 0x10 handle record, 0x20 second handle form, 0x40 on a
    // room boundary, 0x80 seen through a portal), header value, broad-phase slot (0xFFFF: none).
    std::uint8_t headerFlags = 0;
    std::uint8_t headerValue = 16;
    std::uint16_t headerId = 0xFFFF;
    std::uint8_t hierarchyFlag = 0;
    std::uint8_t clipBits[2] = {};
    // Set on bone objects that root sampling leaves alone.
    std::uint8_t animationSkip = 0;
    Engine::World::TransformValue worldTransform;
    // 1, 41: the resource key and its copy.
    std::uint32_t resourceKey = 0;
    // The object's time scale, applied to its animation stepping while timeScaleOn is set.
    std::uint8_t timeScaleOn = 0;
    // Whether a modifier scale was applied in this step (next to displayScale's other uses below).
    std::uint8_t displayScaleSet = 0;
    float scaleFactor = 1.0f;
    // 16: the object the initial transform is relative to, and the parent of the attachment transform.
    GameObject* parent = nullptr;
    GameObject* attachParent = nullptr;
    FollowRecord follow;
    Engine::World::TransformValue localTransform = Engine::World::TransformValue::Zero();
    Engine::Render::ObjectVisual* visual = nullptr;
    std::uint8_t effectFinished = 0; // the object's particle system has nothing left to show
    std::uint8_t effectsHold = 0;    // while set, the object's shape-effect clocks are not restarted
    Engine::World::Dynamics::State* dynamics = nullptr;
    std::vector<Engine::World::Components::Modifier*> modifiers;
    // Values of the behaviour section (of the behaviour block below).
    BehaviourHeader behaviour;
    std::uint32_t childTransformCount = 0;
    std::vector<Engine::World::TransformValue> childTransforms;
    std::string name;
    Engine::World::TransformValue initialTransform;
    ObjectBounds bounds;
    Engine::Render::Interpolation::ObjectHistory interpolation;
    // 21: the children named by key, one value per child (-1: the child's world transform, else one of
    // its child transforms), the transforms they resolve to, their owner and the index-list copy.
    std::vector<GameObject*> childObjects;
    std::vector<std::uint32_t> childBoneIndices;
    std::vector<const Engine::World::TransformValue*> resolvedChildren;
    GameObject* childrenOwner = nullptr;
    std::vector<std::uint32_t> childIndexCopy;
    AnimationState animation;
    SlotRefs* slotRefs = nullptr;
    std::uint8_t collisionResourceFlag = 0;
    // 25-32: the behaviour block; behaviourPrepared says that it has been set up.
    std::uint8_t behaviourPrepared = 0;
    Engine::AI::Instance* aiInstance = nullptr;
    AiProperties aiProperties;
    ResourceSlots resourceSlots;
    // The kind-6 modifier whose payload is the shadow controller the object uses (both renderers read
    // it), and the kind-36-member byte.
    // (Whether a modifier scale was applied is `displayScaleSet`.)
    Engine::World::Components::Modifier* shadowModifier = nullptr;
    std::uint8_t kind36Member = 0;
    // Non-zero keeps the object out of the second game's player shadow.
    std::uint8_t playerShadowExcluded = 0;
    // The animation values record (flag 0x2000000): the track state that plays the object's value channels,
    // apart from the single animation's track state.
    Engine::Animation::TrackState* animationValues = nullptr;
    Engine::World::TransformValue attachmentOffset;
    AttachmentBlock attachment;
    std::uint32_t afterBehaviourValue = 0;
    std::uint8_t afterBehaviourByte = 0;
    float viewDistance = 0.0f;
    float displayScale[3] = {};
    HandleRecord* handleRecord = nullptr;
    // The collision resources: the shape set (flags 0x200 or 0x400) and the collision set (flag 0x100).
    Engine::Collision::ShapeSet* shapeSet = nullptr;
    Engine::Collision::CollisionSet* collisionSet = nullptr;
    std::vector<GameObject*> contacts;
    CollisionBytes collisionBytes;
    QueryFlagBytes queryFlags;
    // The 60-byte block of flag 0x40: copied by spawns, zeroed when the flag comes or goes.
    std::uint8_t featureBlock[60] = {};
    ObjectStateBytes bytes;
    // The two category words of the block of flag 0x40; the object queries filter by them.
    std::uint32_t categoryWords[2] = {};
    WorldContainer* homeWorld = nullptr;
    std::uint32_t resourceKeyCopy = 0;
    // As loaded from the object's resource: the view class (current and as loaded), the view value, the
    // kind bits without bit 2, which is kept apart, the segment-chain flag (third game), whether the
    // four linked objects were read, and the typed records the object names (owned by their loaders).
    std::uint8_t viewClass = 0;
    std::uint8_t baseViewClass = 0;
    std::uint8_t viewValue = 0;
    std::uint8_t kindBits = 0;
    std::uint8_t kindBit2 = 0;
    std::uint8_t segmentChain = 0;
    std::uint8_t extraLinks = 0;
    // The form of the handle record: 0 holds the handle of a linked object, 1 is the form without one.
    std::uint8_t handleRecordType = 0;
    Engine::Resource::ObjectVolumes* volumeRecord = nullptr;
    // The object's wind receiver, when its header asks for one.
    std::shared_ptr<Engine::FX::Wind::Receiver> windReceiver;
    // The trail byte: set while the object carries a kind-46 modifier with a payload (a part trail); its
    // trails are stepped only while it is set.
    std::uint8_t partTrails = 0;
};

// A working box whose sixth value has the sphere marker.
bool BoundsAreSphere(const ObjectBounds& bounds);

} // namespace vur::ziz

namespace Engine::World {

// Frees a visual record: its emitter set, its owned graphic trees, its scratch, its texture slot, its
// shared references; null does nothing.
void DeleteObjectVisual(Render::ObjectVisual* visual);
// Releases the four handles of a slot-reference record and frees it; null does nothing.
void DeleteObjectSlotRefs(vur::ziz::SlotRefs* refs);
// Releases the two weak references, then the handle, then frees the record; null does nothing.
void DestroyHandleRecord(vur::ziz::HandleRecord* record);
} // namespace Engine::World
