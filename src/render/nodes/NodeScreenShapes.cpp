/*
 * Turns node parameters into triangle meshes: a coloured cell grid, a banded surface between rows
 * of points, a fan of rays and a run of glyph quads. The grid and the glyphs are scaled by the
 * slot's width and height and moved by its offset, while the other two work in the coordinates of
 * their parameters and the camera. Each builder clears the caller's geometry before anything else
 * and returns that same object, so an early return means an empty mesh. Indices are 16 bits wide,
 * which is why vertex counts are bounded or indices checked before use.
 */
#include "render/nodes/RenderManagerNode.h"
#include "render/scene/PackedColor.h"

#include <algorithm>
#include <cmath>

namespace vur::ziz {
namespace {

using Engine::Math::Vec3;
using Engine::Math::Transform::Value;

// Four vertices per quad make 65536 at this limit, so the last index is 65535, the highest that 16
// bits hold.
constexpr std::size_t MostGlyphQuads = 16384;

bool AllFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

} // namespace

NodeGeometry& RenderManagerNode::BuildGeometryType7(Geometry& out, const Type7Params& grid, const SlotScreen& screen) {
    Geometry::Clear(out);
    // The bounds keep the loops inside 8 rows and 8 columns, and the mesh at 256 vertices or
    // fewer.
    if (grid.rows < 1 || grid.rows > 8 || grid.columns < 1 || grid.columns > 8)
        return out;
    const std::size_t cells = static_cast<std::size_t>(grid.rows) * grid.columns;
    out.positions.reserve(cells * 12);
    out.indices.reserve(cells * 6);
    out.uvIndices.reserve(cells * 6);
    out.colours.reserve(cells * 4);
    out.uvs = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    const float w = screen.width;
    const float h = screen.height;
    const float z = grid.origin.z;
    // Origins and cell sizes are fractions of the screen, and the offset is added once at the
    // start. With width 800, offset 10 and origin.x 0.25, x starts at 210; a column width of 0.1
    // then puts x1 at 290.
    float y = grid.origin.y * h + static_cast<float>(screen.offsetY);
    for (int row = 0; row < grid.rows; ++row) {
        const float y1 = grid.rowHeights[row] * h + y;
        float x = grid.origin.x * w + static_cast<float>(screen.offsetX);
        for (int column = 0; column < grid.columns; ++column) {
            const float x1 = grid.columnWidths[column] * w + x;
            const std::uint8_t cell = grid.cells[row][column];
            // A cell value above 7 leaves a hole and also guards the palette lookup. The position
            // still advances past a skipped cell, so its neighbours keep their places.
            if (cell <= 7 && AllFinite({x, x1, y, y1, z})) {
                const auto m = static_cast<std::uint16_t>(out.VertexCount());
                out.positions.insert(out.positions.end(), {x, y, z, x1, y, z, x1, y1, z, x, y1, z});
                for (std::uint16_t k : {0, 1, 2, 2, 3, 0}) {
                    out.indices.push_back(static_cast<std::uint16_t>(m + k));
                    // The four UV entries are shared by all cells, so the UV index is the bare
                    // corner number without the vertex base m.
                    out.uvIndices.push_back(k);
                }
                out.colours.insert(out.colours.end(), 4, grid.palette[cell]);
            }
            x = x1;
        }
        y = y1;
    }
    return out;
}

NodeGeometry& RenderManagerNode::BuildGeometryType12(Geometry& out, const Type12Params& g) {
    Geometry::Clear(out);
    // An indexStride of 0 would divide by zero when the texture step is computed below.
    if (g.validCellCount == 0 || g.edgeIndexCount == 0 || g.rows.empty() || g.indexStride <= 0)
        return out;
    const std::uint64_t n = g.appliedItemCount;
    // 1: the vertices of the valid rows.
    for (const NodeItems::GridRow& row : g.rows) {
        if (!row.valid)
            continue;
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::uint64_t at = row.firstCell + k;
            if (at >= g.cells.size())
                break;
            const NodeItems::GridCell& c = g.cells[at];
            out.positions.insert(out.positions.end(), {c.position.x, c.position.y, c.position.z});
            out.normals.insert(out.normals.end(), {c.values[0], c.values[1], c.values[2]});
            // The counter's low three bits land in bits 29 to 31, the top of the colour's highest
            // byte: a counter of 5 gives 0xA0000000. They are ORed in, so bits already set in the
            // colour stay set.
            out.colours.push_back((static_cast<std::uint32_t>(c.counter) << 29) | c.colour);
        }
    }
    // 2: the texture rows.
    const std::size_t edges = g.edges.size();
    // Each edge has two UV entries, one per end, so e entries form one texture row. There are r +
    // 1 such rows with u falling from 1 to about 0; the extra row lets the last band end at 0
    // instead of jumping back to 1.
    const std::size_t e = 2 * edges;
    const int r = g.indexStride;
    float u = 1.0f;
    const float du = 1.0f / static_cast<float>(r);
    out.uvs.reserve(static_cast<std::size_t>(r + 1) * e * 2);
    for (int i = 0; i <= r; ++i) {
        for (const NodeItems::GridEdge& edge : g.edges)
            out.uvs.insert(out.uvs.end(), {u, edge.values[0], u, edge.values[1]});
        u -= du;
    }
    // 3: bands between each row and the one before it, the first closing on the last.
    const std::size_t vertices = out.VertexCount();
    const std::size_t uvEntries = out.uvs.size() / 2;
    std::size_t o = 0;
    // The offset o marks the texture row of the band's earlier side, and o + e the row of its
    // later side. With r = 4 and three edges, e is 6, there are 30 entries and wrap is 24; the
    // highest entry used is 22 + 6 + 1 = 29.
    const std::size_t wrap = static_cast<std::size_t>(r) * e;
    for (std::size_t i = 0; i < g.rows.size(); ++i) {
        const NodeItems::GridRow& row = g.rows[i];
        const NodeItems::GridRow& before = g.rows[i == 0 ? g.rows.size() - 1 : i - 1];
        if (row.valid && before.valid) {
            // firstCell, an index into the cells, doubles as the row's vertex base here. This
            // relies on step 1 having emitted the row's vertices at that same position.
            const auto f = static_cast<std::uint16_t>(row.firstCell);
            const auto p = static_cast<std::uint16_t>(before.firstCell);
            for (const NodeItems::GridEdge& edge : g.edges) {
                if (edge.first < n && edge.second < n) {
                    const std::uint16_t a = edge.first;
                    const std::uint16_t b = edge.second;
                    const std::uint16_t tri[6] = {
                        static_cast<std::uint16_t>(f + a), static_cast<std::uint16_t>(f + b),
                        static_cast<std::uint16_t>(p + b), static_cast<std::uint16_t>(p + b),
                        static_cast<std::uint16_t>(p + a), static_cast<std::uint16_t>(f + a)};
                    const std::size_t uv[6] = {o + e, o + e + 1, o + 1, o + 1, o, o + e};
                    bool inside = true;
                    for (int k = 0; k < 6; ++k)
                        inside = inside && tri[k] < vertices && uv[k] < uvEntries;
                    // A vertex or texture entry that the mesh does not have is never addressed.
                    if (inside) {
                        out.indices.insert(out.indices.end(), std::begin(tri), std::end(tri));
                        for (std::size_t k : uv)
                            out.uvIndices.push_back(static_cast<std::uint16_t>(k));
                    }
                }
                // Advances even when the edge was skipped, so that the following edges still meet
                // their own UV entries.
                o += 2;
                if (o >= wrap)
                    o = 0;
            }
        } else {
            // A band that is not drawn still uses up its texture row, which keeps the texture in
            // step with the row number.
            o += e;
            if (o >= wrap)
                o = 0;
        }
    }
    return out;
}

