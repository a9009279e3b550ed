/*
 * Walks an object's modifiers on both sides of its draw. The first walk merges value-animator
 * outputs into the parameter set and may begin a vision effect, which changes renderer state
 * directly. The second queues strands, trails and heat sources, queues or draws the first game's
 * effects, and ends the vision effect. Both must be given the same ModifierCapture and parameter
 * set, since the capture carries the renderer, the queues and the running effect's value from one
 * walk to the other.
 */
#include "render/dx9/modifiers/ModifierLateWork.h"

#include "core/AppState.h"
#include "fx/EffectShape.h"
#include "fx/geometry/Scatter.h"
#include "fx/geometry/StrandSources.h"
#include "fx/screen/HeatShimmerPayload.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/generated/LayeredGeometry.h"
#include "render/Material.h"
#include "render/dx9/modifiers/LinkedGeometry.h"
#include "render/dx9/modifiers/MeshLayerDraw.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/sorted/SortedDrawList.h"
#include "render/dx9/world/DefaultTextureStages.h"
#include "render/dx9/world/WorldFrame.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/SceneCamera.h"
#include "render/scene/ShadowVolumes.h"
#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ObjectEffectHooks.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <algorithm>
#include <bit>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;
namespace C = World::Components;

constexpr std::uint32_t LateObjectModifiers = 0x2000;
constexpr std::uint32_t EffectKind = 11;
constexpr std::uint32_t StrandKind = 23;
constexpr std::uint32_t LastStrandLayout = 5;
constexpr std::uint32_t EffectSelector = 28;
constexpr std::uint32_t ParameterResetKind = 37;
constexpr std::uint32_t LinkedKind = 46;
constexpr std::uint32_t VisionProfile = 40;
// Scene-flag bits the immediate effect draw leaves cleared (bit 4 is mirrored into bit 11).
constexpr std::uint32_t EffectDrawClearedSceneFlags = (1u << 1) | (1u << 4) | SceneFlag::FixedCamera;

// A null entry counts as switched off, so the walks can dereference whatever passes this test.
bool SwitchedOff(const C::Modifier* modifier) {
    return !modifier || (modifier->flags & C::ModifierStateGroup);
}

// Both walks start with this gate, so an object skipped before its draw is skipped after it too,
// as long as its flag word and list stay the same.
bool LooksAtModifiers(const vur::ziz::GameObject* object) {
    return object && !object->modifiers.empty() && (object->flagWord & LateObjectModifiers);
}

// The draw context reaches the renderer through a further pointer; a null at either level gives a
// null renderer, which callers have to test.
PcRenderContext* RendererOf(const ModifierCapture& capture) {
    return capture.objects && capture.objects->renderer ? *capture.objects->renderer : nullptr;
}

// Type 6 counts outside the first game; in the third only once the frame's late phase began.
bool VisionSelectorApplies(const C::Modifier& modifier, const PcRenderContext* renderer, int game) {
    if (game == 0 || !Shadows::SelectsCloak(modifier))
        return false;
    // The second game passes here even without a renderer. BeginVisionEffect then returns false,
    // so the missing renderer is reported as a failure instead of being passed over.
    return game != 2 || (renderer && renderer->worldFrame.visionState[3]);
}

// A heat-shimmer visual queues its source at the object, scaled by the top of the renderer's transform
// stack.
bool QueueStackHeatSource(const PcRenderContext& renderer, const vur::ziz::GameObject& object,
                          const C::Modifier& modifier) {
    const TransformStack& stack = renderer.transformStack;
    return FX::ScreenEffects::QueueModifierHeatSource(modifier, object.worldTransform.matrix.Translation(),
                                                      stack.values[stack.top], stack.flags[stack.top]);
}

struct VisionSelector {
    std::int32_t value = 0;
    std::uint8_t alpha = 0;
};

VisionSelector VisionOf(const C::Modifier& modifier) {
    VisionSelector out;
    const auto* fx = C::PayloadAs<C::FxController>(modifier);
    if (fx && fx->a) {
        // The value keeps the full number while the alpha is clamped: 300 gives value 300 and
        // alpha 255, where plain narrowing would give 44. Without a payload, or without its first
        // part, both stay 0.
        out.value = static_cast<std::int32_t>(fx->a->values[0]);
        out.alpha = static_cast<std::uint8_t>(std::min<std::uint32_t>(fx->a->values[0], 255));
    }
    return out;
}

void SetVisionFlag(const ModifierCapture& capture, std::uint8_t value) {
    // The flag slot is optional; without one the renderer's vision state is still set and cleared.
    if (capture.objects && capture.objects->visionEffect)
        *capture.objects->visionEffect = value;
}

