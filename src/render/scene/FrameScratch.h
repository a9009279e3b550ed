// The per-frame scratch of the Vulkan scene build: one process-wide record shared by the frame build,
// the object visual submission, the triangle conversion and the shadow collection. It is replaced by a
// fresh record before the visual walk and again at the end of every build, so nothing of one frame
// reaches the next; only the dense remap stamp lives on (it is what makes the dense table cheap).
// Main thread only, not locked.
#pragma once

#include "core/math/Matrix4.h"
#include "render/FogRecord.h"
#include "render/SceneFrame.h"
#include "render/scene/LightmapPass.h"
#include "render/scene/ShadowMapBuild.h"
#include "render/scene/ShadowPlayerLights.h"
#include "render/scene/WorldLights.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Particles {
struct Runtime;
}

namespace Engine::Render {

// FNV-1a 64 over the eight bytes of a pointer, least significant first.
struct PointerHash {
    std::size_t operator()(const void* pointer) const;
};

namespace Scene::MeshScratch {
struct Instance;
}

// A deferred draw of the depth-sorted blended part of the frame: an object drawn later in sorted order,
// or a sortable particle system.
struct SortEntry {
    static constexpr std::uint8_t ObjectInstance = 0;
    static constexpr std::uint8_t ParticleEntry = 1;

    std::int32_t sortLayer = 0;
    std::uint16_t sortDepthKey = 0;
    std::uint32_t sequence = 0;
    // The object (null when it was not live when captured), its draw transform and its visual's effective
    // flag word, and the model instance it was drawn as.
    std::shared_ptr<vur::ziz::GameObject> object;
    World::TransformValue transform;
    std::uint32_t visualFlags = 0;
    std::shared_ptr<const Scene::MeshScratch::Instance> instance;
    // A particle system: the recorded emitter (object token, its system and its transform).
    std::uint32_t particleToken = 0;
    std::weak_ptr<FX::Particles::Runtime> particleSystem;
    World::TransformValue particleTransform;
    std::uint32_t particleLayerWord = 4;
    // What every material record of its sprites takes: the visual's bit 24 (depth test), and its fog byte
    // (the visual's fog bit with "fog_enabled"), which keeps a record's native blend only while set.
    std::uint8_t particleMaterialBytes[2] = {1, 1};
    std::uint8_t kind = ObjectInstance;
};

// One water object of the frame with its surfaces in the frame's waterSurfaces.
struct WaterDraw {
    vur::ziz::GameObject* object = nullptr;
    World::TransformValue transform;
    vur::ziz::GameObject* owner = nullptr;
    std::uint32_t firstSurface = 0;
    std::uint32_t surfaceCount = 0;
};

// The sort key of the entry being drawn.
struct CurrentSortKey {
    std::int32_t layer = 0;
    std::uint16_t depthKey = 0;
    std::uint32_t sequence = 0;
};

namespace Scene {

// Positions of pointers: open addressing over a table that keeps its storage, so a frame that has grown
// it allocates nothing (FNV-1a 64 over the pointer's bytes, linear probing, at most half full).
class PointerPositions {
public:
    // The stored position, or the one given when the pointer is new (then stored); added says which.
    std::uint32_t FindOrAdd(const void* key, std::uint32_t position, bool& added);
    void Clear();
    std::size_t Size() const { return size_; }

private:
    struct Slot {
        const void* key = nullptr;
        std::uint32_t position = 0;
    };
    void Grow();
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

// A vertex staged for the per-pixel draw.
struct StagedTangent {
    TangentVertex vertex;
    SkinInfluences skin;
    std::uint32_t source = 0; // the mesh vertex
    std::uint8_t hasSkin = 0;
};

struct RemapEntry {
    std::uint32_t stamp = 0; // the dense table's; the key in the hashed table
    std::uint32_t output = 0xFFFFFFFFu;
};

struct FrameScratch {
    PointerPositions geometryIndex;
    Math::Matrix4 projection = Math::Matrix4::Identity();
    float eye[3] = {};
    std::vector<StagedTangent> tangentStaging;
    std::vector<float> deformedPositions;
    std::vector<float> deformedNormals;
    std::vector<DrawItem> unsortedItems;
    std::vector<SortEntry> sortEntries;
    CurrentSortKey currentSortKey;
    std::uint8_t drawingSorted = 0; // the sorted draws are being drawn: items take the current key
    std::vector<Shadows::PlayerCasterEntry> shadowCandidates;
    // The player shadow's kept lists and the light entries it is given.
    Shadows::PlayerShadowScratch playerShadow;
    std::vector<LightEntry> shadowLightEntries;
    std::vector<WaterDraw> waterDraws;
    // The third game's shadow-map collection: the frame's receivers and casters.
    Shadows::ShadowMapLists shadowMaps;
    std::vector<BillboardQuad> quads;
    std::vector<std::uint64_t> quadGroupEnds;
    std::vector<DrawItem> attachmentItems;
    std::vector<DrawItem> closingItems;
    std::uint8_t notThirdGame = 0;
    std::uint8_t cloakPhase = 0;
    std::uint8_t lightmapQueueOpen = 1;
    LightmapDrawOptions lightmapOptions;
    std::vector<LightmapQueueEntry> lightmapQueue;
    FogRecord worldFog;
    FogRecord currentFog;
    std::uint8_t sortCaptureOpen = 1;
    std::uint8_t screenNode = 0;
    std::uint8_t nodeFlagWord = 0;
    std::uint32_t instanceCounter = 0;
    // The camera of the frame: its rotation rows negated with its eye position, as a draw camera.
    World::TransformValue camera;
    std::uint32_t viewport[5] = {};
    float focal[2] = {};
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float negativeTanHalfFov = 0.0f;
    float aspectTan = 0.0f;
    // The objects whose text visuals the frame draws, once each, in submission order.
    std::vector<vur::ziz::GameObject*> textList;
    std::uint8_t plainView = 1;
    std::vector<DrawItem> particleItems;
    std::vector<DrawItem> nodeItems;
    // Set when a submission drew a visual with its cloak effect.
    std::uint8_t cloakDrawn = 0;
    // The remap tables of the triangle conversion: which one is in use, the dense table and its stamp,
    // the hashed table.
    std::uint8_t hashedTableInUse = 0;
    std::vector<RemapEntry> denseTable;
    std::uint32_t denseStamp = 0;
    std::vector<RemapEntry> hashedTable;

    // The position of the geometry in the frame's geometries, appended (with a new reference) the first
    // time in a frame.
    std::uint32_t GeometryIndex(SceneFrame& frame, const std::shared_ptr<const SceneGeometry>& geometry);

    // Replaces the process-wide scratch by a fresh one, then destroys the old contents. The dense stamp
    // and the dense table's entries survive.
    static void Recycle();
};

// The process-wide scratch.
FrameScratch& Scratch();

} // namespace Scene
} // namespace Engine::Render
