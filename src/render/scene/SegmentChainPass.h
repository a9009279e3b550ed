// The third game's segment chain: the active chain's ribbon drawn into the scene frame.
#pragma once

#include "core/math/Matrix4.h"
#include "render/SceneFrame.h"

namespace Engine::Render {

// Third game only, and not while the rewind recorder plays back. The ribbon is drawn untransformed with
// its graphic object's material (a material list gives its first element); a chain without a ribbon, a
// material or indices draws nothing.
void SubmitSegmentChain(const Math::Matrix4& viewProjection, SceneFrame& frame);

} // namespace Engine::Render
