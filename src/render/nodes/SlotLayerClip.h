// What a slot batch's layer draws in place of the batch's triangles when its slot is the second gauge of
// a twin pair: the gauge clipped for the width of the layer's texture.
#pragma once

#include "render/nodes/SweepGauge.h"

#include <cstdint>

namespace vur::ziz {

// The slot's twin gauge clipped (RenderManagerNode::ClipTwinGauge) with the batch's colours for the width
// of the texture the layer's key resolves to. False (the layer draws the batch unchanged) without a gauge,
// below 2 texels or when nothing is left.
bool ClipSlotLayer(const NodeSlotGeometry& slot, const NodeSlotBatch& batch, std::uint32_t textureKey,
                   NodeClipMesh& out);

} // namespace vur::ziz
