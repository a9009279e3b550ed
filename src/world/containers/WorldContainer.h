// A world container: one world with the view it is seen through, the lists of its objects (all
// objects, listed objects, category lists, draw-side lists), its broad phase, its navigation data, its
// name and a few per-world records. The engine keeps one super world per loaded world, into which world
// packs are merged; scripts and passes handle further containers. Containers are made only by the world
// registry (world/containers/Containers.h), which hands out their world tokens.
//
// The members keep their order; the destructor releases them last first.
#pragma once

#include "collision/contacts/Contact.h"
#include "collision/queries/QuerySet.h"
#include "collision/queries/RayHit.h"
#include "core/math/Matrix4.h"
#include "render/InterpolationHistory.h"
#include "world/objects/TransformValue.h"
#include "world/spatial/Broadphase.h"
#include "world/streaming/StreamingZone.h"
#include "world/view/ViewBytes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Navigation {
struct NetworkSet;
struct GridSet;
} // namespace Engine::Navigation

namespace Engine::World {
struct ViewProjection;
struct ViewFrustum;
} // namespace Engine::World

namespace Engine::FX::Particles {
struct Runtime;
}

namespace vur::ziz {

struct GameObject;
struct RenderManagerNode;

// An entry of a world's object lists: the object (null: emptied in place; low two bits 01: a tagged free
// entry) and a 32-bit value (the object's flag word when it was listed, in the category lists).
struct ObjectEntry {
    GameObject* object = nullptr;
    std::uint32_t value = 0;

    bool IsValid() const { return object && (reinterpret_cast<std::uintptr_t>(object) & 3) != 1; }
    bool IsTagged() const { return (reinterpret_cast<std::uintptr_t>(object) & 3) == 1; }
};
using ObjectList = std::vector<ObjectEntry>;

// An entry of a world's particle-system list: the emitting object's token (0 when it was no longer live)
// and its particle runtime.
struct ParticleSystemEntry {
    std::uint32_t token = 0;
    std::weak_ptr<Engine::FX::Particles::Runtime> runtime;
};

// A camera record of the view block.
struct ViewFrame {
    struct Entry {
        std::uint64_t key = 0;
        std::uint64_t value = 0;
    };
    Engine::World::TransformValue transform;
    float position[3] = {};
    float rows[3][3] = {};
    std::vector<Entry> entries; // moved, not copied, by AssignView
    std::vector<std::uint32_t> marks;
    std::uint32_t values[4] = {};
};

// Members 1 to 5 of a container: everything the view of the world is.
struct ViewBlock {
    Engine::Math::Matrix4 viewMatrix = Engine::Math::Matrix4::Identity();
    GameObject* cameraObject = nullptr;
    Engine::World::ViewProjection* projection = nullptr;
    float fov = 0.0f;
    float fovOverride = 0.0f;
    std::uint8_t fovOverrideOn = 0;
    // Set while another camera (the Rift's) has written the view matrix and the field of view.
    std::uint8_t viewOverride = 0;
    ViewFrame frames[2];
    float vectors[7][4] = {};
    std::uint64_t values[4] = {};
};

// The sorted ids of the worlds whose sounds are heard from a world.
struct AudibleWorldRecord {
    std::vector<std::uint32_t> worldIds;
};

struct WorldContainer {
    WorldContainer() = default;
    WorldContainer(const WorldContainer&) = delete;
    WorldContainer& operator=(const WorldContainer&) = delete;

    // World object lists (world/containers/ObjectLists.cpp).
    void AddObject(GameObject* object, bool enter);
    void EnterObject(GameObject* object);
    void ListObject(GameObject* object);
    void UnlistObject(GameObject* object);
    void ListForDrawing(GameObject* object);
    void UnlistFromDrawing(GameObject* object);
    void RemoveObject(GameObject* object);
    void SortAiList();
    void MarkAllActive();
    // Merges a loaded world's objects, view parameters and navigation into the super world
    // (world/packs/WorldRegistration.cpp).
    static void MergeWorld(WorldContainer* superWorld, WorldContainer* world);
    // Adds the object's volume when it has none and the broad phase has room.
    void EnsureInBroadphase(GameObject* object);

    // Reset, teardown and view (world/containers/ContainerReset.cpp).
    void Reset(std::uint32_t capacity, bool full);
    void ReserveLists();
    void ReleaseStreamingZones();
    void ClearContacts();
    // Tears one world down (world/load/ContainerUnload.cpp): its objects are destroyed, its lists,
    // navigation, broad phase, zones and audible record freed, and it leaves the registry. Null does
    // nothing. Yields between objects and phases on the loader thread, pumps the loading screen elsewhere.
    static void Unload(WorldContainer* world);
    // Assigns a whole view block; the source's camera records give up their entry lists.
    static void AssignView(ViewBlock& target, ViewBlock& source);

