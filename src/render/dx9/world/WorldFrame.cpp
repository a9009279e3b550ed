/*
 * Drives one frame: empties the lists left from the last one, clears the target, puts camera, fog
 * and lights into the context, then runs the passes in sequence. The context and the frame queues
 * carry data between steps, so moving a pass changes what it finds there. One ObjectDrawFrame
 * serves the main pass, the node phases and the vision objects, so state set on it for one pass
 * has to be reset before the next. Scene flags go through SetSceneFlags, which keeps the view
 * frame's copy in step.
 */
#include "render/dx9/world/WorldFrame.h"

#include "ai/machine/ValueTypes.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "fx/EmitterHistory.h"
#include "fx/screen/HeatShimmer.h"
#include "render/CameraView.h"
#include "render/SceneTrails.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/ContextSlots.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/modifiers/ModifierLateWork.h"
#include "render/dx9/objects/SceneObjectDraw.h"
#include "render/dx9/particles/ParticlePass.h"
#include "render/dx9/rift/RiftVortexPasses.h"
#include "render/dx9/sorted/SortedDrawList.h"
#include "render/dx9/world/CameraOperations.h"
#include "render/dx9/world/FogOperations.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/NodeListPhase.h"
#include "render/dx9/world/SegmentChainPass.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/LightsInterface.h"
#include "render/scene/VisualIterator.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewFrustum.h"
#include "world/view/ViewProjection.h"
#include "world/view/ViewVisibility.h"

