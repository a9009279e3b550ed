#include "render/dx9/sorted/SortedDrawList.h"

#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/WorldFrame.h"
#include "render/scene/SortKeys.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t SortedPassSceneFlags = 0x10004u;
constexpr std::uint32_t SortedLayeredSceneFlag = 1u << 10;

SortedParticleDraw sortedParticleDraw = nullptr;

PlacedTransform StackTop(const PcRenderContext& context) {
    const TransformStack& stack = context.transformStack;
    return {stack.values[stack.top], stack.flags[stack.top]};
}

// The base of the transform stack becomes `base` with nothing above it, and the view frame follows.
void RebaseTransformStack(PcRenderContext* context, const PlacedTransform& base) {
    TransformStack& stack = context->transformStack;
    if (stack.capacity != 0) {
        stack.values[0] = base.value;
        stack.flags[0] = base.flags;
        stack.top = 0;
    }
    PcRenderContext::ApplyTopTransform(context);
}

// The frame's starting transform, world to view (the identity without a view frame): object entries are
// drawn under it as the main pass draws them, so they keep the camera.
PlacedTransform ViewBase(const PcRenderContext& context) {
    PlacedTransform base;
    if (context.viewFrame) {
        base.value = context.viewFrame->baseWorld;
        base.flags = context.viewFrame->baseWorldFlags;
    }
    return base;
}

// A particle entry's stack matrix was taken from the top of the stack when it was queued, so it already
// holds the camera: it goes on the stack as it is, above the base, not composed with it. False when the
// stack is full (as PushTransform refuses).
bool PlaceOnTop(PcRenderContext* context, const PlacedTransform& placed) {
    TransformStack& stack = context->transformStack;
    if (stack.top + 2 == stack.capacity || stack.top + 1 >= stack.capacity)
        return false;
    ++stack.top;
    stack.values[stack.top] = placed.value;
    stack.flags[stack.top] = placed.flags;
    return true;
}

// The object of an entry when it is still the live object it was queued as. An object that was not a
// registered one when queued is taken as it is.
vur::ziz::GameObject* LiveEntryObject(const SortedDrawEntry& entry) {
    if (!entry.object)
        return nullptr;
    if (entry.objectToken == 0)
        return entry.particle ? nullptr : entry.object;
    vur::ziz::GameObject* live = World::Objects::LiveFromToken(entry.objectToken);
    return live == entry.object ? live : nullptr;
}

void DrawParticleEntry(PcRenderContext* context, const SortedDrawEntry& entry) {
    vur::ziz::GameObject* object = LiveEntryObject(entry);
    const std::shared_ptr<FX::Particles::Runtime> visualData = entry.visualData.lock();
    const bool valid = object && visualData && object->visual && object->visual->emitterSet == visualData;
    if (valid && sortedParticleDraw) {
        context->flagWords.render = entry.renderFlags;
        const bool pushed = PlaceOnTop(context, entry.stackMatrix);
        PcRenderContext::ApplyTopTransform(context);
        context->worldFrame.currentObject = object;
        sortedParticleDraw(context, entry, *object);
        TransformStack& stack = context->transformStack;
        if (pushed && stack.top != 0)
            --stack.top;
        PcRenderContext::ApplyTopTransform(context);
    }
    SetSceneFlags(context, context->flagWords.scene & ~SortedLayeredSceneFlag);
}

// Points the per-object draw's slots at an entry (and its pose's owner record) for one draw; puts them
// back even when the draw throws.
class SortedEntrySlots {
public:
    SortedEntrySlots(const ObjectDrawContext& context, const SortedDrawEntry& entry) : context_(context) {
        if (context.ownerRecord) {
            savedOwner_ = *context.ownerRecord;
            if (entry.pose && entry.pose->ownerRecordPresent)
                *context.ownerRecord = entry.pose->ownerRecord.get();
        }
        if (context.sortedEntry)
            *context.sortedEntry = &entry;
    }
    ~SortedEntrySlots() {
        if (context_.sortedEntry)
            *context_.sortedEntry = nullptr;
        if (context_.ownerRecord)
            *context_.ownerRecord = savedOwner_;
    }
    SortedEntrySlots(const SortedEntrySlots&) = delete;
    SortedEntrySlots& operator=(const SortedEntrySlots&) = delete;

private:
    const ObjectDrawContext& context_;
    const OwnerDrawRecord* savedOwner_ = nullptr;
};

void DrawObjectEntry(const ObjectDrawContext& objects, PcRenderContext* context,
                     const SortedDrawEntry& entry) {
    vur::ziz::GameObject* object = LiveEntryObject(entry);
    if (!object)
        return;
    if (objects.self && *objects.self) {
        SortedEntrySlots slots(objects, entry);
        (*objects.self)(object, ObjectEntry::Nested, nullptr, false, nullptr);
    }
    SetSceneFlags(context, context->flagWords.scene & ~SortedLayeredSceneFlag);
}

// The renderer's words and the stack's base as the pass found them, put back however the pass ends, with
// the list, its budget and its layer reset.
class SortedPassRestore {
public:
    SortedPassRestore(PcRenderContext* context, FrameQueues& queues)
        : context_(context), queues_(queues), render_(context->flagWords.render),
          scene_(context->flagWords.scene), top_(StackTop(*context)) {}
    ~SortedPassRestore() {
        context_->flagWords.render = render_;
        SetSceneFlags(context_, scene_);
        RebaseTransformStack(context_, top_);
        ResetSortedDraws();
        queues_.sortedLayer = 0;
    }
    SortedPassRestore(const SortedPassRestore&) = delete;
    SortedPassRestore& operator=(const SortedPassRestore&) = delete;

private:
    PcRenderContext* context_;
    FrameQueues& queues_;
    std::uint32_t render_;
    std::uint32_t scene_;
    PlacedTransform top_;
};

