// The world frame's per-frame draw queues: work the main object pass and the modifier draws put aside
// for later passes (objects drawn again as projected-texture receivers, effect and linked geometry,
// modifier objects and their water, vision-mask objects, trail geometry, sorted transparent draws).
// Process-wide, made on first use; the world frame empties them at its start and they keep their
// capacity. Main thread only, inside the world frame.
#pragma once

#include "core/math/Transform.h"
#include "render/FogRecord.h"
#include "render/dx9/sorted/SortedDrawEntry.h"
#include "render/dx9/world/PlacedTransform.h"
#include "world/components/trails/Trail.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::World::Components {
struct Trail;
}

namespace Engine::Render::DX9 {

// Storage aligned to 32 bytes for the two queues that are reserved up front.
template <class T> struct Aligned32Allocator {
    using value_type = T;
    Aligned32Allocator() = default;
    template <class U> Aligned32Allocator(const Aligned32Allocator<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{32}));
    }
    void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{32}); }
    template <class U> bool operator==(const Aligned32Allocator<U>&) const { return true; }
};

struct OptimizedMeshQueueEntry {
    vur::ziz::GameObject* object = nullptr;
    PlacedTransform transform;
};

// Six arrays and a flag byte built by an effect's geometry builder; the draws use the first four
// (positions, two vertex arrays, indices).
struct EffectGeometrySet {
    std::vector<float> positions;
    std::vector<float> second;
    std::vector<float> third;
    std::vector<std::uint16_t> indices;
    std::vector<float> fifth;
    std::vector<float> sixth;
    std::uint8_t flag = 0;
};

struct EffectGeometryQueueEntry {
    vur::ziz::GameObject* object = nullptr;
    EffectGeometrySet first;
    EffectGeometrySet second;
    const void* material = nullptr;
    PlacedTransform objectTransform;
    PlacedTransform drawTransform;
};

// A linked geometry draw: the object, its material, the parameter block and the draw transform with the
// four arrays handed to the geometry submission.
struct TrailDrawRecord {
    vur::ziz::GameObject* object = nullptr;
    const void* material = nullptr;
    PlacedTransform parameters;
    PlacedTransform drawTransform;
    std::vector<float> positions;
    std::vector<float> second;
    std::vector<float> third;
    std::vector<std::uint16_t> indices;
};

struct ModifierObjectQueueEntry {
    vur::ziz::GameObject* object = nullptr;
    PlacedTransform objectTransform;
    PlacedTransform drawTransform;
};

struct WaterDrawEntry {
    const ModifierObjectQueueEntry* source = nullptr;
    const Math::Transform::Value* drawTransform = nullptr;
    Math::Transform::Flags drawFlags;
    std::uint8_t reserved[5] = {};
    const void* surface = nullptr;
    const float* positions = nullptr;
    const float* second = nullptr;
    const float* third = nullptr;
    std::uint32_t vertexCount = 0;
    const std::uint16_t* indices = nullptr;
    std::uint64_t indexCount = 0;
    const void* texture = nullptr;
    float colour[4] = {};
};

struct TrailGeometryEntry {
    const float* positions = nullptr;
    const float* second = nullptr;
    const float* third = nullptr;
    const void* visual = nullptr;
    std::uint8_t mask = 0;
    PlacedTransform drawTransform;
};

struct FrameQueues {
    static constexpr std::size_t OptimizedMeshReserve = 512;
    static constexpr std::size_t EffectGeometryReserve = 128;

    std::vector<OptimizedMeshQueueEntry, Aligned32Allocator<OptimizedMeshQueueEntry>> optimizedMeshes;
    std::vector<EffectGeometryQueueEntry, Aligned32Allocator<EffectGeometryQueueEntry>> effectGeometry;
    std::vector<TrailDrawRecord> linkedGeometry;
    std::vector<ModifierObjectQueueEntry> modifierObjects;
    std::vector<WaterDrawEntry> water;
    std::vector<vur::ziz::GameObject*> visionObjects;
    std::vector<TrailGeometryEntry> trailGeometry;
    // The sorted transparency list (its admissions are counted by the front end's sorted-draw budget),
    // the layer a queued entry takes and the frame's queue-order counter.
    std::vector<SortedDrawEntry> sorted;
    std::int32_t sortedLayer = 0;
    std::uint32_t sequence = 0;
    // The trails that asked to be drawn this frame (at most 32; null: an emptied slot) and the
    // geometry built from them.
    std::vector<const World::Components::Trail*> trailSources;
    std::vector<World::Components::TrailGeometry> trailBuilt;
    // The water surfaces gathered this frame, each once; they stay alive while the water list points
    // into them.
    std::vector<std::shared_ptr<const void>> waterSurfaces;

    // The frame's start: every queue empty (capacity kept), the two reserves made, the sorted counters 0.
    void BeginFrame();
};

FrameQueues& WorldFrameQueues();

// Drains, each run once per world frame at its step.
// Each queued object with a visual record: its transform becomes the world transform, it becomes the
// current object, its fog is applied with colour 0, and it is drawn as a projected-texture receiver.
// The queue is emptied.
void DrawOptimizedMeshQueue(vur::render::PcRenderContext* context);
// Effect geometry: render flags 0x848 (0x4000 cleared unless the visual allows fog) around each
// entry's one or two submissions; nothing is drawn for a word with 0x2000000. The queue is emptied.
void DrawEffectGeometryQueue(vur::render::PcRenderContext* context);
// Linked geometry: render flags 0x808 around one submission each. The queue is emptied.
void DrawLinkedGeometryQueue(vur::render::PcRenderContext* context);

// The frame's trails, newest first, each once (at the place of its last request): their geometry built
// and each piece with a material drawn to alpha only, the material's flags 0x20 and 0x40 (and 0x8 for a
// masked piece) set for the draw and its loaded flag word put back afterwards. A trail kept in its
// owner's space gets the owner visual's world transform (against the frame's view block) in every piece.
// The list is emptied.
void DrawTrails(vur::render::PcRenderContext* context, const Math::Transform::Value& camera);
// One piece of trail geometry (nothing unless its graphic object is a material with layers); an attached
// piece is drawn under its transform, any other under the transform stack's base.
void DrawTrailPiece(vur::render::PcRenderContext* context, const World::Components::TrailGeometry& piece,
                    bool attached);

// The water of the modifier objects: each surface once (the first object that has it), each of its
// meshes not outside the view as an entry of the water list (the flat quad of a flat mesh while
// "water_effects_enabled" is on).
void GatherWater(vur::render::PcRenderContext* context);

// The fog of a queued object: the record of its visual's fog entry, else the view's; null for none.
const FogRecord* QueuedObjectFog(const vur::ziz::GameObject* object);

} // namespace Engine::Render::DX9
