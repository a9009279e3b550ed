/*
 * Maintains the grid of a type 12 node: a table of rows by items whose cells are stored row after
 * row, with one template per item and edges that join two items. Script writes arrive by code in
 * SetGridFloat and SetGridInt; a changed count goes through RebuildGrid, and changes to row
 * validity, edge ends or stride go through RecountGrid, which derives the offsets and totals
 * again. StepGridCells then moves the cells of valid rows, and MapGridPoint turns a grid vector
 * into a point.
 */
#include "render/nodes/RenderManagerNode.h"

#include <bit>
#include <cmath>

namespace vur::ziz {
namespace {

constexpr std::uint64_t GridLimit = 65536;

// Code 12105 stores the selection unchecked and a rebuild can shrink the list, so the index is
// tested at each use.
NodeItems::GridEdge* SelectedEdge(Type12Params& g) {
    if (g.selectedEdge < 0 || static_cast<std::uint64_t>(g.selectedEdge) >= g.edges.size())
        return nullptr;
    return &g.edges[static_cast<std::size_t>(g.selectedEdge)];
}

} // namespace

NodeItems::GridTemplate* SelectedGridTemplate(Type12Params& g) {
    if (g.selectedTemplate < 0 || static_cast<std::uint64_t>(g.selectedTemplate) >= g.templates.size())
        return nullptr;
    return &g.templates[static_cast<std::size_t>(g.selectedTemplate)];
}

void RenderManagerNode::SetGridFloat(Type12Params& g, std::int32_t code, float value) {
    if (!std::isfinite(value))
        return;
    // Five codes write the same gravity field; integer codes 12115 to 12119 reach it too.
    if (code == 12000 || (code >= 12016 && code <= 12019)) {
        g.gravity = value;
    } else if (code == 12001 || code == 12002) {
        if (NodeItems::GridEdge* edge = SelectedEdge(g))
            edge->values[code - 12001] = value;
    } else if (code == 12003) {
        if (NodeItems::GridTemplate* t = SelectedGridTemplate(g))
            t->value = value;
    } else if (code == 12004) {
        g.advanceDistance = value;
    }
}

void RenderManagerNode::SetGridInt(Type12Params& g, std::int32_t code, std::int32_t value) {
    if (code >= 12100 && code <= 12102) {
        if (value < 0 || static_cast<std::uint64_t>(value) > GridLimit)
            return;
        const auto v = static_cast<std::uint64_t>(value);
        std::uint64_t counts[3] = {g.itemCount, g.edgeCount, g.rowCount};
        counts[code - 12100] = v;
        // A grid without rows is measured with stride 4, because RebuildGrid gives that stride to
        // a first build.
        const std::uint64_t stride = g.rows.empty() ? 4 : static_cast<std::uint64_t>(g.indexStride);
        // With stride 4 an edge takes 4 * 2 + 2 = 10 vertices, so 6553 edges (65530) pass and 6554
        // (65540) are refused.
        if (counts[2] * counts[0] > GridLimit || (stride * 2 + 2) * counts[1] > GridLimit)
            return;
        // Rewriting the same count must stop here, since a rebuild would reset every row and cell.
        if (counts[0] == g.itemCount && counts[1] == g.edgeCount && counts[2] == g.rowCount)
            return;
        // Counts are kept even while another is still 0, so the three may be set in any order; the
        // lists are filled once none is 0.
        g.itemCount = counts[0];
        g.edgeCount = counts[1];
        g.rowCount = counts[2];
        RebuildGrid(g);
        return;
    }
    switch (code) {
    case 12103:
        if (!g.rows.empty() && g.currentRow < g.rows.size()) {
            g.rows[g.currentRow].valid = value != 0 ? 1 : 0;
            // Invalidating the current row moves on to the next and wraps: of 3 rows, row 2 is
            // followed by row 0.
            if (value == 0 && g.rowCount != 0)
                g.currentRow = (g.currentRow + 1) % g.rowCount;
        }
        RecountGrid(g);
        break;
    case 12104:
        g.selectedTemplate = value;
        break;
    case 12105:
        g.selectedEdge = value;
        break;
    case 12106:
    case 12107:
        // An end below itemCount, itself at most 65536, fits the 16-bit field.
        if (NodeItems::GridEdge* edge = SelectedEdge(g); edge && value >= 0 &&
                                                         static_cast<std::uint64_t>(value) < g.itemCount) {
            (code == 12106 ? edge->first : edge->second) = static_cast<std::uint16_t>(value);
            RecountGrid(g);
        }
        break;
    case 12109:
        if (NodeItems::GridTemplate* t = SelectedGridTemplate(g)) {
            t->colour = static_cast<std::uint32_t>(value) & 0xFFFFFFu;
            // The top three bits become the counter and the low 24 the colour: 0xA0112233 gives
            // counter 5 and colour 0x112233.
            t->counter = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> 29);
        }
        break;
    case 12111:
        if (value >= 1 && value <= 32767 && (static_cast<std::uint64_t>(value) * 2 + 2) * g.edgeCount <= GridLimit) {
            g.indexStride = value;
            RecountGrid(g);
        }
        break;
    case 12115:
    case 12116:
    case 12117:
    case 12118:
    case 12119: {
        // The integer carries the bits of a float, not a number to convert.
        const float f = std::bit_cast<float>(value);
        if (std::isfinite(f))
            g.gravity = f;
        break;
    }
    default:
        break;
    }
}

