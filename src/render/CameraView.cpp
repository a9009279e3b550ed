/*
 * Chooses between the world's camera as it stands and a blend of its last two recorded steps. The
 * plain values are copied first, so they are what remains whenever the history cannot be used.
 */
#include "render/CameraView.h"

#include "core/Clock.h"
#include "render/Interpolation.h"
#include "world/containers/Containers.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::Render {

CameraView InterpolatedCamera(vur::ziz::WorldContainer& world) {
    const vur::ziz::ViewBlock& block = world.view;
    Interpolation::CameraHistory& h = world.cameraHistory;
    CameraView view;
    view.viewMatrix = block.viewMatrix;
    view.cameraObject = block.cameraObject;
    view.projection = block.projection;
    view.fov = block.fov;
    view.fovOverride = block.fovOverride;
    view.fovOverrideOn = block.fovOverrideOn;
    view.viewOverride = block.viewOverride;
    // Points into the world, so the view must not outlive it.
    view.history = &h;
    const Interpolation::CameraSnapshot& c = h.current;
    // The history must belong to this world, step and resync, and its newest snapshot must still
    // match the live camera. A camera moved or replaced since that snapshot is drawn where it is,
    // without sliding from the old place.
    const bool blend =
        h.valid && h.stampWorldToken != 0 && h.stampWorldToken == World::Containers::TokenOf(&world) &&
        h.stampResync == Interpolation::ResyncCount() && h.stampStep == Interpolation::StepCount() &&
        !Math::MatricesDiffer(block.viewMatrix.m, c.transform.matrix.m) && c.fov == block.fov &&
        c.cameraObject == block.cameraObject &&
        c.cameraToken == World::Objects::TokenOf(block.cameraObject) &&
        c.rewindFlag == (Interpolation::RewindPlaying() ? 1 : 0);
    if (!blend)
        return view;
    const float a = Core::Clock::StepFraction();
    World::TransformValue blended;
    Interpolation::BlendTransforms(blended, h.previous.transform, c.transform, a, &h.cache);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            view.viewMatrix.m[r][k] = blended.matrix.m[r][k];
    // With 1.0 before, 1.2 now and a fraction of 0.25, the field of view is 1.05.
    view.fov = h.previous.fov + (c.fov - h.previous.fov) * a;
    return view;
}

} // namespace Engine::Render
