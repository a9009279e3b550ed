// Putting a camera into the renderer and describing, culling and unprojecting against the view it makes.
// The camera record is a placement whose rows 0-2 are the camera's axes and row 3 its position; the view
// frame looks along its third row.
#pragma once

#include "core/math/Transform.h"

#include <array>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// Eye (3), the view's third row (3), the four side-plane normals in world space (12), orthographic
// offset, horizontal projection scale, pixel scale.
using ViewParameters = std::array<float, 21>;

// The camera record becomes the view frame's camera (rows -row0, -row2, -row1) with field of view `fov`
// over the renderer's back buffer; the viewport and transform stack follow it.
void ApplyCamera(vur::render::PcRenderContext* context, const Math::Transform::Value& camera, float fov);
// The camera record applied last; false, leaving `camera` as it was, when none was applied.
bool AppliedCamera(const vur::render::PcRenderContext* context, Math::Transform::Value& camera);
// The camera the frame applied last, applied again with the view's field of view (after passes that set
// their own transforms); false, doing nothing, when no camera was applied or there is no view frame.
bool ReapplyCamera(vur::render::PcRenderContext* context);
ViewParameters BuildViewParameters(const vur::render::PcRenderContext* context);
// True when the box, placed by the transform, lies wholly behind the eye or outside a side plane; true
// for missing arguments.
bool IsBoxOutsideView(const vur::render::PcRenderContext* context, const Math::Vec3* min,
                      const Math::Vec3* max, const Math::Transform::Value* transform,
                      const Math::Transform::Flags* flags);
// The world point of a screen pixel at view depth z (a perspective view scales by the depth).
Math::Vec3 ScreenPointToWorld(const vur::render::PcRenderContext* context, float x, float y, float z);

} // namespace Engine::Render::DX9
