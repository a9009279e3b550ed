/*
 * Prepares a collision mesh for queries in two independent steps: it links triangles across shared
 * edges, and it sorts the triangles of a large mesh into box-shaped cells. The linking numbers the
 * triangles over all groups, looks up candidates by vertex and writes neighbour numbers into the
 * triangles. The subdivision starts from one root cell that lists everything and replaces crowded
 * cells by halved children, with an exact triangle-box test deciding what each child lists. Cells
 * refer to triangles by group and index within the group, unlike the neighbours, which use the
 * global number. A triangle that reaches into several cells is listed in each of them.
 */
#include "world/spatial/TriangleSetGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Engine::World {
namespace {

using Collision::CellEntry;
using Collision::MeshCell;
using Collision::MeshTriangle;
using Math::Vec3;

// Every triangle of the set in global order.
std::vector<MeshTriangle*> AllTriangles(TriangleSet& set) {
    // A triangle's position in the result is its global number, the one stored in neighbours. The
    // pointers lead into the groups' vectors, so those must not grow or shrink while the result is
    // in use.
    std::vector<MeshTriangle*> all;
    for (Collision::MeshGroup& group : set.groups)
        for (MeshTriangle& triangle : group.triangles)
            all.push_back(&triangle);
    return all;
}

// The slot of the edge between two vertex positions of a triangle.
int EdgeSlot(int first, int second) {
    return first + second - 1; // (0, 1) -> 0, (0, 2) -> 1, (1, 2) -> 2
}

// Runs the neighbour search of triangle i over the candidates (ascending, without i), which must hold
// every triangle that shares a vertex with i: any other triangle holds none of i's vertices.
void SearchNeighbours(const std::vector<MeshTriangle*>& all, std::size_t i, const std::uint32_t* candidates,
                      std::size_t count) {
    MeshTriangle& t = *all[i];
    bool found[3] = {};
    for (int s = 0; s < 3; ++s)
        t.neighbours[s] = -1;
    for (std::size_t c = 0; c < count; ++c) {
        if (found[0] && found[1] && found[2])
            break;
        const std::uint32_t j = candidates[c];
        const MeshTriangle& other = *all[j];
        int shared[3];
        int sharedCount = 0;
        for (int v = 0; v < 3; ++v) {
            const std::uint16_t index = t.vertices[v];
            if (other.vertices[0] == index || other.vertices[1] == index || other.vertices[2] == index)
                shared[sharedCount++] = v;
        }
        // One shared position is only a touching corner, and three mean a triangle on the same
        // vertices; neither counts as a neighbour. Sharing positions 1 and 2 gives slot 2.
        if (sharedCount != 2)
            continue;
        const int slot = EdgeSlot(shared[0], shared[1]);
        // The global number is stored in a signed 16-bit field, with -1 kept for no neighbour, so
        // numbers up to 32767 fit.
        t.neighbours[slot] = static_cast<std::int16_t>(j);
        found[slot] = true;
    }
}

// The triangles around each vertex, in ascending order (a compressed table: first[v] to first[v + 1]).
struct VertexTable {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> triangles;

    explicit VertexTable(const std::vector<MeshTriangle*>& all) {
        std::uint32_t vertexCount = 0;
        for (const MeshTriangle* t : all)
            for (std::uint16_t v : t->vertices)
                vertexCount = std::max<std::uint32_t>(vertexCount, v + 1u);
        // Counts go one place higher than their vertex, so that the running sum below turns them
        // into start offsets. Triangles (0, 1, 2) and (1, 2, 3) give 0, 1, 2, 2, 1 and then 0, 1,
        // 3, 5, 6: vertex 1 owns places 1 and 2.
        first.assign(vertexCount + 1u, 0);
        for (const MeshTriangle* t : all)
            for (int v = 0; v < 3; ++v)
                if (!Repeats(*t, v))
                    ++first[t->vertices[v] + 1u];
        for (std::uint32_t v = 0; v < vertexCount; ++v)
            first[v + 1] += first[v];
        triangles.resize(first[vertexCount]);
        // A separate write position for each vertex leaves first intact. Triangles are visited in
        // ascending order, which makes each vertex's list ascending too.
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (std::uint32_t i = 0; i < all.size(); ++i)
            for (int v = 0; v < 3; ++v)
                if (!Repeats(*all[i], v))
                    triangles[next[all[i]->vertices[v]]++] = i;
    }