namespace Engine::Render::DX9 {

namespace {

using vur::render::JournalStep;
using vur::render::PcRenderContext;

Math::Transform::Value CameraRecordOf(const Math::Matrix4& matrix) {
    Math::Transform::Value value;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            value.m[r][c] = matrix.m[r][c];
    return value;
}

// The node-phase callback: an object a node wants drawn is a nested draw in the node phase, with lighting
// allowed only while the scene flags (as the phase set them) leave bit 2 clear.
void RunNodePhase(PcRenderContext* context, vur::ziz::WorldContainer& world, int list,
                  ObjectDrawFrame& objects, const Math::Transform::Value& camera, float fov) {
    JournalStep(list == vur::ziz::AutoList       ? "node phase 0"
                : list == vur::ziz::ExplicitList ? "node phase 1"
                                                 : "node phase 2");
    // Reads the scene flags from the context at each call, not once here, so a change the phase
    // makes before forwarding an object is seen by that object's draw.
    const NodeObjectDraw forward = [&objects, context](vur::ziz::GameObject* object) {
        DrawNodeObject(objects.State(), objects.Forwarder(), context->flagWords.scene, object);
    };
    RenderManagerNodeListPhase(context, world, world.nodeLists[list], list, &camera, fov, forward);
}

// Node phase 1 draws its list under a fixed camera looking down the world's -y axis; the view frame is
// put back afterwards.
void RunFixedCameraPhase(PcRenderContext* context, vur::ziz::WorldContainer& world, ObjectDrawFrame& objects,
                         const Math::Transform::Value& camera, float fov) {
    World::ViewProjection* view = context->viewFrame;
    // With nothing listed, or no view to swap, the phase still runs and notes its step, but the
    // camera change and the flag are skipped.
    if (world.nodeLists[vur::ziz::ExplicitList].empty() || !view) {
        RunNodePhase(context, world, vur::ziz::ExplicitList, objects, camera, fov);
        return;
    }
    // The whole view is saved, not just its axes, because the viewport and the derived frame data
    // are recomputed below. There is a single backup slot, so this swap must not be nested.
    World::ViewProjection& backup = context->viewFrameBackup;
    backup = *view;
    Math::Transform::Value fixed = Math::Transform::Value::Identity();
    // The camera axes in world terms: row 0 is -x, row 1 is -z and row 2, the viewing direction,
    // is -y. Row 3 keeps the identity's values.
    const float rows[3][4] = {{-1, -0.0f, -0.0f, 0}, {-0.0f, -0.0f, -1, 0}, {-0.0f, -1, -0.0f, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            fixed.m[r][c] = rows[r][c];
    Math::Transform::Flags flags{1, 1, 0};
    Math::Transform::Classify(flags, fixed);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            view->frame.rows[r][c] = fixed.m[r][c];
    view->frame.position[0] = view->frame.position[1] = view->frame.position[2] = 0.0f;
    view->frame.flags = flags;
    // Same order as at the start of the frame: viewport, then rebuild, then transform stack, so
    // that each step follows the change to the axes and position.
    PcRenderContext::ComputeViewport(context, view);
    view->frame.Rebuild();
    PcRenderContext::ResetTransformStack(context);
    // The flag is added to the current word and later masked out, which leaves the other bits as
    // the phase left them. It is cleared while the fixed view is still in place; the restore then
    // brings back the saved view's own flag byte.
    SetSceneFlags(context, context->flagWords.scene | SceneFlag::FixedCamera);
    RunNodePhase(context, world, vur::ziz::ExplicitList, objects, camera, fov);
    SetSceneFlags(context, context->flagWords.scene & ~SceneFlag::FixedCamera);
    *view = backup;
}

// The trails the frame's modifier passes listed join the frame's trail sources (emptied slots left out),
// in the order they were listed; the list is emptied.
void TakeSceneTrails(FrameQueues& queues) {
    SceneTrails& listed = CurrentSceneTrails();
    for (std::uint32_t i = 0; i < listed.count; ++i)
        if (listed.entries[i])
            queues.trailSources.push_back(static_cast<const World::Components::Trail*>(listed.entries[i]));
    listed.count = 0;
}

// Trails and vision-mask objects of the frame; nothing is drawn unless the vision mask can be prepared.
void DrawTrailsAndVisionMask(PcRenderContext* context, const Math::Transform::Value& camera,
                             ObjectDrawFrame& objects) {
    JournalStep("trails");
    FrameQueues& queues = WorldFrameQueues();
    TakeSceneTrails(queues);
    // Tested after the listed trails are taken, so the scene list is emptied even with the setting
    // off. Vision objects are not affected by the setting.
    if (!Config::CurrentSettings().video.vuzoEnabled)
        queues.trailSources.clear();
    if (queues.visionObjects.empty() && queues.trailSources.empty())
        return;
    // On failure the trail pointers are dropped, so nothing later in the frame can draw them
    // without a mask.
    if (!BeginVisionCapture(context)) {
        queues.trailSources.clear();
        return;
    }
    context->worldFrame.visionState[1] = 1;
    DrawTrails(context, camera);
    // The replay mark sits on the state shared with the node phases that follow, so it must be
    // taken off again once the vision objects are drawn.
    objects.State().visionReplay = true;
    for (vur::ziz::GameObject* object : queues.visionObjects)
        objects.Draw(object, ObjectEntry::Nested);
    objects.State().visionReplay = false;
    context->worldFrame.visionState[2] = 0;
    // Marks every group dirty, so later draws do not rely on render state from before the mask was
    // drawn.
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
}

} // namespace

// Replaces the whole word: callers pass the current flags with a bit added or masked out. Without
// a view frame only the word changes.
void SetSceneFlags(PcRenderContext* context, std::uint32_t flags) {
    context->flagWords.scene = flags;
    if (context->viewFrame)
        context->viewFrame->frameFlags[1] = (flags & SceneFlag::FixedCamera) ? 1 : 0;
}

void RenderWorldFrame(PcRenderContext* context) {
    FrameQueues& queues = WorldFrameQueues();
    // 1-5: the frame is cleared whether or not a world is drawn.
    queues.trailSources.clear();
    CurrentSceneTrails().count = 0;
    // Done before the device test below, so a frame that cannot be drawn does not keep the last
    // frame's halo queries.
    if (context)
        context->haloOcclusion.queue.clear();
    // Written even when the context is null, so the slot does not go on naming an earlier context.
    vur::render::FrameContextSlot() = context;
    if (!context || !context->device)
        return;
    for (std::uint8_t& state : context->worldFrame.visionState)
        state = 0;
    JournalStep("frame target");
    FrameTarget::Begin(context->frameTarget);
    JournalStep("clear");
    // Colour and stencil go to zero and depth to 1.0, the far end of the range.
    context->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    ApplyConfiguredFog(context);
    ++context->clearedWorldFrames;
    // The order matters: the viewport is computed from the updated size, and the frame is rebuilt
    // after it.
    PcRenderContext::UpdateViewFrameSize(context);
    PcRenderContext::ComputeViewport(context, context->viewFrame);
    if (context->viewFrame)
        context->viewFrame->frame.Rebuild();
    PcRenderContext::ResetTransformStack(context);
    context->boundedLists[0].items.clear();
    vur::ziz::WorldContainer* world = World::RenderedWorld();
    if (!world) {
        JournalStep("frame context");
        vur::render::FrameContextSlot() = context;
        return;
    }
    const int game = Core::CurrentGame();

    // 6-14: camera, view, fog, lights and visibility.
    world->view.projection = World::InitialisedViewProjection();
    JournalStep("camera");
    const CameraView camera = InterpolatedCamera(*world);
    const Math::Transform::Value cameraRecord = CameraRecordOf(camera.viewMatrix);
    const float fov = world->EffectiveFov();
    ApplyCamera(context, cameraRecord, fov);
    FX::ScreenEffects::BeginHeatSourceFrame();
    // Has to come before the first world draw, because it decides whether the scene goes to the
    // off-screen target. The answer is kept for later steps.
    context->screenEffectBytes.sceneCaptured = BeginPostFxCapture(context) ? 1 : 0;
    context->worldFrame.thirdGame = game == 2 ? 1 : 0;
    for (auto& list : context->boundedLists)
        list.items.clear();
    context->poolB.Recycle();
    // The second game's draws are recorded for the shadow maps of the player, drawn at the frame's end.
    vur::ziz::GameObject* const shadowMapPlayer =
        game == 1 ? World::Objects::LiveFromToken(AI::Designated.slot[0]) : nullptr;
    // Stays set while the frame's objects are drawn and is reset to null after the shadow maps, so
    // the pointer does not outlive the frame.
    context->worldFrame.shadowMapReference = shadowMapPlayer;
    JournalStep("fog");
    // Without a record fog is explicitly configured off, or the previous frame's fog would stay in
    // force.
    if (const FogRecord* fog = FindFogRecord(nullptr))
        ConfigureFog(context, fog->enabled, fog->colour, fog->start, fog->end, fog->maximum);
    else
        ConfigureFog(context, 0, 0, 0.0f, 0.0f, 0.0f);
    JournalStep("lights");
    std::vector<const void*>& gathered = context->frameLights;
    gathered.clear();
    GatherFrameLights(*world, game, Config::CurrentSettings().video.shadowQuality != 0, gathered);
    BoundedList& lights = context->boundedLists[2];
    // Null lights are skipped and those past the limit dropped in gathering order: with a limit of
    // 8 and 10 valid lights the first 8 are kept, while frameLights still holds all 10.
    for (const void* light : gathered)
        if (light && lights.items.size() < lights.limit)
            lights.items.push_back(light);
    World::QueryObjectsInView(world, &cameraRecord, fov, 1);
    UpdateShadowTextureMatrices(context);
    BeginObjectShadowFrame(context);

    // 15-18: queues, deferred draws, emitters and view state.
    queues.BeginFrame();
    // Begun before the main pass so that its emissive draws can be deferred; the guard's
    // destructor ends them if a pass throws.
    DeferredDrawsGuard deferred(context);
    FX::Particles::CaptureEmitterTransforms(world);
    // The objects' culled and forced-hidden bytes from this frame's (interpolated) camera, as the Vulkan
    // frame sets them.
    world->UpdateObjectViewState(World::BuildViewFrustum(cameraRecord, fov));
    context->worldFrame.worldPass = 1;

    // 19-26: the main pass and the passes that drain it.
    JournalStep("main pass");
    ObjectDrawFrame objects(context, cameraRecord, fov);
    // Points into objects, so it is declared after it: locals are destroyed in reverse order, and
    // the scope ends while the callback still exists.
    const ParticleTemplateDrawScope particleTemplates(&objects.Callback());
    VisualIterator visuals(world->drawList);
    while (vur::ziz::GameObject* object = visuals.Next())
        objects.Draw(object, ObjectEntry::Listed);
    DrawParticleSystems(context, *world, cameraRecord);
    // A failure is logged and the frame goes on without stopping.
    if (game == 0 && !ProjectObjectShadows(context))
        Log::Error("render: object shadow projection failed");
    JournalStep("optimised meshes");
    SetSceneFlags(context, context->flagWords.scene | SceneFlag::OptimizedMeshes);
    DrawOptimizedMeshQueue(context);
    SetSceneFlags(context, context->flagWords.scene & ~SceneFlag::OptimizedMeshes);
    DrawRiftVortexWorld(context, cameraRecord, fov);
    RunNodePhase(context, *world, vur::ziz::AutoList, objects, cameraRecord, fov);
    // Comes after the main pass and node phase 0, so emissive draws deferred by either are
    // included.
    if (!ReplayDeferredDraws(context))
        Log::Warn("render: deferred emissive pass failed");

    // 27-30: the late passes by game, node phase 2, queued geometry.
    if (game == 2) {
        // The third game draws its sorted list before the trails and mask, the others after them.
        // Segment chains are drawn in the third game alone.
        DrawSortedList(objects.Context());
        context->worldFrame.visionState[3] = 1;
        DrawTrailsAndVisionMask(context, cameraRecord, objects);
        DrawSegmentChains(context);
    } else {
        DrawTrailsAndVisionMask(context, cameraRecord, objects);
        DrawSortedList(objects.Context());
    }
    DrawVisionComposite(context);
    RunNodePhase(context, *world, vur::ziz::AutoHighList, objects, cameraRecord, fov);
    // Deferral is off just for the two geometry queues, so they draw at once: the deferred replay
    // has already run.
    context->screenEffectBytes.deferralEnabled = 0;
    JournalStep("queued geometry");
    DrawEffectGeometryQueue(context);
    DrawLinkedGeometryQueue(context);
    context->screenEffectBytes.deferralEnabled = 1;

    // 31-38: post-effects, halos, modifiers and water, screen effects, node phase 1.
    RunColourDiffusionStep(context);
    DrawRegisteredHalos(context);
    JournalStep("modifiers");
    RenderParameterSet modifierParameters;
    for (const ModifierObjectQueueEntry& entry : queues.modifierObjects) {
        if (!entry.object)
            continue;
        // The entry's own transform becomes the view's current world before the object is noted;
        // otherwise the object would be paired with the previous entry's placement.
        if (context->viewFrame) {
            context->viewFrame->currentWorld = entry.drawTransform.value;
            context->viewFrame->currentWorldFlags = entry.drawTransform.flags;
        }
        NoteModifierObject(*objects.Context().modifierPass, entry.object, modifierParameters);
    }
    GatherWater(context);
    // The third game's object shadows are projected at the end of the screen effects.
    DrawScreenEffects(context);
    DrawLetterbox(context);
    // After the screen effects and the letterbox, so this phase's objects are drawn over both.
    RunFixedCameraPhase(context, *world, objects, cameraRecord, fov);
    // Ends the deferred draws here rather than at the end of the function; the guard then has
    // nothing left to do.
    deferred.End();
    context->worldFrame.visionState[3] = 0;
    // The vortex's screen pass can cover the bars, so they are drawn again when it reports true.
    if (DrawRiftVortexScreen(context))
        DrawLetterbox(context);
    // Last of the draws, since the maps use what was recorded during the frame.
    if (game == 1)
        RenderShadowMaps(context, shadowMapPlayer);
    context->worldFrame.shadowMapReference = nullptr;

    // 40-41: the world's own camera stays in the renderer.
    JournalStep("world camera");
    // The passes used the interpolated camera; this puts back the world's uninterpolated one for
    // whatever reads the renderer between frames.
    ApplyCamera(context, CameraRecordOf(world->view.viewMatrix), fov);
    JournalStep("frame context");
    vur::render::FrameContextSlot() = context;
}

} // namespace Engine::Render::DX9