// Both failing tests come first, so a false return leaves the renderer's vision fields, the
// owner's flag and the capture as this function found them. Once the capture has begun, a profile
// that was not created or a null device only skips its own step.
bool BeginVisionEffect(ModifierCapture& capture, const C::Modifier& modifier) {
    PcRenderContext* renderer = RendererOf(capture);
    if (!renderer || !BeginVisionCapture(renderer))
        return false;
    const VisionSelector vision = VisionOf(modifier);
    renderer->worldFrame.visionState[1] = 1;
    renderer->worldFrame.visionState[2] = 1;
    renderer->worldFrame.visionDraw[0] = 1;
    renderer->worldFrame.visionDraw[1] = vision.alpha;
    renderer->worldFrame.visionDraw[2] = 1;
    if (renderer->pixelShaders.created[VisionProfile])
        PcRenderContext::BindPixelShaderProfile(renderer, VisionProfile);
    // The value goes into the fourth component of pixel constant register 7 as a fraction of 255:
    // 51 gives 0.2. It is the unclamped value, so 510 gives 2.0.
    const float constant[4] = {0.0f, 0.0f, 0.0f, static_cast<float>(vision.value) / 255.0f};
    if (renderer->device)
        DeviceState::SetPixelShaderConstantF(renderer->device, 7, constant, 1);
    SetVisionFlag(capture, 1);
    capture.visionValue = vision.value;
    capture.visionAlpha = vision.alpha;
    return true;
}

// Needs a non-null renderer. The default stages are set only when pixel-shader profile 0 was
// created.
void RestoreDefaultStages(PcRenderContext* renderer) {
    if (renderer->device && renderer->pixelShaders.created[0])
        SetDefaultTextureStages(renderer->device);
}

// Undoes the begin step without looking at whether one took place, so it can also run when nothing
// was begun. Only the renderer part depends on a renderer; the flag and the capture are reset in
// either case.
void EndVisionEffect(ModifierCapture& capture) {
    PcRenderContext* renderer = RendererOf(capture);
    if (renderer) {
        // visionState[1], which the begin step also sets, is left at 1 here.
        renderer->worldFrame.visionState[2] = 0;
        for (std::uint8_t& b : renderer->worldFrame.visionDraw)
            b = 0;
        // The effect bound its shader profile and constant outside the cached render mode. Marking
        // all groups, the last draw flags and the vertex key as stale keeps the next draw from
        // relying on that cache.
        renderer->renderMode.dirtyGroups = 0xFFFFFFFFu;
        renderer->renderMode.lastDrawFlags = 0xFFFFFFFFu;
        renderer->vertexShaders.keyDirty = true;
        RestoreDefaultStages(renderer);
    }
    SetVisionFlag(capture, 0);
    capture.visionValue = 0;
    capture.visionAlpha = 0;
}

// The first game's effect drawn now: its scattered batches under the view frame's current world
// transform, each layer of a batch's material (one default layer without one).
void DrawEffectNow(PcRenderContext* renderer, vur::ziz::GameObject& object, FX::EffectShape::Parameters& effect,
                   const LateWorkSources& sources) {
    if (!renderer->device || !renderer->viewFrame || !sources.mesh || !sources.positions ||
        sources.positions->empty())
        return;
    // Held until the function returns, so the transform upload, the layer draws and the state
    // reset stay together under one lock.
    DeviceLock lock;
    const World::ViewProjection& view = *renderer->viewFrame;
    // The camera matrix is built by hand from the frame: the three rows are copied and the
    // position is negated, so a position of (10, 0, 5) gives a translation of (-10, 0, -5).
    // Combined with the current world, it gives the transform the geometry is generated for.
    Math::Transform::Value camera = Math::Transform::Value::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            camera.m[r][c] = view.frame.rows[r][c];
    camera.SetTranslation({-view.frame.position[0], -view.frame.position[1], -view.frame.position[2]});
    Math::Transform::Value viewWorld;
    Math::Transform::Flags viewWorldFlags;
    Math::Transform::MultiplyCopies(viewWorldFlags, viewWorld, view.currentWorld, view.currentWorldFlags, camera,
                                    view.frame.flags);
    FX::EffectGeometry::ScatterMesh mesh = FX::EffectGeometry::ScatterMesh::Of(*sources.mesh);
    // The mesh record supplies the remaining data, but the positions are replaced by those kept
    // for the object's effects, which is why an empty list was refused above.
    mesh.positions = *sources.positions;
    static FX::EffectGeometry::ScatterWork work;
    const auto batches = FX::EffectGeometry::GenerateEffectGeometry(
        object, effect, mesh, viewWorld, viewWorldFlags, {}, object.bytes.particleDraw, work);
    // DrawMeshLayer takes no transform, so the world transform has to be uploaded before the first
    // batch and serves them all.
    UploadWorldTransform(renderer, view.currentWorld, view.currentWorldFlags);
    RestoreDefaultStages(renderer);
    for (const FX::EffectGeometry::Batch& batch : batches) {
        const vur::ziz::NodeGeometry& g = batch.geometry;
        const GeneratedMesh generated{g.positions, g.uvs, g.indices, g.colours};
        if (!batch.material || batch.material->layers.empty()) {
            DrawMeshLayer(renderer, batch.material, generated, nullptr);
            continue;
        }
        for (const MaterialLayer& layer : batch.material->layers)
            DrawMeshLayer(renderer, batch.material, generated, &layer);
    }
    // The layer draws changed the texture, binding and material state, so the vertex key and all
    // groups are marked for renewal before anything else is drawn.
    renderer->vertexShaders.keyDirty = true;
    renderer->renderMode.dirtyGroups = 0xFFFFFFFFu;
    SetSceneFlags(renderer, renderer->flagWords.scene & ~EffectDrawClearedSceneFlags);
    RestoreDefaultStages(renderer);
}