void RenderManagerNode::RebuildGrid(Type12Params& g) {
    g.currentRow = 0;
    g.hold = 0;
    if (g.itemCount > 0 && g.edgeCount > 0 && g.rowCount > 0) {
        // Read before the rows are assigned, so that a later rebuild keeps the stride set by
        // 12111.
        const bool hadRows = !g.rows.empty();
        // Templates and edges keep their surviving entries; rows and cells start afresh.
        g.templates.resize(g.itemCount);
        g.edges.resize(g.edgeCount);
        g.rows.assign(g.rowCount, NodeItems::GridRow{});
        g.cells.assign(g.rowCount * g.itemCount, NodeItems::GridCell{});
        g.appliedItemCount = g.itemCount;
        if (!hadRows)
            g.indexStride = 4;
        RecountGrid(g);
        return;
    }
    g.edges.clear();
    g.rows.clear();
    g.cells.clear();
    g.templates.clear();
    g.appliedItemCount = 0;
    g.indexStride = 0;
    g.validCellCount = 0;
    g.edgeIndexCount = 0;
    g.vertexCount = 0;
}

// With 5 items and row validity 1, 0, 1, the rows get firstCell 0, 5, 5 and validCellCount becomes
// 10. Only the wrap from last to first row joins two valid rows, so 2 usable edges give 2 * 1 * 2
// = 4 edge indices.
void RenderManagerNode::RecountGrid(Type12Params& g) {
    g.validCellCount = 0;
    g.edgeIndexCount = 0;
    g.vertexCount = 0;
    if (g.rows.empty())
        return;
    // Starting from the last row closes the ring of rows.
    std::uint8_t prev = g.rows.back().valid;
    std::uint64_t pairs = 0;
    for (NodeItems::GridRow& row : g.rows) {
        row.firstCell = g.validCellCount;
        if (row.valid) {
            g.validCellCount += g.itemCount;
            if (prev)
                ++pairs;
        }
        prev = row.valid;
    }
    std::uint64_t e = 0;
    for (const NodeItems::GridEdge& edge : g.edges)
        if (edge.first < g.itemCount && edge.second < g.itemCount)
            ++e;
    g.edgeIndexCount = e * pairs * 2;
    g.vertexCount = (static_cast<std::uint64_t>(g.indexStride) * 2 + 2) * g.edgeCount;
}

void RenderManagerNode::StepGridCells(Type12Params& g, float dt) {
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    for (std::uint64_t r = 0; r < g.rowCount && r < g.rows.size(); ++r) {
        if (!g.rows[r].valid)
            continue;
        for (std::uint64_t j = 0; j < g.itemCount && j < g.templates.size(); ++j) {
            const std::uint64_t at = r * g.itemCount + j;
            if (at >= g.cells.size())
                return;
            NodeItems::GridCell& c = g.cells[at];
            const NodeItems::GridTemplate& t = g.templates[j];
            // Velocity is advanced before position, so a step already moves by the new speed: from
            // rest, gravity -10 and dt 0.1 give velocity -1 and a move of -0.1.
            c.velocity.z += dt * g.gravity;
            c.velocity.x += dt * t.acceleration.x;
            c.position.x += c.velocity.x * dt;
            c.velocity.y += dt * t.acceleration.y;
            c.position.y += c.velocity.y * dt;
            c.velocity.z += dt * t.acceleration.z;
            c.position.z += c.velocity.z * dt;
            // Only the position is held at the floor; the velocity stays. A NaN height also
            // becomes the floor.
            c.position.z = c.position.z > c.floor ? c.position.z : c.floor;
            // Damping is a fraction lost per call, not scaled by dt.
            c.velocity.x *= 1.0f - g.damping.x;
            c.velocity.y *= 1.0f - g.damping.y;
            c.velocity.z *= 1.0f - g.damping.z;
        }
    }
}

// The three mapping vectors act as columns of a matrix; mappingOffset is not added here.
Engine::Math::Vec3 RenderManagerNode::MapGridPoint(const Type12Params& g, const Engine::Math::Vec3& base,
                                                   const Engine::Math::Vec3& v) {
    return base + g.mapping[0] * v.x + g.mapping[1] * v.y + g.mapping[2] * v.z;
}

} // namespace vur::ziz
