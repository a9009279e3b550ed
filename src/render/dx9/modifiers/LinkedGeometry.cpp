/*
 * Builds a trail's ribbon from the owner's world matrix and the view frame's current world, then
 * moves the arrays into a new record at the end of the caller's queue. All tests come before the
 * append, so a modifier that gives no indices leaves the queue unchanged.
 */
#include "render/dx9/modifiers/LinkedGeometry.h"

#include "render/dx9/PcRenderContext.h"
#include "render/nodes/PartTrail.h"
#include "render/nodes/RenderManagerNode.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <bit>

namespace Engine::Render::DX9 {

namespace {

constexpr std::uint32_t LinkedTrailKind = 46;

} // namespace

void QueueTrailDraw(vur::ziz::GameObject& object, const World::Components::Modifier& modifier,
                    vur::render::PcRenderContext* renderer, const PlacedTransform& drawTransform,
                    std::vector<TrailDrawRecord>& queue) {
    vur::render::JournalStep("linked geometry");
    if (modifier.kind != LinkedTrailKind || !renderer || !renderer->viewFrame)
        return;
    const vur::ziz::PartTrail* trail = vur::ziz::RenderManagerNode::PartTrailOf(&modifier);
    if (!trail || !trail->Usable())
        return;
    const World::ViewProjection& view = *renderer->viewFrame;
    // Shared by all calls, so two calls must not overlap. The moves below empty it into the
    // record, and the final clear readies it for the next build.
    static vur::ziz::NodeGeometry built;
    vur::ziz::RenderManagerNode::BuildTrailGeometry(built, *trail, object.worldTransform.matrix, view.currentWorld);
    if (built.indices.empty())
        return;
    TrailDrawRecord& record = queue.emplace_back();
    record.object = &object;
    record.material = World::Components::ModifierGraphicTree(modifier);
    record.drawTransform = drawTransform;
    record.parameters = {view.currentWorld, view.currentWorldFlags};
    record.positions = std::move(built.positions);
    record.second = std::move(built.uvs);
    record.indices = std::move(built.indices);
    // The record holds floats, so the colour's 32 bits are carried over unchanged: 0x3F800000 is
    // stored as 1.0f, not as its numeric value.
    record.third.resize(built.colours.size());
    for (std::size_t i = 0; i < built.colours.size(); ++i)
        record.third[i] = std::bit_cast<float>(built.colours[i]);
    vur::ziz::NodeGeometry::Clear(built);
}

} // namespace Engine::Render::DX9