NodeGeometry& RenderManagerNode::BuildGeometryType18(Geometry& out, const Type18Params& b, const Value& camera) {
    Geometry::Clear(out);
    if (b.hidden)
        return out;
    const Vec3 eye{camera.m[3][0], camera.m[3][1], camera.m[3][2]};
    const Vec3 right{camera.m[0][0], camera.m[0][1], camera.m[0][2]};
    const Vec3 up{camera.m[1][0], camera.m[1][1], camera.m[1][2]};
    // Outside screen space the centre is moved onto the line from the eye to the position,
    // cameraPull away from the eye, whatever the real distance.
    const Vec3 centre = b.screenSpace ? b.position : eye + Engine::Math::Normalize3(b.position - eye) * b.cameraPull;
    const int count = std::clamp(b.rayCount, 0, Type18Params::MaxRays);
    std::uint32_t keys[8];
    bool any = false;
    // One colour per sector, blended from 0 by the sector's value. Rays mix two of these, so if
    // all eight are 0 there is nothing to draw.
    for (int k = 0; k < 8; ++k) {
        keys[k] = Engine::Render::BlendPackedColor(0, b.colour, b.sectors[k]);
        any = any || keys[k] != 0;
    }
    if (!any)
        return out;
    const auto n = static_cast<std::size_t>(count);
    out.positions.reserve(n * 9);
    out.uvs.reserve(n * 6);
    out.indices.reserve(n * 3);
    out.colours.reserve(n * 3);
    for (int i = 0; i < count; ++i) {
        const NodeItems::Ray& ray = b.rays[i];
        // The mask keeps both sector numbers within the eight keys, and fraction says how far the
        // ray lies towards the second.
        const std::uint32_t colour =
            Engine::Render::BlendPackedColor(keys[ray.octant & 7], keys[ray.nextOctant & 7], ray.fraction);
        if (colour == 0)
            continue;
        const float c = ray.direction[0];
        const float s = ray.direction[1];
        const Vec3 a = (right * c + up * s) * ray.length;
        // The side is a turned by 90 degrees in the camera plane. For direction (1, 0), length 2,
        // width 0.5 and spread 1, the tip is 2 left of the centre and the base 2 right of it,
        // reaching 0.5 up and down.
        const Vec3 side = (right * s - up * c) * ray.width;
        const Vec3 p0 = centre - a;
        const Vec3 p1 = centre + a * b.spread - side;
        const Vec3 p2 = centre + a * b.spread + side;
        const auto q = static_cast<std::uint16_t>(out.VertexCount());
        out.positions.insert(out.positions.end(), {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z});
        out.uvs.insert(out.uvs.end(), {0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f});
        out.indices.insert(out.indices.end(), {q, static_cast<std::uint16_t>(q + 1), static_cast<std::uint16_t>(q + 2)});
        out.colours.insert(out.colours.end(), 3, colour);
    }
    return out;
}

