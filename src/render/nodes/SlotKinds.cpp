/*
 * Turns one HUD slot into indexed, coloured triangles: BuildSlotGeometry resolves the screen
 * rectangle and passes it to the builder for the slot's kind. The image, planar-sweep and
 * wedge-sweep builders write positions and UVs once, then append a batch per visible layer, the
 * base image before the glow. Positions and UVs are indexed separately but colours go by position,
 * and Drawable checks a batch against those rules. TwinModeOf links two planar sweeps of one
 * panel, the second of which also returns its gauge.
 */
#include "core/AppState.h"
#include "render/nodes/RenderManagerNode.h"

#include <algorithm>
#include <cmath>

namespace vur::ziz {

namespace {

// The top byte is 0, so the value serves both as a layer's colour bits and as the transparent edge
// colour that layer fades to.
std::uint32_t SweepTint(const NodeSlot& slot) {
    return slot.tint ? 0x608000u : 0x808080u;
}

void BuildImageSlot(NodeSlotGeometry& out, const NodeSlotRect& r, const NodeSlot& slot, float opacity, int game) {
    out.positions = {r.x, r.y, r.z, r.x, r.y + r.h, r.z, r.x + r.w, r.y + r.h, r.z, r.x + r.w, r.y, r.z};
    // V runs against y: vMax belongs to r.y and vMin to r.y + r.h.
    out.uvs = {slot.uMin, slot.vMax, slot.uMin, slot.vMin, slot.uMax, slot.vMin, slot.uMax, slot.vMax};
    const std::uint32_t c = NodeSlot::LayerAlpha(slot, opacity);
    const bool alt = slot.altColour && game != 0;
    if (slot.imageA != -1)
        RenderManagerNode::AddImageQuadBatch(out, slot.rotateUv, slot.imageA, c | (alt ? 0x47575Fu : 0x808080u));
    if (slot.imageB != -1 && slot.value > 0.0f) {
        // The value acts as the layer's strength: 0.5 gives 127, and 1 or more gives 255 without
        // overflowing the byte.
        const std::uint8_t a = slot.value >= 1.0f ? 255 : static_cast<std::uint8_t>(slot.value * 255.0f);
        const std::uint32_t u = NodeSlot::ComposeAlpha(slot, opacity, a, 255);
        if (u != 0)
            RenderManagerNode::AddImageQuadBatch(out, slot.rotateUv, slot.imageB,
                                                 u | (alt && !slot.levelAlpha ? 0x000080u : 0x808080u));
    }
    if (slot.imageC != -1 && NodeSlot::LevelByte(slot) != 0) {
        const std::uint32_t glow = NodeSlot::GlowColour(slot, opacity);
        if (glow >> 24)
            RenderManagerNode::AddImageQuadBatch(out, slot.rotateUv, slot.imageC, glow);
    }
}

void BuildPlanarSweepSlot(NodeSlotGeometry& out, const NodeSlotRect& r, const NodeSlot& slot,
                          const NodeSlotPanel& panel) {
    const std::uint32_t m = RenderManagerNode::TwinModeOf(slot, panel);
    NodeSweepGauge gauge = NodeSweepGauge::Build(r.x, r.y, r.w, r.h, r.z, slot.value, m);
    out.positions = gauge.positions;
    out.uvs = gauge.uvs;
    const std::size_t n = gauge.VertexCount();
    const std::uint32_t t = SweepTint(slot);
    // An open sweep fades towards vertex 1 and the last vertex, whose edge colour has zero alpha;
    // the first twin keeps its last vertex at full colour. Requiring three vertices keeps both
    // indices valid and distinct.
    auto batch = [&](std::int8_t image, std::uint32_t colour, std::uint32_t edge, bool open) {
        NodeSlotBatch& b = out.batches.emplace_back();
        b.image = image;
        b.positionIndices = gauge.indices;
        b.uvIndices = gauge.indices;
        b.colours.assign(n, colour);
        if (n >= 3 && open) {
            b.colours[1] = edge;
            if (m != 1)
                b.colours[n - 1] = edge;
        }
    };
    const float opacity = panel.opacity;
    if (slot.imageA != -1)
        batch(slot.imageA, NodeSlot::LayerAlpha(slot, opacity) | t, t, std::fabs(gauge.value) < 0.999f);
    if (slot.imageC != -1 && !slot.tint && NodeSlot::LevelByte(slot) != 0) {
        const std::uint32_t glow = NodeSlot::GlowColour(slot, opacity);
        if (glow >> 24)
            batch(slot.imageC, glow, 0, slot.value < 0.999f);
    }
    if (m == 2) {
        out.hasGauge = true;
        // Has to follow the batches: the lambda reads gauge by reference, and this move takes its
        // lists away.
        out.gauge = std::move(gauge);
    }
}

} // namespace

bool NodeSlotGeometry::Drawable(const NodeSlotBatch& batch) const {
    const std::size_t vertices = positions.size() / 3;
    const std::size_t entries = uvs.size() / 2;
    // Colours are counted against positions, not UVs. A frame icon has 6 or 9 positions but 4 UV
    // entries, so each index list is checked against its own array.
    if (vertices < 3 || entries < 3 || batch.positionIndices.size() < 3 ||
        batch.positionIndices.size() != batch.uvIndices.size() || batch.colours.size() < vertices)
        return false;
    for (std::size_t k = 0; k < batch.positionIndices.size(); ++k)
        if (batch.positionIndices[k] >= vertices || batch.uvIndices[k] >= entries)
            return false;
    return true;
}

void RenderManagerNode::AddImageQuadBatch(SlotGeometry& out, bool rotateUv, std::int32_t image,
                                          std::uint32_t colour) {
    NodeSlotBatch& b = out.batches.emplace_back();
    b.image = image;
    b.positionIndices = {0, 1, 2, 0, 2, 3};
    // When turned, corners 0, 1, 2, 3 take UV entries 1, 2, 3, 0.
    b.uvIndices = rotateUv ? std::vector<std::uint16_t>{1, 2, 3, 1, 3, 0} : b.positionIndices;
    b.colours.assign(4, colour);
}

// Vertex 0 is the fan's centre in both lists. Both i and j need an entry in vertexUv.
void RenderManagerNode::AddWedgeTriangle(NodeSlotBatch& batch, const std::vector<std::uint16_t>& vertexUv,
                                         std::uint16_t i, std::uint16_t j) {
    batch.positionIndices.insert(batch.positionIndices.end(), {i, 0, j});
    batch.uvIndices.insert(batch.uvIndices.end(), {vertexUv[i], 0, vertexUv[j]});
}

// The slot is matched by address, so it must be the panel's own object; a copy gives 0. The first
// qualifying pair ends the search even for a slot outside it: if (1, 33) and (2, 34) both qualify,
// slot 34 gets 0.
std::uint32_t RenderManagerNode::TwinModeOf(const Slot& slot, const SlotPanel& panel) {
    if (Engine::Core::CurrentGame() != 1 || !SlotPanel::HasTwinGauges(panel))
        return 0;
    constexpr int Pairs[3][2] = {{1, 33}, {2, 34}, {3, 35}};
    auto sweep = [](const Slot* s) {
        return s && s->visible && s->kind == static_cast<std::uint32_t>(SlotKind::PlanarSweep);
    };
    for (const auto& pair : Pairs) {
        const Slot* first = panel.slots[pair[0]].get();
        const Slot* second = panel.slots[pair[1]].get();
        if (sweep(first) && sweep(second) && first->value >= 0.964f && second->value <= -0.999f)
            return &slot == first ? 1u : &slot == second ? 2u : 0u;
    }
    return 0;
}

void RenderManagerNode::BuildWedgeSweepSlot(SlotGeometry& out, const SlotRect& r, const Slot& slot, float opacity) {
    // The negated comparison also catches NaN, which leaves the geometry empty.
    if (!(slot.value > 0.0f))
        return;
    const float d = std::min(slot.value, 1.0f);
    // A partial sweep needs another 0.025 of a turn past d for its fading edge; from 0.975 on
    // there is no room for it, so the shape is closed instead.
    const bool full = d >= 0.975f;
    // The rectangle's x and y are the centre here, not a corner as for an image slot.
    const float cx = r.x, cy = r.y, hw = r.w * 0.5f, hh = r.h * 0.5f, z = r.z;
    // The texture covers one quarter and is mirrored into the others: (1, 0) at the centre, (1, 1)
    // at the middle of the top and bottom sides, (0, 0) at the middle of the left and right sides,
    // (0, 1) at the corners.
    out.uvs = {1, 0, 1, 1, 0, 1, 0, 0};
    std::vector<std::uint16_t> vertexUv = {0, 1};
    out.positions = {cx, cy, z, cx - TanOfGaugeTurn(0.025) * hw, cy - hh, z};
    static constexpr float Octants[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    static constexpr std::uint16_t OctantUv[8] = {1, 2, 3, 2, 1, 2, 3, 2};
    for (int i = 0; i < 8; ++i) {
        // Keeps the outline points strictly before d. For d = 0.3 the turns 0, 0.125 and 0.25
        // become vertices 2 to 4 and 0.375 ends the loop. A point equal to d is left to the code
        // below, which would otherwise duplicate it.
        if (i > 0 && !full && static_cast<float>(i) / 8.0f >= d)
            break;
        out.positions.insert(out.positions.end(), {cx + Octants[i][0] * hw, cy + Octants[i][1] * hh, z});
        vertexUv.push_back(OctantUv[i]);
    }
    if (!full) {
        // The octant that holds d, an exact boundary counting as the earlier one: 0.3 gives
        // ceil(2.4) - 1 = 2, and 0.25 gives 1.
        const int k = std::clamp(static_cast<int>(std::ceil(8.0f * d)) - 1, 0, 7);
        for (const double t : {static_cast<double>(d), static_cast<double>(d) + 0.025}) {
            static constexpr double Base[8] = {0.0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1.0};
            static constexpr double Sign[8] = {1, -1, 1, -1, 1, -1, 1, -1}; // t - base, or base - t
            // The angle is measured from the octant's quarter axis, so e is an offset along the
            // side in half extents. For d = 0.3 the axis is 0.25, giving 0.05 of a turn for the
            // solid point and 0.075 for the faded one, both on the side x = cx + hw.
            const float e = TanOfGaugeTurn(Sign[k] * (t - Base[k]));
            float x = cx, y = cy, u = 0.0f, v = 0.0f;
            switch (k) {
            case 0: x = cx + e * hw, y = cy - hh; break;
            case 1: x = cx + hw, y = cy - e * hh; break;
            case 2: x = cx + hw, y = cy + e * hh; break;
            case 3: x = cx + e * hw, y = cy + hh; break;
            case 4: x = cx - e * hw, y = cy + hh; break;
            case 5: x = cx - hw, y = cy + e * hh; break;
            case 6: x = cx - hw, y = cy - e * hh; break;
            default: x = cx - e * hw, y = cy - hh; break;
            }
            const bool acrossTopOrBottom = k == 0 || k == 3 || k == 4 || k == 7;
            u = acrossTopOrBottom ? 1.0f - e : 0.0f;
            v = acrossTopOrBottom ? 1.0f : e;
            out.positions.insert(out.positions.end(), {x, y, z});
            out.uvs.insert(out.uvs.end(), {u, v});
        }
        // The loop added UV entries 4 and 5 after the four fixed ones. vertexUv must stay as long
        // as the position list, since the fan below is driven by its size.
        vertexUv.insert(vertexUv.end(), {4, 5});
    }
    NodeSlotBatch triangles;
    // A full turn leaves out vertex 1 and joins vertex 9 back to 2; with the seven triangles from
    // the loop this closes the ring.
    if (full)
        AddWedgeTriangle(triangles, vertexUv, 9, 2);
    for (std::uint16_t j = full ? 2 : 1; j + 1u < vertexUv.size(); ++j)
        AddWedgeTriangle(triangles, vertexUv, j, static_cast<std::uint16_t>(j + 1));
    const std::size_t n = out.positions.size() / 3;
    const std::uint32_t t = SweepTint(slot);
    triangles.colours.assign(n, NodeSlot::LayerAlpha(slot, opacity) | t);
    // The two outermost vertices become transparent, which softens both ends of the sweep. For d =
    // 0.3 they are 1 and 6 of seven.
    if (!full) {
        triangles.colours[1] = t;
        triangles.colours[n - 1] = t;
    }
    if (slot.imageA != -1) {
        // Copied rather than moved, because the glow reuses the same triangles.
        NodeSlotBatch& base = out.batches.emplace_back(triangles);
        base.image = slot.imageA;
    }
    if (NodeSlot::LevelByte(slot) != 0 && slot.imageC != -1 && !slot.tint) {
        const std::uint32_t glow = NodeSlot::GlowColour(slot, opacity);
        if (glow >> 24) {
            NodeSlotBatch& g = out.batches.emplace_back(std::move(triangles));
            g.image = slot.imageC;
            std::fill(g.colours.begin(), g.colours.end(), glow);
            // Equivalent to a sweep that is not full, since d is the value capped at 1.
            if (slot.value < 0.975f) {
                g.colours[1] = 0;
                g.colours[n - 1] = 0;
            }
        }
    }
}

// A record without batches is a normal result, for example for a wedge sweep at value 0 or an
// unlisted kind.
RenderManagerNode::SlotGeometry RenderManagerNode::BuildSlotGeometry(const SlotScreen& screen, const Slot& slot,
                                                                     const SlotPanel& panel) {
    SlotGeometry out;
    const SlotRect r = SlotScreenRect(screen, slot, panel);
    switch (static_cast<SlotKind>(slot.kind)) {
    case SlotKind::Image: BuildImageSlot(out, r, slot, panel.opacity, Engine::Core::CurrentGame()); break;
    case SlotKind::PlanarSweep: BuildPlanarSweepSlot(out, r, slot, panel); break;
    case SlotKind::WedgeSweep: BuildWedgeSweepSlot(out, r, slot, panel.opacity); break;
    case SlotKind::MeterBar: BuildMeterBarSlot(out, r, slot, panel.opacity); break;
    case SlotKind::FrameIcon: BuildFrameIconSlot(out, r, slot, panel.opacity); break;
    default: break; // other kinds draw nothing
    }
    return out;
}

} // namespace vur::ziz
