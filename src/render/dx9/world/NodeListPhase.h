// The Direct3D 9 world frame's phases of the render-manager nodes: the Auto list in phase 0 (after the
// main, particle, optimised-mesh and rift-vortex passes), the AutoHigh list in phase 2 (after the late
// passes) and the Explicit list in phase 1 (last, under the fixed overlay camera). A phase draws its
// list in list order: each node that is shown (flag 0x1) and not suppressed (0x80) becomes geometry
// through the node generators and goes to the layered geometry draw, or is drawn by the screen-space
// draws. The walk holds the current and the next node, so a node removed while another is drawn stays
// alive until it is left; it stops when the world leaves the registry or the current node leaves the list.
#pragma once

#include "core/math/Transform.h"
#include "render/nodes/RenderManagerNode.h"

#include <cstddef>
#include <functional>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// The frame's object draw as the node phase forwards objects to it.
using NodeObjectDraw = std::function<void(vur::ziz::GameObject*)>;

// Draws one node list; the number of nodes that were shown and reached (0 without a renderer, for an
// unregistered world or an empty list). `camera` is the frame's camera record (null: none; the types
// that need one are skipped), `fov` the frame's field of view.
std::size_t RenderManagerNodeListPhase(vur::render::PcRenderContext* context, vur::ziz::WorldContainer& world,
                                       const vur::ziz::NodeList& list, int phase,
                                       const Math::Transform::Value* camera = nullptr, float fov = 0.0f,
                                       const NodeObjectDraw& drawObject = {});

// The object of a type-17 node handed to the frame's object draw (nothing when it is empty).
void ForwardNodeObject(const NodeObjectDraw& drawObject, vur::ziz::GameObject* object);

// The render flags and phase scene flags of the node draws.
namespace NodePhaseFlags {
inline constexpr std::uint32_t Layered = 0x0D22585Fu;
inline constexpr std::uint32_t Batches = 0x0C22585Fu;
inline constexpr std::uint32_t Wedges = 0x0D22597Fu;
inline constexpr std::uint32_t Grid = 0x0D22587Fu;
inline constexpr std::uint32_t Rays = 0x0C22585Fu;
// The render-flag word of the screen-anchored draws: bits 5 and 8 off, culling off.
constexpr std::uint32_t ScreenAnchored(std::uint32_t word) {
    return (word & ~0x120u) | 0x800u;
}
// The scene flags of one node: phases 1 and 2 take the phase value; phase 0 by the node's flag bits 2
// and 1 (bit 2 clear: 0x200 off; bit 2 alone: 0x200 on; both: 0x4 on).
constexpr std::uint32_t NodeScene(std::uint32_t phaseValue, int phase, std::uint16_t nodeFlags) {
    if (phase != 0)
        return phaseValue;
    if (!(nodeFlags & 0x4))
        return phaseValue & ~0x200u;
    if (!(nodeFlags & 0x2))
        return phaseValue | 0x200u;
    return phaseValue | 0x4u;
}
} // namespace NodePhaseFlags

} // namespace Engine::Render::DX9