NodeGeometry& RenderManagerNode::BuildGeometryType19(Geometry& out, const Type19Params& q, const SlotScreen& screen) {
    Geometry::Clear(out);
    if (q.glyphs.empty() || q.glyphs.size() > MostGlyphQuads)
        return out;
    // Full strength up to 4.8, then a straight fall to 0 at 5: a time of 4.9 gives about 0.5.
    const float a = q.time <= 4.8f ? 1.0f : (5.0f - q.time) * 5.0f;
    const std::uint32_t left = Engine::Render::BlendPackedColor(0, q.colourLeft, a);
    const std::uint32_t right = Engine::Render::BlendPackedColor(0, q.colourRight, a);
    const std::size_t n = q.glyphs.size();
    out.positions.reserve(n * 12);
    out.uvs.reserve(n * 8);
    out.indices.reserve(n * 6);
    out.colours.reserve(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const NodeItems::GlyphQuad& glyph = q.glyphs[i];
        for (const auto& uv : glyph.uv)
            out.uvs.insert(out.uvs.end(), {uv[0], uv[1]});
        for (const Vec3& c : glyph.corners) {
            const float x = static_cast<float>(static_cast<double>(c.x) * screen.width + screen.offsetX);
            const float y = static_cast<float>(static_cast<double>(c.y) * screen.height + screen.offsetY);
            // One corner that is not finite empties the whole mesh, unlike the grid above, which
            // drops just the cell.
            if (!AllFinite({x, y, c.z})) {
                Geometry::Clear(out);
                return out;
            }
            out.positions.insert(out.positions.end(), {x, y, c.z});
        }
        const auto m = static_cast<std::uint16_t>(4 * i);
        for (std::uint16_t k : {0, 1, 2, 2, 3, 0})
            out.indices.push_back(static_cast<std::uint16_t>(m + k));
        // Corners 0 and 3 take the left colour and corners 1 and 2 the right one, giving a
        // horizontal gradient within each glyph.
        out.colours.insert(out.colours.end(), {left, right, right, left});
    }
    return out;
}

} // namespace vur::ziz
