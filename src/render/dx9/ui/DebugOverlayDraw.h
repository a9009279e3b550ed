// The debug geometry (world-space triangles and lines, debug/DebugGeometry.h) drawn over the finished
// frame, depth-tested against the scene, inside a saved device state, seen through the record's camera
// matrix, field of view and viewport.
#pragma once

#include "debug/DebugGeometry.h"
#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/device/ContextGroups.h"

#include <vector>

namespace Engine::Render::DX9 {

// Nothing without a device, without geometry or with a viewport of 0 x 0.
void DrawDebugGeometry(IDirect3DDevice9* device, const Debug::DebugGeometry& geometry);
// The view of the camera matrix (the scene's own: render/CameraProjection.h).
void BuildOverlayViewMatrix(Matrix4x4& out, const Debug::DebugGeometry& geometry);
// Direct3D 9's projection for the field of view and the viewport (4:3 for a height of 0).
void BuildOverlayProjection(Matrix4x4& out, const Debug::DebugGeometry& geometry);
// Draws vertices in calls of at most 8192 primitives of k vertices (a remainder is ignored).
void DrawVertexBatches(IDirect3DDevice9* device, const std::vector<Debug::DebugVertex>& vertices,
                       D3DPRIMITIVETYPE type, unsigned k);

} // namespace Engine::Render::DX9
