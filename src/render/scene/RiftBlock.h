// The scene frame's rift block from the Rift transition's renderer parameters, read as the Direct3D 9
// rift passes read them: the swirl shows while the transition is visible, the departing picture is
// retained while it fades and the live scene stands for it while it is drawn; the fade (progress) and its
// extra time (spin offset) interpolated by the step fraction; the band, clamped to 9000 units above and
// below the eye, makes the block active only while the eye is inside and the clamp leaves a span.
#pragma once

#include "core/math/Matrix4.h"
#include "fx/rift/Transition.h"
#include "render/SceneFrame.h"

namespace Engine::Render {

void FillRiftBlock(RiftBlock& block, const FX::Rift::RendererParameters& parameters, float stepFraction,
                   float seconds, const Math::Matrix4& viewProjection, const float (&eye)[3]);

} // namespace Engine::Render