    // Whether vertex position v repeats an earlier position of the same triangle.
    static bool Repeats(const MeshTriangle& t, int v) {
        for (int u = 0; u < v; ++u)
            if (t.vertices[u] == t.vertices[v])
                return true;
        return false;
    }
    const std::uint32_t* Begin(std::uint16_t v) const { return triangles.data() + first[v]; }
    const std::uint32_t* End(std::uint16_t v) const { return triangles.data() + first[v + 1u]; }
    std::size_t Count(std::uint16_t v) const { return first[v + 1u] - first[v]; }
};

bool TriangleHolds(const MeshTriangle& t, std::uint16_t v) {
    return t.vertices[0] == v || t.vertices[1] == v || t.vertices[2] == v;
}

// Voorhies' codes of a point against the box.
std::uint32_t FaceCode(const Vec3& p, const Vec3& min, const Vec3& max) {
    // The comparisons are strict, so a point on a face counts as inside and gets code 0. Bits 0x01
    // to 0x20 stand for beyond +x, -x, +y, -y, +z and -z.
    std::uint32_t code = 0;
    if (p.x > max.x)
        code |= 0x01;
    if (p.x < min.x)
        code |= 0x02;
    if (p.y > max.y)
        code |= 0x04;
    if (p.y < min.y)
        code |= 0x08;
    if (p.z > max.z)
        code |= 0x10;
    if (p.z < min.z)
        code |= 0x20;
    return code;
}

// Tests a point, given relative to the box centre, against twelve planes that each touch the box
// along one edge. No point of the box lies beyond them, so corners that share a bit are all on the
// far side of one plane. With h = (1, 1, 1), the point (1.5, 1, 0) has x + y = 2.5 > 2 and gets
// 0x001 alone.
std::uint32_t EdgeCode(const Vec3& d, const Vec3& h) {
    std::uint32_t code = 0;
    const float xy = h.x + h.y, xz = h.x + h.z, yz = h.y + h.z;
    if (d.x + d.y > xy)
        code |= 0x001;
    if (d.x - d.y > xy)
        code |= 0x002;
    if (-d.x + d.y > xy)
        code |= 0x004;
    if (-d.x - d.y > xy)
        code |= 0x008;
    if (d.x + d.z > xz)
        code |= 0x010;
    if (d.x - d.z > xz)
        code |= 0x020;
    if (-d.x + d.z > xz)
        code |= 0x040;
    if (-d.x - d.z > xz)
        code |= 0x080;
    if (d.y + d.z > yz)
        code |= 0x100;
    if (d.y - d.z > yz)
        code |= 0x200;
    if (-d.y + d.z > yz)
        code |= 0x400;
    if (-d.y - d.z > yz)
        code |= 0x800;
    return code;
}

// The same idea with eight planes that each touch the box at one corner. With h = (1, 1, 1), the
// point (1.2, 1.2, 1.2) sums to 3.6 > 3 and gets 0x01.
std::uint32_t CornerCode(const Vec3& d, const Vec3& h) {
    const float s = h.x + h.y + h.z;
    std::uint32_t code = 0;
    if (d.x + d.y + d.z > s)
        code |= 0x01;
    if (d.x + d.y - d.z > s)
        code |= 0x02;
    if (d.x - d.y + d.z > s)
        code |= 0x04;
    if (d.x - d.y - d.z > s)
        code |= 0x08;
    if (-d.x + d.y + d.z > s)
        code |= 0x10;
    if (-d.x + d.y - d.z > s)
        code |= 0x20;
    if (-d.x - d.y + d.z > s)
        code |= 0x40;
    if (-d.x - d.y - d.z > s)
        code |= 0x80;
    return code;
}

float AxisComponent(const Vec3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Whether the segment a-b crosses one of the face planes its face codes name inside that face.
bool SegmentMeetsFace(const Vec3& a, const Vec3& b, std::uint32_t faces, const Vec3& min, const Vec3& max) {
    struct Plane {
        std::uint32_t bit;
        int axis;
        bool upper;
        std::uint32_t mask;
    };
    // Each mask leaves out the plane's own bit: the crossing point lies on that plane, and
    // rounding could put it slightly beyond.
    static constexpr Plane Planes[6] = {{0x01, 0, true, 0x3E}, {0x02, 0, false, 0x3D},
                                        {0x04, 1, true, 0x3B}, {0x08, 1, false, 0x37},
                                        {0x10, 2, true, 0x2F}, {0x20, 2, false, 0x1F}};
    for (const Plane& plane : Planes) {
        if (!(faces & plane.bit))
            continue;
        const float bound = AxisComponent(plane.upper ? max : min, plane.axis);
        const float av = AxisComponent(a, plane.axis);
        // The caller passes only segments whose ends share no face bit, so one end is beyond this
        // plane and the other is not, and the divisor is not zero. From x = -1 to x = 3 with the
        // bound at 1, t = -2 / -4 = 0.5.
        const float t = (av - bound) / (av - AxisComponent(b, plane.axis));
        const Vec3 p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        if ((FaceCode(p, min, max) & plane.mask) == 0)
            return true;
    }
    return false;
}

// Adds up the list lengths over the cell's groups; a triangle that is also listed in other cells
// counts in each of them.
std::uint32_t ListedCount(const MeshCell& cell) {
    std::uint32_t total = 0;
    for (const CellEntry& entry : cell.entries)
        total += static_cast<std::uint32_t>(entry.triangles.size());
    return total;
}

// The three corners of a triangle of a group, or false when an index lies outside the vertices.
bool TriangleCorners(const TriangleSet& set, const MeshTriangle& t, Vec3& a, Vec3& b, Vec3& c) {
    // On false the three outputs keep their former values, so callers must test the result before
    // using them.
    const std::size_t n = set.vertices.size();
    if (t.vertices[0] >= n || t.vertices[1] >= n || t.vertices[2] >= n)
        return false;
    a = set.vertices[t.vertices[0]];
    b = set.vertices[t.vertices[1]];
    c = set.vertices[t.vertices[2]];
    return true;
}

// Null when the group or the index is out of range; otherwise a pointer into the group's own
// vector.
const MeshTriangle* TriangleOf(const TriangleSet& set, std::uint16_t group, std::uint16_t index) {
    if (group >= set.groups.size() || index >= set.groups[group].triangles.size())
        return nullptr;
    return &set.groups[group].triangles[index];
}

// The box must start as a point of the set or inverted (min above max), or the starting values
// would stay in the result.
void WidenBox(Vec3& min, Vec3& max, const Vec3& p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

} // namespace

// Gathers for each triangle a small candidate list from the vertex table and lets SearchNeighbours
// decide among them. The candidates only have to include every possible neighbour; extra ones are
// rejected there.
void BuildTriangleAdjacency(TriangleSet& set) {
    const std::vector<MeshTriangle*> all = AllTriangles(set);
    const VertexTable table(all);
    std::vector<std::uint32_t> candidates;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const MeshTriangle& t = *all[i];
        candidates.clear();
        const bool distinct = t.vertices[0] != t.vertices[1] && t.vertices[0] != t.vertices[2] &&
                              t.vertices[1] != t.vertices[2];
        if (distinct) {
            // Only a triangle that holds two of the three vertices can be a neighbour: walk the shorter
            // vertex list of each edge.
            for (int e = 0; e < 3; ++e) {
                // The pairs are (0, 1), (0, 2) and (1, 2) for e = 0, 1, 2. Every triangle on the
                // edge is in both vertex lists, so walking the shorter one misses nothing.
                std::uint16_t u = t.vertices[e == 2 ? 1 : 0], v = t.vertices[e == 0 ? 1 : 2];
                if (table.Count(u) > table.Count(v))
                    std::swap(u, v);
                for (const std::uint32_t* j = table.Begin(u); j != table.End(u); ++j)
                    if (*j != i && TriangleHolds(*all[*j], v))
                        candidates.push_back(*j);
            }
        } else {
            // A triangle with a repeated vertex counts that vertex twice: any triangle around one of
            // its vertices may be a neighbour.
            for (std::uint16_t v : t.vertices)
                for (const std::uint32_t* j = table.Begin(v); j != table.End(v); ++j)
                    if (*j != i)
                        candidates.push_back(*j);
        }
        // A triangle can be found through more than one edge or vertex, hence the removal of
        // duplicates, which needs sorted input. The ascending order also settles which triangle
        // wins when several share an edge.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        SearchNeighbours(all, i, candidates.data(), candidates.size());
    }
}

// Runs from cheap tests to costly ones: a corner inside the box accepts, three corners beyond one
// common plane reject, an edge through a face accepts, and last the box diagonals are tested
// against the triangle's interior. Each stage relies on the earlier ones having found no answer.
bool TriangleOverlapsBox(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& min, const Vec3& max) {
    const Vec3 h{(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    const Vec3 centre{min.x + h.x, min.y + h.y, min.z + h.z};
    const Vec3* corners[3] = {&a, &b, &c};

    std::uint32_t face[3];
    for (int i = 0; i < 3; ++i) {
        face[i] = FaceCode(*corners[i], min, max);
        if (face[i] == 0)
            return true;
    }
    if (face[0] & face[1] & face[2])
        return false;

    std::uint32_t code[3];
    for (int i = 0; i < 3; ++i) {
        const Vec3 d = *corners[i] - centre;
        // The three codes occupy separate bits: faces 0 to 5, edges 8 to 19, corners 24 to 31. A
        // single AND then finds a common plane of any kind.
        code[i] = face[i] | EdgeCode(d, h) << 8 | CornerCode(d, h) << 24;
    }
    if (code[0] & code[1] & code[2])
        return false;

    static constexpr int Edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& edge : Edges) {
        const int p = edge[0], q = edge[1];
        // Ends that share a bit lie beyond one plane, so the whole edge misses the box. The test
        // also keeps SegmentMeetsFace from dividing by zero, since the face bits are part of the
        // code.
        if ((code[p] & code[q]) == 0 &&
            SegmentMeetsFace(*corners[p], *corners[q], face[p] | face[q], min, max))
            return true;
    }

    // No edge meets the box by now, so an overlap remains only if the box pierces the triangle's
    // interior. A plane that cuts a box crosses at least one of its four diagonals, because
    // otherwise all eight corners would lie on the centre's side.
    const Vec3 n = Math::Cross(b - a, c - a);
    const int axis = std::fabs(n.x) > 0.57735026f ? 0 : std::fabs(n.y) > 0.57735026f ? 1 : 2;
    const Vec3 from[4] = {
        {min.x, min.y, min.z}, {max.x, min.y, min.z}, {min.x, max.y, min.z}, {max.x, max.y, min.z}};
    const Vec3 to[4] = {
        {max.x, max.y, max.z}, {min.x, max.y, max.z}, {max.x, min.y, max.z}, {min.x, min.y, max.z}};
    for (int d = 0; d < 4; ++d) {
        const Vec3 direction = to[d] - from[d];
        // A diagonal parallel to the plane divides by zero and gives an infinity or a NaN. The
        // range test below is written in negated form so that a NaN is skipped as well.
        const float t = Math::Dot(n, a - from[d]) / Math::Dot(n, direction);
        // Where the plane meets the diagonal's line beyond the box, the box does not reach the triangle
        // there.
        if (!(t >= 0.0f && t <= 1.0f))
            continue;
        const Vec3 p{from[d].x + direction.x * t, from[d].y + direction.y * t, from[d].z + direction.z * t};
        // The point and the triangle lie in one plane, so the three cross products are parallel to
        // the normal and one component shows their direction. Equal signs mean that the point is
        // on the same side of all three edges, hence inside.
        const float s0 = AxisComponent(Math::Cross(a - p, b - p), axis);
        const float s1 = AxisComponent(Math::Cross(b - p, c - p), axis);
        const float s2 = AxisComponent(Math::Cross(c - p, a - p), axis);
        if (std::signbit(s0) == std::signbit(s1) && std::signbit(s1) == std::signbit(s2))
            return true;
    }
    return false;
}

void ChildCellBox(MeshCell& out, const MeshCell& box, std::uint32_t axes, std::uint32_t index) {
    out.min = box.min;
    out.max = box.max;
    // The axis (0 x, 1 y, 2 z) that each index bit chooses the half of; -1: none.
    int order[3] = {-1, -1, -1};
    // The order of the axes fixes which child gets which index, and SplitTriangleSetCell stores
    // the children in that order.
    switch (axes) {
    case 1:
        order[0] = 2;
        break;
    case 2:
        order[0] = 1;
        break;
    case 4:
        order[0] = 0;
        break;
    case 3:
        order[0] = 2, order[1] = 1;
        break;
    case 5:
        order[0] = 0, order[1] = 2;
        break;
    case 6:
        order[0] = 1, order[1] = 0;
        break;
    case 7:
        order[0] = 0, order[1] = 1, order[2] = 2;
        break;
    default:
        return;
    }
    float* mins[3] = {&out.min.x, &out.min.y, &out.min.z};
    float* maxs[3] = {&out.max.x, &out.max.y, &out.max.z};
    for (int bit = 0; bit < 3; ++bit) {
        const int axis = order[bit];
        if (axis < 0)
            continue;
        // Measured on the parent box. With axes 3, z from 0 to 4 and y from 0 to 2, index 1 gives
        // z from 0 to 2 (bit 0 set, lower half) and y from 1 to 2 (bit 1 clear, upper half).
        const float half = (AxisComponent(box.max, axis) - AxisComponent(box.min, axis)) * 0.5f;
        if (index >> bit & 1u)
            *maxs[axis] -= half;
        else
            *mins[axis] += half;
    }
}

bool SplitTriangleSetCell(TriangleSet& set, std::size_t k) {
    if (k >= set.cells.size())
        return false;
    // A copy, because the reserve below may move the cells and the erase removes this one while
    // the children are built from it.
    const MeshCell cell = set.cells[k];
    const float ex = cell.max.x - cell.min.x, ey = cell.max.y - cell.min.y, ez = cell.max.z - cell.min.z;
    // Long axes go first: an axis is split alone when it is over its minimum length and more than
    // 1.5 times another axis. A 6 x 3 x 2 cell splits on x only, since 6 > 4.5 while y's 3 is not
    // above 1.5 x 2.
    std::uint32_t axes = 0;
    if (ez > 2.0f && (ez > 1.5f * ex || ez > 1.5f * ey))
        axes |= SplitAxes::Z;
    if (ey > 1.0f && (ey > 1.5f * ex || ey > 1.5f * ez))
        axes |= SplitAxes::Y;
    if (ex > 1.0f && (ex > 1.5f * ey || ex > 1.5f * ez))
        axes |= SplitAxes::X;
    // A cell of roughly even sides splits on every axis that is still long enough. A cube of side
    // 3 gives eight children of side 1.5, and those can split further on x and y only, because z
    // needs more than 2.
    if (axes == 0) {
        if (ez > 2.0f)
            axes |= SplitAxes::Z;
        if (ey > 1.0f)
            axes |= SplitAxes::Y;
        if (ex > 1.0f)
            axes |= SplitAxes::X;
    }
    if (axes == 0)
        return false;

    const std::size_t axisCount = static_cast<std::size_t>(__builtin_popcount(axes));
    const std::size_t childCount = std::size_t{1} << axisCount;
    const std::size_t n = set.cells.size() + childCount;
    // Makes room for 50 more cells whenever the count has just passed a multiple of 50. With 47
    // cells and 8 children n is 55, the remainder 5 is within 8, and room for 105 is reserved.
    if (n % 50 <= childCount)
        set.cells.reserve(n + 50);

    std::vector<MeshCell> children(childCount);
    for (std::size_t c = 0; c < childCount; ++c) {
        MeshCell& child = children[c];
        ChildCellBox(child, cell, axes, static_cast<std::uint32_t>(c));
        child.entries.reserve(cell.entries.size());
        for (const CellEntry& entry : cell.entries) {
            // Each child keeps a list for every group of the parent, even an empty one;
            // SubdivideTriangleSet drops those at the end. Triangles with an index out of range
            // are left out.
            CellEntry& list = child.entries.emplace_back();
            list.group = entry.group;
            for (std::uint16_t index : entry.triangles) {
                const MeshTriangle* t = TriangleOf(set, entry.group, index);
                Vec3 a, b, c3;
                if (t && TriangleCorners(set, *t, a, b, c3) &&
                    TriangleOverlapsBox(a, b, c3, child.min, child.max))
                    list.triangles.push_back(index);
            }
        }
    }
    set.cells.erase(set.cells.begin() + static_cast<std::ptrdiff_t>(k));
    // The children take the parent's place, so the first child is now cell k and later cells move
    // up by one less than the child count.
    set.cells.insert(set.cells.begin() + static_cast<std::ptrdiff_t>(k),
                     std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()));
    return true;
}

void SubdivideTriangleSet(TriangleSet& set) {
    // Cleared first, so that a set too small for cells leaves here without the flag.
    set.flags &= static_cast<std::uint8_t>(~CellsBuilt);
    if (!set.cells.empty()) {
        set.hasGrid = 1;
        set.flags |= CellsBuilt;
        return;
    }
    std::size_t triangleCount = 0;
    for (const Collision::MeshGroup& group : set.groups)
        triangleCount += group.triangles.size();
    if (triangleCount <= 74 || set.vertices.empty())
        return;
    Vec3 min = set.vertices.front(), max = set.vertices.front();
    for (const Vec3& v : set.vertices)
        WidenBox(min, max, v);
    if (max.x - min.x < 2.0f && max.y - min.y < 2.0f && max.z - min.z < 2.0f)
        return;

    set.cells.reserve(50);
    // This reference is used only until the first split, which erases the root from the vector.
    MeshCell& root = set.cells.emplace_back();
    root.min = min;
    root.max = max;
    for (std::size_t g = 0; g < set.groups.size(); ++g) {
        CellEntry& entry = root.entries.emplace_back();
        entry.group = static_cast<std::uint16_t>(g);
        const std::size_t count = set.groups[g].triangles.size();
        entry.triangles.resize(count);
        for (std::size_t t = 0; t < count; ++t)
            entry.triangles[t] = static_cast<std::uint16_t>(t);
    }
    set.hasGrid = 1;

    // Split once whatever it lists: a set of exactly 75 triangles gets this far but would not
    // exceed the limit in the loop below.
    SplitTriangleSetCell(set, 0);
    // After a split k stays, so the new first child is examined next and may split again. The loop
    // ends because a side is halved only while it is longer than 1 (x, y) or 2 (z), so a crowded
    // cell at last refuses to split and is passed over.
    for (std::size_t k = 0; k < set.cells.size();) {
        if (ListedCount(set.cells[k]) > 75 && SplitTriangleSetCell(set, k))
            continue;
        ++k;
    }
    set.flags |= CellsBuilt;

    // Empty lists must go before the cells are checked, since a cell counts as empty only when it
    // has no lists left.
    for (MeshCell& cell : set.cells)
        std::erase_if(cell.entries, [](const CellEntry& entry) { return entry.triangles.empty(); });
    std::erase_if(set.cells, [](const MeshCell& cell) { return cell.entries.empty(); });

    for (MeshCell& cell : set.cells) {
        // Starts inverted, so the first corner sets both bounds; this works for coordinates within
        // a million of the origin.
        Vec3 low{1000000.0f, 1000000.0f, 1000000.0f}, high{-1000000.0f, -1000000.0f, -1000000.0f};
        for (const CellEntry& entry : cell.entries)
            for (std::uint16_t index : entry.triangles) {
                const MeshTriangle* t = TriangleOf(set, entry.group, index);
                Vec3 a, b, c;
                if (!t || !TriangleCorners(set, *t, a, b, c))
                    continue;
                WidenBox(low, high, a);
                WidenBox(low, high, b);
                WidenBox(low, high, c);
            }
        // Takes the overlap of the cell and its triangles' bounds, since a listed triangle may
        // reach far outside the cell. A cell from x = 0 to 4 whose triangles span 1 to 9 becomes 1
        // to 4.
        cell.min = {std::max(cell.min.x, low.x), std::max(cell.min.y, low.y), std::max(cell.min.z, low.z)};
        cell.max = {std::min(cell.max.x, high.x), std::min(cell.max.y, high.y), std::min(cell.max.z, high.z)};
    }
}

} // namespace Engine::World
