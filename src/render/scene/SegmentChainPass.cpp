#include "render/scene/SegmentChainPass.h"

#include "core/AppState.h"
#include "render/Material.h"
#include "render/scene/FrameGeometry.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/rewind/Rewind.h"

#include <utility>

namespace Engine::Render {

namespace {

namespace SC = World::SegmentChain;

// Kept from frame to frame so that the ribbon's lists keep their room.
struct SegmentChainScratch {
    SC::TrailDrawRecord record;
    NodeGeometry geometry;
};

SegmentChainScratch& ChainScratch() {
    static SegmentChainScratch scratch;
    return scratch;
}

// The record's lists are lent to the node geometry for the draw and taken back after it.
void LendRibbonLists(SC::TrailDrawRecord& record, NodeGeometry& geometry) {
    std::swap(record.positions, geometry.positions);
    std::swap(record.textureCoordinates, geometry.uvs);
    std::swap(record.indices, geometry.indices);
    std::swap(record.colours, geometry.colours);
}

} // namespace

void SubmitSegmentChain(const Math::Matrix4& viewProjection, SceneFrame& frame) {
    if (Core::CurrentGame() != 2 || World::Rewind::PlaybackClockMicros())
        return;
    const SC::Controller* chain = SC::CurrentChain();
    SegmentChainScratch& scratch = ChainScratch();
    if (!chain || !chain->BuildRenderData(scratch.record) || scratch.record.indices.empty())
        return;
    Material* material = MaterialElement(scratch.record.graphic, 0);
    if (!material)
        return;
    DrawPlacement placement;
    placement.viewProjection = viewProjection;
    NodeGeometry::Clear(scratch.geometry);
    LendRibbonLists(scratch.record, scratch.geometry);
    AppendMaterialMesh(scratch.geometry, material, placement, frame, false, ObjectDrawOptions{});
    LendRibbonLists(scratch.record, scratch.geometry);
}

} // namespace Engine::Render