void RunEffectModifier(ModifierCapture& capture, vur::ziz::GameObject& object, C::Modifier& modifier,
                       const PlacedTransform& objectMatrix, const LateWorkSources& sources,
                       const PlacedTransform* transformOverride, const SortedPoseSource* pose) {
    auto* effect = C::PayloadAs<FX::EffectShape::Parameters>(modifier);
    if (!effect || !sources.mesh || !sources.positions)
        return;
    PcRenderContext* renderer = RendererOf(capture);
    const bool pass = renderer && (renderer->flagWords.scene & SceneFlag::NoLighting);
    // The class decides the route: 1 goes to the sorted list, 2 is drawn at once, and other values
    // draw nothing. Without a renderer the pass flag is false and the effect is still classified.
    const int mode = FX::EffectGeometry::ClassifyFade(*effect, object.bytes.particleDraw, pass);
    if (mode == 1 && capture.objects) {
        // Used when the caller gives no override, so the sorted entry always has a transform. This
        // route also works without a renderer, with render flags of 0.
        const PlacedTransform own{object.worldTransform.matrix, object.worldTransform.flags};
        QueueSortedObjectDraw(*capture.objects, &object, objectMatrix, transformOverride ? *transformOverride : own,
                              renderer ? renderer->flagWords.render : 0, pose);
    } else if (mode == 2 && renderer && object.visual) {
        DrawEffectNow(renderer, object, *effect, sources);
    }
}

// Copies instead of moving because the quads belong to the controller, which keeps them after the
// entry is queued. Assigning replaces earlier contents, and the colours keep their bit patterns in
// float storage.
void CopyQuadList(const vur::ziz::NodeGeometry& from, EffectGeometrySet& to) {
    to.positions.assign(from.positions.begin(), from.positions.end());
    to.second.assign(from.uvs.begin(), from.uvs.end());
    to.third.resize(from.colours.size());
    for (std::size_t i = 0; i < from.colours.size(); ++i)
        to.third[i] = std::bit_cast<float>(from.colours[i]);
    to.indices.assign(from.indices.begin(), from.indices.end());
    to.flag = from.flag;
}

// An effect controller of layout 0 to 5 on an object with a visual graphic: its strands and caps seen from
// the view frame's camera, queued with the modifier's material for the effect-geometry step.
void QueueStrands(PcRenderContext* renderer, FrameQueues* queues, vur::ziz::GameObject& object, C::Modifier& modifier,
                  const PlacedTransform& objectMatrix) {
    auto* controller = C::PayloadAs<C::GeneratedSurfaceController>(modifier);
    if (!controller || controller->parameters[0] > LastStrandLayout || !object.visual || !object.visual->graphicTree ||
        !renderer || !renderer->viewFrame || !queues)
        return;
    const World::ViewProjection& view = *renderer->viewFrame;
    // Strands are drawn under the view's current world, while the matrix passed in is stored
    // separately as the object's transform.
    const PlacedTransform drawTransform{view.currentWorld, view.currentWorldFlags};
    const World::TransformValue camera = FX::EffectGeometry::CameraOfView(ViewMatrixFromCamera(ViewCameraRecord(view)));
    // Built before the entry is appended, so a failed build leaves no empty entry in the queue.
    if (!FX::EffectGeometry::BuildModifierStrands(object, modifier, camera))
        return;
    EffectGeometryQueueEntry& entry = queues->effectGeometry.emplace_back();
    entry.object = &object;
    CopyQuadList(controller->strands.strandQuads, entry.first);
    CopyQuadList(controller->strands.capQuads, entry.second);
    entry.material = C::ModifierGraphicTree(modifier);
    entry.objectTransform = objectMatrix;
    entry.drawTransform = drawTransform;
    // Cleared only once the strands are queued; each earlier return leaves the rebuild mark as it
    // was.
    controller->strands.discRebuild = 0;
}

} // namespace

