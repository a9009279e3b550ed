// The preparation of a triangle set (an object's collision mesh, a kind-5 collision part): the edge
// neighbours of its triangles, the triangle-box overlap test that decides which triangles a cell lists,
// and the subdivision of a large set into cells, so that collision queries look only at the triangles
// near a point. Main thread, or the world loader thread while the main thread waits.
#pragma once

#include "collision/shapes/CollisionSet.h"

#include <cstdint>

namespace Engine::World {

// The world code's names for the collision records it prepares.
using TriangleSet = Collision::CollisionPart;
using TriangleSetList = Collision::CollisionSet;

// Fills every triangle's three neighbour indices (triangles counted over all groups in order; -1 for
// none): slot 0 across the edge of vertices 0 and 1, slot 1 across 0 and 2, slot 2 across 1 and 2. A
// neighbour is a triangle that holds exactly two of the triangle's three vertex indices; of several
// across one edge the last one met wins, and the search for a triangle stops once all three are found.
// The triangles that share a vertex are looked up through a vertex table, so the cost grows with the
// number of triangles around each vertex rather than with the square of the whole set.
void BuildTriangleAdjacency(TriangleSet& set);

// True when the triangle ABC and the box [min, max] overlap (Voorhies' triangle-cube test scaled to the
// box). The inside test of its last stage projects on the first axis along which the unnormalised normal
// exceeds 0.57735026 (z otherwise), so very small triangles may be judged on a degenerate projection.
bool TriangleOverlapsBox(const Math::Vec3& a, const Math::Vec3& b, const Math::Vec3& c, const Math::Vec3& min,
                         const Math::Vec3& max);

// Split axes of a cell.
namespace SplitAxes {
inline constexpr std::uint32_t Z = 1;
inline constexpr std::uint32_t Y = 2;
inline constexpr std::uint32_t X = 4;
} // namespace SplitAxes

// The child box `index` of a box split on `axes`: on each split axis a set index bit takes the lower half
// and a clear bit the upper half. Bit 0 names the first axis of x, y, z that is split, except that with
// (y, z) and (x, z) and (x, y) the bits run z then y, x then z, and y then x. Other axes values give the
// box itself.
void ChildCellBox(Collision::MeshCell& out, const Collision::MeshCell& box, std::uint32_t axes,
                  std::uint32_t index);

// Replaces cell k by its 2, 4 or 8 children, each listing the triangles of the cell that overlap it;
// false, with nothing changed, when k names no cell or the cell is too small to split.
bool SplitTriangleSetCell(TriangleSet& set, std::size_t k);

// Builds the cells of a mesh set of more than 74 triangles whose vertices span 2 or more on some axis:
// cells are split until none lists more than 75 triangles or cannot be split, then emptied lists and
// cells are dropped and each box is tightened to what it lists. A set that has cells keeps them.
void SubdivideTriangleSet(TriangleSet& set);

// The flag of a set whose cells are built.
inline constexpr std::uint8_t CellsBuilt = 0x08;

} // namespace Engine::World
