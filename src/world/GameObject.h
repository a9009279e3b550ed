// The game object: the one record behind every object of every world (the player, props, lights,
// cameras, trigger volumes, bone objects and effect carriers alike). What an object is depends on the
// optional parts it carries, and its flag word says which; the object allocation (world/ObjectRegistry.h:
// AllocateWithFlags) prepares them. Objects are made only by the object registry, which owns them through
// shared allocation blocks and hands out their tokens.
//
// The fields keep their order: later parts of the engine add members inside the blocks they own
// (animation, interpolation, dynamics, modifiers) without moving the others.
#pragma once

#include "render/InterpolationHistory.h"
#include "resources/Handles.h"
#include "world/TransformValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine::AI {
struct Instance;
struct MessageInbox;
} // namespace Engine::AI
namespace Engine::Animation {
struct AnimationSet;
struct TrackState;
struct BlendState;
struct ValuesRecord;
} // namespace Engine::Animation
namespace Engine::Collision {
struct ShapeInstance;
}
namespace Engine::Navigation {
struct LinkSet;
}
namespace Engine::Render {
struct ObjectVisual;
}
namespace Engine::Render::DX9 {
struct ShadowController;
}
namespace Engine::Resource {
struct GraphicObject;
}
namespace Engine::World {
struct TriangleSetList;
}
namespace Engine::World::Dynamics {
struct State;
}
namespace Engine::World::Components {
struct Modifier;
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

// The loader's record of the part objects of a group, shared by the objects that name it.
struct PartsRecord {
    std::int32_t useCount = 0;
    std::vector<GameObject*> parts;
};

// Animation and part state (flag 0x2); the animation code owns the meaning of most of it.
struct AnimationState {
    std::uint32_t loadedValues[3] = {};
    void* partListRecord = nullptr;
    std::vector<GameObject*> partObjects;
    std::vector<std::uint32_t> partValues;
    std::vector<Engine::Render::ObjectVisual*> animationVisuals; // freed with the object
    void* animationResource = nullptr;
    Engine::Animation::AnimationSet* animationSet = nullptr;
    Engine::Animation::TrackState* trackState = nullptr;
    Engine::Animation::BlendState* blendState = nullptr;
    float layerWeight = 0.0f;
    std::uint8_t animationFlags = 0;
    // Blend and layer defaults.
    std::uint32_t blendWeight = 1;
    std::uint32_t blendIndex = 0xFFFF;
    std::uint16_t layerIndex = 0xFFFF;
    std::uint8_t layerByte = 0xFF;
    std::uint16_t secondLayerIndex = 0xFFFF;
    std::uint8_t layerEnabled = 1;
    // Part lists: the part list, the saved one with its borrower, and the part layout.
    struct PartList {
        std::vector<GameObject*> parts;
        std::uint32_t value = 0;
        GameObject* owner = nullptr;
    };
    PartList partList;
    PartList savedPartList;
    GameObject* savedPartListBorrower = nullptr;
    std::uint8_t partSlots[64] = {};
    std::uint8_t partVariants[64] = {};
    // While 0 the object's AI takes no event, no message and no reset.
    std::uint8_t aiEnabled = 0;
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
    std::uint8_t partsFollow = 0;
    std::uint8_t worldFlag = 0;
    std::uint16_t worldCount = 0; // how many worlds hold the object
    std::uint8_t modifierDraw = 0;
    std::uint8_t particleDraw = 0; // bit 0x08: in the particle-draw list
    std::uint8_t toggle = 0;
    std::uint8_t cameraZone = 0;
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
    // 0xFFFFFFFF means the current word.
    void ApplyFlagChange(std::uint32_t newFlags, std::uint32_t oldFlags);
    // Puts an attached object back into its pose relative to its parent before it is detached.
    void RestoreAttachedPose();

    // 1, 41: the resource key and its copy.
    std::uint32_t resourceKey = 0;
    std::string name;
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
    Engine::World::TransformValue worldTransform;
    Engine::World::TransformValue initialTransform;
    ObjectBounds bounds;
    std::uint8_t hierarchyFlag = 0;
    std::uint8_t clipBits[2] = {};
    Engine::Render::ObjectVisual* visual = nullptr;
    Engine::World::Dynamics::State* dynamics = nullptr;
    // 16: the object the initial transform is relative to, and the parent of the attachment transform.
    GameObject* parent = nullptr;
    GameObject* attachParent = nullptr;
    Engine::World::TransformValue localTransform = Engine::World::TransformValue::Zero();
    std::uint32_t childTransformCount = 0;
    std::vector<Engine::World::TransformValue> childTransforms;
    FollowRecord follow;
    Engine::Render::InterpolationHistory interpolation;
    // 21: the children named by key, one value per child, the resolved children, their owner and the
    // index-list copy.
    std::vector<GameObject*> childObjects;
    std::vector<std::uint32_t> childBoneIndices;
    std::vector<GameObject*> resolvedChildren;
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
    std::vector<Engine::World::Components::Modifier*> modifiers;
    Engine::Animation::ValuesRecord* animationValues = nullptr;
    Engine::World::TransformValue attachmentOffset;
    AttachmentBlock attachment;
    BehaviourHeader behaviour;
    std::uint32_t afterBehaviourValue = 0;
    std::uint8_t afterBehaviourByte = 0;
    float viewDistance = 0.0f;
    float displayScale[3] = {};
    std::uint8_t displayScaleSet = 0;
    float scaleFactor = 1.0f;
    HandleRecord* handleRecord = nullptr;
    Engine::Render::DX9::ShadowController* shadowController = nullptr;
    Engine::Collision::ShapeInstance* shapeInstance = nullptr;
    Engine::World::TriangleSetList* triangleSets = nullptr;
    std::vector<GameObject*> contacts;
    ObjectStateBytes bytes;
    WorldContainer* homeWorld = nullptr;
    std::uint32_t resourceKeyCopy = 0;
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