// Only fields marked as set are written, so several records can share a slot: one giving u and a
// later one giving v leave both in place, and if both give u the later wins. offsetsPresent is
// only raised here, never lowered.
void AccumulateRenderParameters(const RenderParameterRecord& record, RenderParameterSet& set) {
    if (record.slot >= RenderParameterSet::Slots)
        return;
    if (record.uSet)
        set.uOffsets[record.slot] = record.u;
    if (record.vSet)
        set.vOffsets[record.slot] = record.v;
    if (record.alphaSet)
        set.alphas[record.slot] = {record.alpha, record.alphaSet};
    if (record.offsetsPresent)
        set.offsetsPresent = 1;
}

RenderParameterRecord RenderParameterRecordOf(const World::Components::ValueAnimator& animator) {
    RenderParameterRecord record;
    record.slot = animator.value;
    record.u = animator.outputA;
    record.uSet = animator.outputAValid;
    record.v = animator.outputB;
    record.vSet = animator.outputBValid;
    record.alpha = animator.frameIndex;
    record.alphaSet = animator.frameValid;
    record.offsetsPresent = animator.changed;
    return record;
}

bool NoteModifierObject(ModifierCapture& capture, vur::ziz::GameObject* object, RenderParameterSet& set) {
    if (!LooksAtModifiers(object))
        return true;
    const int game = Core::CurrentGame();
    PcRenderContext* renderer = RendererOf(capture);
    for (const C::Modifier* m : object->modifiers) {
        if (SwitchedOff(m))
            continue;
        if (m->kind == EffectSelector && m->payload) {
            // A failure ends the walk at once, but parameters gathered from earlier modifiers stay
            // in the set.
            if (VisionSelectorApplies(*m, renderer, game) && !BeginVisionEffect(capture, *m))
                return false;
            continue;
        }
        // A value animator's outputs are the object's render parameters; no modifier kind carries a
        // lighting record (see docs/dx9.md).
        if (m->kind == C::ValueAnimatorKind && m->payload)
            AccumulateRenderParameters(RenderParameterRecordOf(*C::PayloadAs<C::ValueAnimator>(*m)), set);
    }
    return true;
}

void QueueObjectLateWork(ModifierCapture& capture, vur::ziz::GameObject* object, RenderParameterSet& set,
                         const PlacedTransform& objectMatrix, const LateWorkSources& sources,
                         const PlacedTransform* transformOverride, const SortedPoseSource* pose) {
    if (!LooksAtModifiers(object))
        return;
    const int game = Core::CurrentGame();
    PcRenderContext* renderer = RendererOf(capture);
    FrameQueues* queues = capture.objects ? capture.objects->queues : nullptr;
    // Modifiers act in list order.
    for (C::Modifier* m : object->modifiers) {
        if (SwitchedOff(m))
            continue;
        switch (m->kind) {
        case EffectKind:
            if (game == 0)
                RunEffectModifier(capture, *object, *m, objectMatrix, sources, transformOverride, pose);
            break;
        case StrandKind:
            QueueStrands(renderer, queues, *object, *m, objectMatrix);
            break;
        case EffectSelector:
            // A selector that queued a heat source is finished here and does not reach the vision
            // test.
            if (renderer && QueueStackHeatSource(*renderer, *object, *m))
                break;
            // The same test as before the draw, so visionState[3] must keep its value between the
            // two walks for an effect begun in the third game to be ended.
            if (m->payload && VisionSelectorApplies(*m, renderer, game))
                EndVisionEffect(capture);
            break;
        case ParameterResetKind:
            // NoteModifierObject ignores this kind, so the gathered parameters survive until this
            // later walk and are dropped only here.
            set.Clear();
            break;
        case LinkedKind:
            // The trail is drawn under the object's matrix, unlike strands, which use the view's
            // current world.
            if (queues)
                QueueTrailDraw(*object, *m, renderer, objectMatrix, queues->linkedGeometry);
            break;
        default:
            break;
        }
    }
}

} // namespace Engine::Render::DX9
