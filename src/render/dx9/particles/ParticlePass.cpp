/*
 * Runs the frame's particle systems in two loops. The first turns each history record whose object
 * still shows its system into an entry, and asks the sorted ones for a place in the depth budget.
 * The second looks each object up again, appends sorted entries to the frame queues and draws the
 * rest on the spot. DrawParticleSystem serves the immediate and the sorted route and picks
 * template instances or sprite quads. Template instances need a draw callback that a live
 * ParticleTemplateDrawScope has set beforehand.
 */
#include "render/dx9/particles/ParticlePass.h"

#include "core/AppState.h"
#include "fx/EmitterHistory.h"
#include "fx/Particles.h"
#include "fx/particles/DrawInterface.h"
#include "fx/particles/Runtime.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/DrawFlags.h"
#include "render/dx9/objects/SceneObjectDraw.h"
#include "render/dx9/particles/ParticleSprites.h"
#include "render/dx9/sorted/SortedDrawList.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/WorldFrame.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <vector>

namespace Engine::Render::DX9 {

namespace {

using vur::render::JournalStep;
using vur::render::PcRenderContext;
namespace P = FX::Particles;

constexpr std::uint32_t ParticleVisualRecordFlag = 0x4000;
constexpr std::uint32_t DrawsTemplateObjects = 1u << 28;
// Bit 16 of the scene flags: the stack's depth stays as it is for an unsorted system.
constexpr std::uint32_t KeepsStackDepth = 1u << 16;

// Returns a reference to the one static pointer, so the scope below can read the old callback and
// replace it through the same call. Null means that no scope is active.
const ObjectDrawCallback*& TemplateDraw() {
    static const ObjectDrawCallback* draw = nullptr;
    return draw;
}

const P::Definition* ShownDefinition(const vur::ziz::GameObject& object) {
    const ObjectVisual* visual = object.visual;
    // The type test must come before the cast: a graphic of another type would be read as a
    // particle definition.
    if (!visual || !visual->graphicTree || visual->graphicTree->type != Resource::GraphicParticles)
        return nullptr;
    return static_cast<const P::Definition*>(visual->graphicTree);
}

// Sums the slot counts over the instances and passes over null ones: counts of 3, null and 5 give
// 8.
std::uint32_t LiveParticles(const P::Runtime& runtime) {
    std::uint32_t total = 0;
    for (const std::unique_ptr<P::Instance>& instance : runtime.instances)
        if (instance)
            total += instance->slots.count;
    return total;
}

// The object still shows the system: a live object with a visual record holding it and a kind-11 graphic.
bool StillShows(const vur::ziz::GameObject* object, const std::shared_ptr<P::Runtime>& runtime) {
    // Comparing emitterSet with the recorded runtime rejects an object that has been given another
    // system since the transform was recorded.
    return object && World::Objects::IsLive(object) && (object->flagWord & ParticleVisualRecordFlag) &&
           object->visual && object->visual->emitterSet == runtime && ShownDefinition(*object);
}

PlacedTransform RecordedTransform(const P::EmitterHistoryEntry& record) {
    PlacedTransform out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.value.m[r][c] = record.matrix[r][c];
    // The three flag bytes are unpacked from the lowest upwards, so a record word of 0x030201
    // becomes {1, 2, 3}; bits 24 and above are dropped.
    out.flags = {static_cast<std::uint8_t>(record.flags & 0xFF), static_cast<std::uint8_t>(record.flags >> 8 & 0xFF),
                 static_cast<std::uint8_t>(record.flags >> 16 & 0xFF)};
    return out;
}

// One gathered system of the pass.
struct ParticleEntry {
    std::uint32_t token = 0;
    // Shared ownership keeps the system alive from the gather loop until the entries are cleared.
    std::shared_ptr<P::Runtime> runtime;
    std::uint8_t force = 0;
    PlacedTransform transform;
    PlacedTransform stackMatrix;
    std::uint32_t renderFlags = 0;
    std::int32_t layer = 0;
    // Filled in by the admission of a sorted system; an unsorted entry keeps 0 and never reads it.
    std::uint16_t depthKey = 0;
    bool sorted = false;
};

// Restores the renderer's per-object shadow-map byte however the draw ends.
class ShadowMapByteScope {
public:
    explicit ShadowMapByteScope(PcRenderContext* context)
        : byte_(context->screenEffectBytes.shadowMapPerObject), saved_(byte_) {
        byte_ = 0;
    }
    ~ShadowMapByteScope() { byte_ = saved_; }
    ShadowMapByteScope(const ShadowMapByteScope&) = delete;
    ShadowMapByteScope& operator=(const ShadowMapByteScope&) = delete;

private:
    // Must stay declared before saved_: members initialise in declaration order, and saved_ reads
    // its value through this reference.
    std::uint8_t& byte_;
    std::uint8_t saved_;
};

void DrawTemplateParticle(void* user, vur::ziz::GameObject* templateObject, const P::DeformationRecords* records) {
    const ObjectDrawCallback* draw = static_cast<const ObjectDrawCallback*>(user);
    if (!records) {
        DrawParticleTemplateObject(draw, templateObject, nullptr);
        return;
    }
    // Static so that assign can reuse its storage between particles. The next call with records
    // overwrites it, so the pointer passed on is good for this one draw.
    static FX::WaveDeformation::Snapshot snapshot;
    snapshot.deformers.assign(records->begin(), records->end());
    DrawParticleTemplateObject(draw, templateObject, &snapshot);
}

void DrawSortedParticleEntry(PcRenderContext* context, const SortedDrawEntry& entry, vur::ziz::GameObject& object) {
    // The sorted list holds the system weakly. If it has gone by the time the list is replayed,
    // the entry draws nothing.
    const std::shared_ptr<P::Runtime> runtime = entry.visualData.lock();
    if (runtime)
        DrawParticleSystem(context, object, runtime, entry.objectTransform, entry.renderFlags);
}

// The depth of the emitter along the camera's view row; its key and whether the budget took it.
bool AdmitSortedSystem(PcRenderContext* context, const PlacedTransform& transform,
                       const Math::Transform::Value& camera, std::uint16_t& key) {
    // The latch is down only while AdmitSortedDraw runs and is raised again whether or not the
    // system was admitted.
    SetSceneFlags(context, context->flagWords.scene & ~SortedAdmissionLatch);
    const Math::Vec3 offset = transform.value.Translation() - camera.Translation();
    const Math::Vec3 row = camera.Axis(1);
    // The projection on the view row is negated: with a row of (0, 1, 0), an emitter 5 units ahead
    // of the camera gets z = -5.
    const float z = -(offset.x * row.x + offset.y * row.y + offset.z * row.z);
    const bool admitted = AdmitSortedDraw(z, key);
    SetSceneFlags(context, context->flagWords.scene | SortedAdmissionLatch);
    return admitted;
}

void DrawUnsorted(PcRenderContext* context, vur::ziz::GameObject& object, const ParticleEntry& entry) {
    TransformStack& stack = context->transformStack;
    // Slot 0 receives the matrix saved at gather time, and with the stack flattened to depth 0 it
    // is also the top entry for the draw.
    stack.values[0] = entry.stackMatrix.value;
    stack.flags[0] = entry.stackMatrix.flags;
    const bool flatten = !(context->flagWords.scene & KeepsStackDepth);
    const std::uint16_t top = stack.top;
    if (flatten)
        stack.top = 0;
    try {
        DrawParticleSystem(context, object, entry.runtime, entry.transform, entry.renderFlags);
    } catch (...) {
        if (flatten)
            stack.top = top;
        // The depth is put back before the exception travels on, so callers further up see the
        // stack as deep as they left it.
        throw;
    }
    if (flatten)
        stack.top = top;
}

} // namespace

std::uint32_t ParticleRenderFlags(std::uint32_t visualFlags, int game) {
    // For example 0x4C1 becomes 0x041 in the first game and 0x441 in the others.
    return visualFlags & ~(game == 0 ? 0x480u : 0x80u);
}

vur::ziz::GameObject* GatherEmitter(const P::EmitterHistoryEntry& record, std::shared_ptr<P::Runtime>& runtime) {
    // The out parameter is written before the checks, so it can hold a system even when the result
    // is null; callers must go by the returned object.
    runtime = record.system.lock();
    if (!runtime || !runtime->live)
        return nullptr;
    vur::ziz::GameObject* object = World::Objects::LiveFromToken(record.token);
    if (!StillShows(object, runtime) || object->state.hidden)
        return nullptr;
    const P::Definition* definition = ShownDefinition(*object);
    if (!definition->enabled || LiveParticles(*runtime) == 0)
        return nullptr;
    // A forced record overrides both the suspend byte and a clear draw byte, but not the hidden
    // state tested above.
    if (!record.forced && (object->bytes.particleSuspend || !object->bytes.particleDraw))
        return nullptr;
    return object;
}

// Scopes nest: each one remembers the callback it replaced and its destructor puts that back. The
// pointer is not owned, so the callback must outlive the scope.
ParticleTemplateDrawScope::ParticleTemplateDrawScope(const ObjectDrawCallback* draw) : previous_(TemplateDraw()) {
    TemplateDraw() = draw;
}

ParticleTemplateDrawScope::~ParticleTemplateDrawScope() {
    TemplateDraw() = previous_;
}

void DrawParticleSystem(PcRenderContext* context, vur::ziz::GameObject& object,
                        const std::shared_ptr<P::Runtime>& runtime, const PlacedTransform& transform,
                        std::uint32_t renderFlags) {
    if (!context || !runtime || !(object.flagWord & ParticleVisualRecordFlag) || !World::Objects::IsLive(&object))
        return;
    const P::Definition* definition = ShownDefinition(object);
    if (!definition || LiveParticles(*runtime) == 0)
        return;
    ShadowMapByteScope shadowMaps(context);
    // A definition with the flag but no template object falls through to sprites. With both
    // present but no callback, the system draws nothing and does not fall back to sprites.
    if ((definition->flagsA & DrawsTemplateObjects) && definition->templateObject) {
        const ObjectDrawCallback* draw = TemplateDraw();
        if (!draw || !*draw)
            return;
        World::TransformValue placed;
        placed.matrix = transform.value;
        placed.flags = transform.flags;
        // The const_cast only fits the callback through the untyped user pointer;
        // DrawTemplateParticle casts it back to const before use.
        P::ForEachVisibleParticle(&object, runtime, placed, DrawTemplateParticle,
                                  const_cast<ObjectDrawCallback*>(draw));
        return;
    }
    DrawParticleSprites(context, object, *definition, *runtime, transform, renderFlags);
}

void DrawParticleSystems(PcRenderContext* context, vur::ziz::WorldContainer&, const Math::Transform::Value& camera) {
    JournalStep("particles");
    static std::vector<P::EmitterHistoryEntry> history;
    static std::vector<ParticleEntry> entries;
    // Taken before the null check, so that a call without a renderer also discards this frame's
    // records and they do not reach a later frame.
    P::TakeEmitterHistory(history);
    if (!context) {
        history.clear();
        return;
    }
    SetSortedParticleDraw(DrawSortedParticleEntry);
    FrameQueues& queues = WorldFrameQueues();
    const int game = Core::CurrentGame();
    entries.clear();
    entries.reserve(history.size());
    for (const P::EmitterHistoryEntry& record : history) {
        ParticleEntry entry;
        vur::ziz::GameObject* object = GatherEmitter(record, entry.runtime);
        if (!object)
            continue;
        entry.token = record.token;
        entry.force = record.forced;
        entry.transform = RecordedTransform(record);
        entry.layer = SortedLayerOf(object->visual->sortByte);
        queues.sortedLayer = entry.layer;
        entry.stackMatrix = {context->transformStack.values[0], context->transformStack.flags[0]};
        entry.renderFlags = ParticleRenderFlags(object->visual->visualFlags, game);
        if (ShownDefinition(*object)->options & 0x1) {
            // A sorted system that is not admitted is dropped for this frame; it is not drawn
            // unsorted instead.
            if (!AdmitSortedSystem(context, entry.transform, camera, entry.depthKey))
                continue;
            entry.sorted = true;
        }
        entries.push_back(std::move(entry));
    }
    history.clear();

    // DrawUnsorted overwrites slot 0 for each entry, so its value is saved here and put back after
    // the loop.
    const PlacedTransform base{context->transformStack.values[0], context->transformStack.flags[0]};
    for (const ParticleEntry& entry : entries) {
        // Draws of earlier entries have run since the gather, so the object is resolved from its
        // token and checked again before it is dereferenced.
        vur::ziz::GameObject* object = World::Objects::LiveFromToken(entry.token);
        if (!entry.runtime || !StillShows(object, entry.runtime))
            continue;
        if (entry.sorted)
            AppendSortedParticleEntry(queues, object, entry.runtime, entry.force, entry.transform, entry.stackMatrix,
                                      entry.renderFlags, entry.layer, entry.depthKey);
        else
            DrawUnsorted(context, *object, entry);
    }
    context->transformStack.values[0] = base.value;
    context->transformStack.flags[0] = base.flags;
    entries.clear();
}

} // namespace Engine::Render::DX9
