// The debug tools' world-space triangles and lines drawn over the finished frame, depth-tested against
// the scene, inside a saved device state.
#pragma once

#include "debug/DebugOverlay.h"
#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/device/ContextGroups.h"

#include <vector>

namespace Engine::Render::DX9 {

void DrawDebugGeometry(IDirect3DDevice9* device, const Debug::OverlayGeometry& overlay);
void BuildOverlayViewMatrix(Matrix4x4& out, const Debug::OverlayGeometry& overlay);
// The overlay's projection for its field of view and size.
void BuildOverlayProjection(Matrix4x4& out, const Debug::OverlayGeometry& overlay);
// Draws vertices in calls of at most 8192 primitives of k vertices (a remainder is ignored).
void DrawVertexBatches(IDirect3DDevice9* device, const std::vector<Debug::OverlayGeometry::Vertex>& vertices,
                       D3DPRIMITIVETYPE type, unsigned k);

} // namespace Engine::Render::DX9