    // Name as text (the stored 60 bytes up to the first NUL).
    void SetName(const char* text);
    // The view (world/view/WorldView.cpp): the camera object's world matrix into the view matrix; the field
    // of view (radians, false when unchanged); the field of view with the player's setting applied; the
    // view bytes of every object of the draw list.
    void CaptureCameraTransform();
    bool SetFov(float fov);
    float EffectiveFov() const;
    void UpdateObjectViewState(const Engine::World::ViewFrustum& frustum);

    ViewBlock view;
    // The camera at the start and the end of the last fixed step (render/Interpolation.h).
    Engine::Render::Interpolation::CameraHistory cameraHistory;
    std::vector<std::weak_ptr<void>> weakReferences[2];
    std::uint32_t aiListUnsorted = 0;
    std::uint32_t objectsChanged = 1;
    ObjectList objects;
    Engine::World::Broadphase broadphase;
    std::uint32_t broadphaseValue = 0;
    Engine::Navigation::NetworkSet* navigation = nullptr;
    char name[60] = {};
    Engine::Navigation::GridSet* navigationGrids = nullptr;
    // The seventeen object lists.
    ObjectList drawList;
    ObjectList listedObjects;
    ObjectList animatedList;     // flag 0x2
    ObjectList dynamicsList;     // flag 0x4
    ObjectList aiList;           // flag 0x20, sorted by the object's priority byte
    ObjectList triangleSetList;  // flag 0x100
    ObjectList shapeList;        // flag 0x200
    ObjectList shapeListB;       // flag 0x400
    ObjectList modelList;        // flag 0x2000000
    ObjectList attachedList;     // flag 0x400000
    ObjectList partAttachedList; // attached objects whose ancestors reach a part object
    ObjectList modifierListB;    // a modifier with 0x8000000
    ObjectList modifierListA;    // a modifier with 0x4000000, not in list B
    ObjectList lightList;        // drawn, flag 0x10
    ObjectList flag40List;       // drawn, flag 0x40000000
    ObjectList modifierDrawList; // drawn, modifier-draw byte
    ObjectList particleDrawList; // drawn, particle-draw byte bit 0x08
    // The particle systems bound to a source this step: emitting object token and runtime, refilled by
    // the effects pass every step and read by the renderers' particle passes.
    std::vector<ParticleSystemEntry> particleSystems;
    std::int32_t sizeThreshold = 0;
    std::vector<std::unique_ptr<Engine::World::Streaming::StreamingZone>> streamingZones;
    AudibleWorldRecord* audible = nullptr;
    std::uint32_t worldId = 0;
    std::int32_t audibleValue = -1;
    // Render-manager nodes by id: 1024 to 2047, 0 to 1023, 2048 and above.
    std::vector<std::shared_ptr<RenderManagerNode>> nodeLists[3];
    Engine::World::TransformValue transformRecords[2];
    std::vector<Engine::Collision::Contact> contacts;
    // Beside the contact vector: the kept value of each slot and the objects queued for a re-solve pass.
    Engine::Collision::KeptContactValues keptContacts;
    std::vector<GameObject*> resolveList;
    // The latest accepted hit of a ray cast, and the two query sets of the AI natives' region queries.
    Engine::Collision::LastHit lastHit;
    Engine::Collision::QuerySet querySets[2];
    void* contactExtra[2] = {};
    std::array<std::uint8_t, 4000> scratch{};
    std::array<std::uint8_t, 1000> smallScratch{};
    std::vector<std::uint32_t> extraList;
    // The parity bytes of the passes that handle every object once, parents first: the attached-object
    // pass, the dynamics pass and the AI pass (an object's toggle, world-flag and AI parity bytes are
    // compared with them).
    std::uint8_t attachedToggle = 0;
    std::uint8_t dynamicsParity = 0;
    std::uint8_t aiParity = 0;
    // As loaded from the world's resource: its key, the integer scripts read and set, its view byte, its
    // texture group key (-1: none) and its key list (owned by the world loader's list).
    std::uint32_t worldKey = 0;
    std::int32_t scriptValue = 0;
    std::uint8_t viewByte = 0;
    std::int32_t textureGroupKey = -1;
    std::vector<std::uint32_t>* keyList = nullptr;
    // The view bytes a reset object takes over; a restart clears them.
    Engine::World::ObjectViewBytes viewBytes;
    // The post-FX volume owners registered while this was the current world, with their flag words then.
    ObjectList postFxVolumes;
};

} // namespace vur::ziz
