// A generated mesh's vertices and indices written into the scene frame's lists, for AppendMesh. A corner
// whose UV index is not its vertex's splits the vertex: the vertex's first use keeps its UV index, a use
// with another gets a copy of the vertex appended.
#pragma once

#include "render/SceneFrame.h"
#include "render/scene/FrameGeometry.h"

#include <cstdint>
#include <vector>

namespace Engine::Render {

// One vertex per position (x, y, z): a missing UV entry gives (0, 0), a missing colour the neutral one, a
// missing normal (0, 0, 0). Colours are swapped to the renderers' order unless the geometry's flag says they
// are in it; the second colour is the first, the third the first XOR 0x808080; no skin.
void AppendMeshVertices(const NodeGeometry& geometry, std::vector<SceneVertex>& list);

// The indices of the geometry's whole triangles over its vertices appended at base, a triangle with an
// index out of range skipped; the copies of split vertices go to the end of the frame's vertices.
void AppendMeshIndices(const NodeGeometry& geometry, std::uint32_t base, SceneFrame& frame);

} // namespace Engine::Render