// The frame's list taken out of the queue for the pass (the queue is empty meanwhile); its entries are
// destroyed when the pass ends, and its storage goes back to the queue for the next frame.
struct SortedListTaken {
    explicit SortedListTaken(FrameQueues& queues) : queues(queues) { entries.swap(queues.sorted); }
    ~SortedListTaken() {
        entries.clear();
        if (queues.sorted.empty())
            queues.sorted.swap(entries);
    }
    SortedListTaken(const SortedListTaken&) = delete;
    SortedListTaken& operator=(const SortedListTaken&) = delete;

    FrameQueues& queues;
    std::vector<SortedDrawEntry> entries;
};

} // namespace

bool AdmitSortedDraw(float depth, std::uint16_t& key) {
    // 1/d for a draw in front of the eye; at the eye, behind it or NaN the key is 0 (the farthest).
    const float inverse = depth > 0.0f ? 1.0f / depth : 0.0f;
    key = 0;
    return TryAllocateSortKey(inverse, key);
}

bool QueueSortedObjectDraw(const ObjectDrawContext& context, vur::ziz::GameObject* object,
                           const PlacedTransform& parent, const PlacedTransform& objectTransform,
                           std::uint32_t renderFlags, const SortedPoseSource* pose) {
    PcRenderContext* renderer = context.renderer ? *context.renderer : nullptr;
    if (!renderer || (renderer->flagWords.scene & SortedAdmissionLatch))
        return false;
    const PlacedTransform top = StackTop(*renderer);
    std::uint16_t key = 0;
    const bool admitted = context.queues && object && AdmitSortedDraw(top.value.m[3][2], key);
    SetSceneFlags(renderer, renderer->flagWords.scene | SortedAdmissionLatch);
    if (!admitted)
        return false;
    FrameQueues& queues = *context.queues;
    SortedDrawEntry entry;
    entry.object = object;
    entry.objectToken = World::Objects::TokenOf(object);
    if (pose) {
        auto made = std::make_shared<AnimationChildren::InstancePose>();
        made->child = World::Objects::SharedFromPointer(pose->child);
        made->childTransform = pose->childTransform;
        made->parentTransform = pose->parentTransform;
        if (const OwnerDrawRecord* owner = context.ownerRecord ? *context.ownerRecord : nullptr) {
            made->ownerRecord = std::make_shared<const OwnerDrawRecord>(*owner);
            made->ownerRecordPresent = 1;
        }
        entry.pose = std::move(made);
    }
    entry.objectTransform = objectTransform;
    entry.parentMatrix = parent;
    entry.stackMatrix = top;
    entry.renderFlags = renderFlags;
    entry.layer = queues.sortedLayer;
    entry.depthKey = key;
    entry.sequence = queues.sequence++;
    queues.sorted.push_back(std::move(entry));
    return true;
}

void AppendSortedParticleEntry(FrameQueues& queues, vur::ziz::GameObject* object,
                               const std::shared_ptr<FX::Particles::Runtime>& visualData, std::uint8_t force,
                               const PlacedTransform& objectTransform, const PlacedTransform& stackMatrix,
                               std::uint32_t renderFlags, std::int32_t layer, std::uint16_t depthKey) {
    SortedDrawEntry entry;
    entry.object = object;
    entry.objectToken = World::Objects::TokenOf(object);
    entry.visualData = visualData;
    entry.force = force;
    entry.objectTransform = objectTransform;
    entry.stackMatrix = stackMatrix;
    entry.renderFlags = renderFlags;
    entry.layer = layer;
    entry.depthKey = depthKey;
    entry.sequence = queues.sequence++;
    entry.particle = 1;
    queues.sorted.push_back(std::move(entry));
}

void SetSortedParticleDraw(SortedParticleDraw draw) {
    sortedParticleDraw = draw;
}

SortedParticleDraw CurrentSortedParticleDraw() {
    return sortedParticleDraw;
}

void DrawSortedList(const ObjectDrawContext& context) {
    vur::render::JournalStep("sorted");
    FrameQueues& queues = context.queues ? *context.queues : WorldFrameQueues();
    SortedListTaken list(queues);
    PcRenderContext* renderer = context.renderer ? *context.renderer : nullptr;
    if (!renderer) {
        ResetSortedDraws();
        queues.sortedLayer = 0;
        return;
    }
    ResetVertexKeyMaterial(renderer);
    SortedPassRestore restore(renderer, queues);
    RebaseTransformStack(renderer, ViewBase(*renderer));
    SetSceneFlags(renderer, renderer->flagWords.scene | SortedPassSceneFlags);
    // Sequence numbers are unique within a frame, so the order is total and the plain sort gives the
    // stable sort's order without its temporary buffer.
    std::sort(list.entries.begin(), list.entries.end(), SortedDrawsBefore);
    for (const SortedDrawEntry& entry : list.entries) {
        if (entry.particle)
            DrawParticleEntry(renderer, entry);
        else
            DrawObjectEntry(context, renderer, entry);
    }
}

} // namespace Engine::Render::DX9
