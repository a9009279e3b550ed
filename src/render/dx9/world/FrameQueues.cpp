/*
 * Holds the frame's draw queues and turns them into draws. All functions here share the one
 * instance from WorldFrameQueues, which BeginFrame empties before other code fills it. Each
 * geometry queue is walked in order, its object's transform is placed, the geometry is drawn and
 * the queue is emptied. Trails are built from their sources just before drawing, and water is
 * gathered from the modifier objects into a list for the water pass. Flags and material state
 * changed for one draw are put back before the next.
 */
#include "render/dx9/world/FrameQueues.h"

#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/CameraOperations.h"
#include "render/dx9/world/FogOperations.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/ViewBlock.h"
#include "render/dx9/world/WaterLook.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/SortKeys.h"
#include "resources/GraphicObjects.h"
#include "world/components/water/Water.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <algorithm>

namespace Engine::Render::DX9 {

namespace {

// The draw transform becomes the view frame's world transform and the vertex programs' world matrix.
void PlaceQueuedObject(vur::render::PcRenderContext* context, vur::ziz::GameObject* object,
                       const PlacedTransform& draw) {
    context->worldFrame.currentObject = object;
    if (context->viewFrame) {
        context->viewFrame->currentWorld = draw.value;
        context->viewFrame->currentWorldFlags = draw.flags;
    }
    // The upload takes its transform from the arguments, so the vertex programs get the matrix
    // even when there is no view frame to record it in.
    UploadWorldTransform(context, draw.value, draw.flags);
}

void ResetDepthBias(vur::render::PcRenderContext* context) {
    RenderModeState& mode = context->renderMode;
    // The group is marked only when a bias was really set, which spares a state update after draws
    // that used none.
    if (mode.depthBias != 0.0f || mode.slopeScaleDepthBias != 0.0f)
        mode.dirtyGroups |= DirtyGroup::DepthBias;
    mode.depthBias = 0.0f;
    mode.slopeScaleDepthBias = 0.0f;
}

// The render-flag word of a queued geometry draw: `set` added, fog allowed only when the visual allows it.
std::uint32_t QueuedRenderFlags(std::uint32_t flags, std::uint32_t set, const vur::ziz::GameObject& object) {
    flags |= set;
    // The bit is cleared after `set` is added, so the visual's refusal wins over both the incoming
    // word and the additions. The visual must not be null; the queue loops check this before
    // calling.
    if (!(object.visual->visualFlags & 0x4000u))
        flags &= ~0x4000u;
    return flags;
}

} // namespace

// Water entries hold plain pointers into the modifier queue and the surfaces, so these lists have
// to be emptied together. The trail sources are not touched here, because DrawTrails drains them
// itself.
void FrameQueues::BeginFrame() {
    optimizedMeshes.clear();
    effectGeometry.clear();
    linkedGeometry.clear();
    modifierObjects.clear();
    water.clear();
    visionObjects.clear();
    trailGeometry.clear();
    waterSurfaces.clear();
    sorted.clear();
    ResetSortedDraws();
    sortedLayer = 0;
    sequence = 0;
    optimizedMeshes.reserve(OptimizedMeshReserve);
    effectGeometry.reserve(EffectGeometryReserve);
}

FrameQueues& WorldFrameQueues() {
    // Built on first use and kept for the whole run, so entries and reserved memory outlive a
    // frame until something clears them.
    static FrameQueues queues;
    return queues;
}

// The object's own record comes first, then the one filed under null. The result may still be null
// when neither exists.
const FogRecord* QueuedObjectFog(const vur::ziz::GameObject* object) {
    if (const FogRecord* own = FindFogRecord(object))
        return own;
    return FindFogRecord(nullptr);
}

void DrawTrailPiece(vur::render::PcRenderContext* context, const World::Components::TrailGeometry& piece,
                    bool attached) {
    Resource::GraphicObject* graphic = piece.graphicObject;
    if (!graphic || graphic->type != Resource::GraphicMaterial)
        return;
    auto& material = static_cast<Material&>(*graphic);
    if (material.layers.empty())
        return;
    const std::uint32_t loaded = material.renderFlags;
    // The material outlives this draw, so its flags are changed only for the duration and set back
    // at the end. A return added between here and the restoring line would leave the extra bits
    // on.
    material.renderFlags |= 0x60u | (piece.style ? 0x8u : 0u);
    vur::render::PcRenderContext::ResetTransformStack(context);
    // An unattached piece already has its vertices in world space and is drawn with the stack's
    // base alone. An attached one has its owner's transform pushed on top first.
    if (attached) {
        vur::render::PcRenderContext::PushTransform(context, piece.transform.matrix, piece.transform.flags);
        vur::render::PcRenderContext::ApplyTopTransform(context);
    }
    const TransformStack& stack = context->transformStack;
    UploadWorldTransform(context, stack.values[stack.top], stack.flags[stack.top]);
    // Alpha writing is opened for this draw and closed after it. The colour-write group is marked
    // both times, as the new value is otherwise not known to be pending.
    context->renderMode.alphaWriteAllowed = true;
    context->renderMode.dirtyGroups |= DirtyGroup::ColourWrite;
    LayeredGeometryDraw draw{&material,
                                   piece.positions.data(),
                                   piece.textureCoordinates.data(),
                                   nullptr,
                                   piece.indices.data(),
                                   nullptr,
                                   context->flagWords.render,
                                   nullptr,
                                   0};
    // These lengths count floats, not vertices.
    draw.positionFloats = static_cast<std::uint32_t>(piece.positions.size());
    draw.uvFloats = static_cast<std::uint32_t>(piece.textureCoordinates.size());
    draw.indexCount = static_cast<std::uint32_t>(piece.indices.size());
    DrawLayeredGeometry(context, draw);
    context->renderMode.alphaWriteAllowed = false;
    context->renderMode.dirtyGroups |= DirtyGroup::ColourWrite;
    vur::render::PcRenderContext::ResetTransformStack(context);
    material.renderFlags = loaded;
}

void DrawTrails(vur::render::PcRenderContext* context, const Math::Transform::Value& camera) {
    FrameQueues& queues = WorldFrameQueues();
    std::vector<const World::Components::Trail*>& trails = queues.trailSources;
    const World::Components::TrailView view{camera.Axis(1)};
    const VisualState::DrawCamera block = FrameViewBlock(context);
    // The list is drained from the back, so the trail added last is drawn first and nothing
    // remains for the next frame.
    while (!trails.empty()) {
        const World::Components::Trail* trail = trails.back();
        trails.pop_back();
        if (!trail)
            continue;
        // Further entries for the same trail are nulled so that it is drawn once. With A, B, A the
        // last A is drawn and the first nulled, then B is drawn, and the null is skipped.
        std::replace(trails.begin(), trails.end(), trail,
                     static_cast<const World::Components::Trail*>(nullptr));
        queues.trailBuilt.clear();
        World::Components::BuildTrailGeometry(*trail, &view, queues.trailBuilt);
        // A trail in its owner's space is drawn where the owner's visual is drawn this frame.
        const bool attached = trail->ownSpace && trail->owner;
        if (attached) {
            // One transform serves all pieces of the trail and replaces whatever the build step
            // left in them.
            const World::TransformValue placed = VisualState::WorldTransform(*trail->owner, block);
            for (World::Components::TrailGeometry& piece : queues.trailBuilt)
                piece.transform = placed;
        }
        for (const World::Components::TrailGeometry& piece : queues.trailBuilt)
            DrawTrailPiece(context, piece, attached);
    }
}

void GatherWater(vur::render::PcRenderContext* context) {
    FrameQueues& queues = WorldFrameQueues();
    queues.water.clear();
    queues.waterSurfaces.clear();
    const bool effects = Config::CurrentSettings().video.waterEffectsEnabled;
    for (const ModifierObjectQueueEntry& entry : queues.modifierObjects) {
        if (!entry.object)
            continue;
        std::shared_ptr<FX::Water::Surface> surface = FX::Water::FindSurface(*entry.object);
        if (!surface)
            continue;
        // Objects can share a surface. Only the first one in the queue draws it, with that
        // object's transforms and look.
        const bool seen =
            std::any_of(queues.waterSurfaces.begin(), queues.waterSurfaces.end(),
                        [&](const std::shared_ptr<const void>& s) { return s.get() == surface.get(); });
        if (seen)
            continue;
        // Holding the shared pointer keeps the surface alive while the water entries point into
        // its patches.
        queues.waterSurfaces.push_back(surface);
        const WaterLook look = WaterLookOf(*entry.object);
        for (const std::unique_ptr<FX::Water::Patch>& patch : surface->patches) {
            if (!patch || patch->positions.empty() || patch->normals.empty() || patch->indices.empty())
                continue;
            // The four corner heights give the box's vertical extent. With heights 1, 3, 2 and 0
            // it runs from z = 0 to z = 3.
            const float low = std::min({patch->h00, patch->h01, patch->h10, patch->h11});
            const float high = std::max({patch->h00, patch->h01, patch->h10, patch->h11});
            const Math::Vec3 min{patch->x0, patch->y0, low}, max{patch->x1, patch->y1, high};
            if (IsBoxOutsideView(context, &min, &max, &entry.objectTransform.value,
                                 &entry.objectTransform.flags))
                continue;
            WaterDrawEntry water;
            // The entry points into the modifier queue, which therefore must not grow or be
            // cleared until the water pass has returned.
            water.source = &entry;
            water.drawTransform = &entry.drawTransform.value;
            water.drawFlags = entry.drawTransform.flags;
            water.surface = surface.get();
            // A quiet patch is drawn as one quad, 4 corners and 6 indices for two triangles, in
            // place of its full grid. With water effects off the full grid is used even for quiet
            // patches.
            if (patch->quiet && effects) {
                water.positions = patch->cornerPositions;
                water.second = patch->cornerNormals;
                water.vertexCount = 4;
                water.indices = patch->cornerIndices;
                water.indexCount = 6;
            } else {
                water.positions = patch->positions.data();
                water.second = patch->normals.data();
                // Texture coordinates are optional and a patch without them passes null, whereas
                // positions, normals and indices were required above.
                water.third = patch->texCoords.empty() ? nullptr : patch->texCoords.data();
                // Three floats make a vertex, so 300 floats give 100 vertices.
                water.vertexCount = static_cast<std::uint32_t>(patch->positions.size() / 3);
                water.indices = patch->indices.data();
                water.indexCount = patch->indices.size();
            }
            ApplyWaterLook(water, look);
            queues.water.push_back(water);
        }
    }
    // The pass is called even when no patch was gathered, with a count of zero.
    RenderWaterPass(context, queues.water.data(), queues.water.size());
}

void DrawOptimizedMeshQueue(vur::render::PcRenderContext* context) {
    FrameQueues& queues = WorldFrameQueues();
    ResetVertexKeyMaterial(context);
    for (OptimizedMeshQueueEntry& entry : queues.optimizedMeshes) {
        if (!entry.object || !entry.object->visual)
            continue;
        PlaceQueuedObject(context, entry.object, entry.transform);
        if (const FogRecord* fog = QueuedObjectFog(entry.object)) {
            // Black is set on a copy, so the object's stored fog keeps its colour. These draws
            // then fade towards black with distance instead of towards the fog colour. Without a
            // record, the fog applied last stays in force.
            FogRecord black = *fog;
            black.colour = 0;
            ApplyFog(context, &black);
        }
        DrawProjectedTextureReceivers(context, entry.object);
    }
    queues.optimizedMeshes.clear();
}

namespace {
// The four arrays of an effect's geometry set with their lengths (the third holds the colour words).
void SetGeometryStreams(LayeredGeometryDraw& draw, const EffectGeometrySet& set) {
    // Empty second and third arrays become null, so a missing stream is told by its pointer as
    // well as by its zero length.
    draw.positions = set.positions.data();
    draw.positionFloats = static_cast<std::uint32_t>(set.positions.size());
    draw.second = set.second.empty() ? nullptr : set.second.data();
    draw.uvFloats = static_cast<std::uint32_t>(set.second.size());
    draw.third = set.third.empty() ? nullptr : set.third.data();
    draw.colourCount = static_cast<std::uint32_t>(set.third.size());
    draw.indices = set.indices.data();
    draw.indexCount = static_cast<std::uint32_t>(set.indices.size());
}
} // namespace

void DrawEffectGeometryQueue(vur::render::PcRenderContext* context) {
    FrameQueues& queues = WorldFrameQueues();
    for (EffectGeometryQueueEntry& entry : queues.effectGeometry) {
        if (!entry.object || !entry.object->visual)
            continue;
        PlaceQueuedObject(context, entry.object, entry.drawTransform);
        // The word is saved per entry and put back even when the draw below is skipped, so one
        // object's flags do not reach the next.
        const std::uint32_t saved = context->flagWords.render;
        const std::uint32_t flags = QueuedRenderFlags(saved, 0x848u, *entry.object);
        context->flagWords.render = flags;
        if (!(flags & 0x2000000u)) {
            LayeredGeometryDraw draw{entry.material,
                                     entry.first.positions.data(),
                                     entry.first.second.data(),
                                     entry.first.third.data(),
                                     entry.first.indices.data(),
                                     &entry.objectTransform,
                                     flags,
                                     QueuedObjectFog(entry.object),
                                     0};
            // This sets the lengths and replaces the pointers given above, turning those of empty
            // optional arrays into null.
            SetGeometryStreams(draw, entry.first);
            DrawLayeredGeometry(context, draw);
            ResetDepthBias(context);
            // The second set is drawn only when it has colour words. It reuses the material,
            // transform, flags and fog of the first and differs in its streams and pass number.
            if (!entry.second.third.empty()) {
                SetGeometryStreams(draw, entry.second);
                draw.pass = 1;
                DrawLayeredGeometry(context, draw);
                // Clearing after each draw keeps a bias set for this geometry from shifting the
                // depth of the next.
                ResetDepthBias(context);
            }
        }
        context->flagWords.render = saved;
    }
    queues.effectGeometry.clear();
}

void DrawLinkedGeometryQueue(vur::render::PcRenderContext* context) {
    FrameQueues& queues = WorldFrameQueues();
    for (TrailDrawRecord& entry : queues.linkedGeometry) {
        if (!entry.object || !entry.object->visual)
            continue;
        PlaceQueuedObject(context, entry.object, entry.drawTransform);
        const std::uint32_t saved = context->flagWords.render;
        const std::uint32_t flags = QueuedRenderFlags(saved, 0x808u, *entry.object);
        context->flagWords.render = flags;
        // Each entry holds a single geometry set and is drawn once, as pass 0. The lengths follow
        // separately because the initialiser carries only the pointers.
        LayeredGeometryDraw draw{entry.material,
                                 entry.positions.data(),
                                 entry.second.empty() ? nullptr : entry.second.data(),
                                 entry.third.empty() ? nullptr : entry.third.data(),
                                 entry.indices.data(),
                                 &entry.parameters,
                                 flags,
                                 QueuedObjectFog(entry.object),
                                 0};
        draw.positionFloats = static_cast<std::uint32_t>(entry.positions.size());
        draw.uvFloats = static_cast<std::uint32_t>(entry.second.size());
        draw.indexCount = static_cast<std::uint32_t>(entry.indices.size());
        draw.colourCount = static_cast<std::uint32_t>(entry.third.size());
        DrawLayeredGeometry(context, draw);
        context->flagWords.render = saved;
    }
    // Emptied once drawn, so a second call in the same frame does not repeat the geometry.
    queues.linkedGeometry.clear();
}

} // namespace Engine::Render::DX9
