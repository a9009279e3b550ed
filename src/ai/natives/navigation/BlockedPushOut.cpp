/*
 * Builds one correction for a circle overlapping blocked cells and tests the result once at the
 * end. PushOutOfBlocked scans the cells around the point, turns blocked ones into pushes with
 * CellPush and folds them into a running correction: MergeAxis joins pushes that agree,
 * MeetOpposed those that oppose. The correction grows in scan order, so swapping the loops can
 * change the result. Cells are one unit wide.
 */
#include "ai/natives/navigation/BlockedPushOut.h"

#include <algorithm>
#include <cmath>

namespace Engine::AI::Natives::NavigationGrids {
namespace {

constexpr float CornerCosine = 0.70710677f;
constexpr float HalfCellDiagonal = 0.7071067f;

struct Flat {
    float x = 0.0f;
    float y = 0.0f;
};

float LengthOf(Flat v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
Flat UnitOf(Flat v) {
    const float l = LengthOf(v);
    return l > 0.0f ? Flat{v.x / l, v.y / l} : Flat{};
}

// The push of one blocked cell whose centre lies at offset v from the point (v = point - centre).
Flat CellPush(Flat v, float radius) {
    // The offset must not be zero, as it is divided by its length; the caller skips that case.
    const float e = LengthOf(v);
    const Flat n{v.x / e, v.y / e};
    Flat side{0.0f, 1.0f};
    if (n.y < -CornerCosine)
        side = {0.0f, -1.0f};
    else if (n.y < CornerCosine)
        side = n.x <= 0.0f ? Flat{-1.0f, 0.0f} : Flat{1.0f, 0.0f};
    const float u = std::max(n.x * side.x + n.y * side.y, CornerCosine);
    // The distance from the centre at which the circle clears the facing side, capped at the
    // corner. With v = (0.6, 0) and radius 0.3 it is 0.8, so the push is (0.2, 0); a point already
    // farther out gets a zero push.
    const float reach = std::min(radius + HalfCellDiagonal, (radius + 0.5f) / u);
    const float length = reach - std::min(reach, e);
    return {length * n.x, length * n.y};
}

float MergeAxis(float c, float p) {
    if ((c >= 0.0f) == (p >= 0.0f))
        return std::fabs(p) > std::fabs(c) ? p : c;
    return c + p;
}

// Two opposed corrections c and p: the circles of radius |c| + r and |p| + r drawn back from the point
// along each. False when they lie apart.
bool MeetOpposed(Flat& c, Flat p, float radius) {
    const Flat uc = UnitOf(c);
    const Flat up = UnitOf(p);
    const Flat a{-radius * uc.x, -radius * uc.y};
    const Flat b{-radius * up.x, -radius * up.y};
    const float ra = LengthOf(c) + radius;
    const float rb = LengthOf(p) + radius;
    const Flat ab{b.x - a.x, b.y - a.y};
    const float d = LengthOf(ab);
    if (d > ra + rb)
        return false;
    // One circle lies inside the other, so they have no crossing and the correction of the larger
    // is kept. Testing d == 0 also keeps the divisions below defined.
    if (d < std::fabs(ra - rb) || d == 0.0f) {
        if (ra < rb)
            c = p;
        return true;
    }
    const float along = (ra * ra - rb * rb + d * d) / (2.0f * d);
    const float h = std::sqrt(std::max(ra * ra - along * along, 0.0f));
    const Flat base{a.x + along * ab.x / d, a.y + along * ab.y / d};
    const Flat first{base.x - h * ab.y / d, base.y + h * ab.x / d};
    const Flat second{base.x + h * ab.y / d, base.y - h * ab.x / d};
    // Of the two crossings, the one nearer the point is the smaller move.
    c = LengthOf(second) < LengthOf(first) ? second : first;
    return true;
}

std::int32_t Truncated(float v) {
    return static_cast<std::int32_t>(std::clamp(v, -1.0e6f, 1.0e6f));
}

} // namespace

std::optional<Math::Vec3> PushOutOfBlocked(const Navigation::Grid& grid, const Math::Vec3& point,
                                           float radius) {
    if (!std::isfinite(radius) || !std::isfinite(point.x) || !std::isfinite(point.y) ||
        !std::isfinite(point.z))
        return std::nullopt;
    std::int32_t column = 0;
    std::int32_t row = 0;
    grid.CellOf(point, column, row);
    const Math::Vec3 centre = grid.CellCentre(column, row);
    const float dx = point.x - centre.x;
    const float dy = point.y - centre.y;
    // With column 5, dx 0.2 and radius 0.4, the left term 0.7 truncates to 0 and the right term
    // 1.1 to 1, so columns 5 to 6 are scanned.
    const std::int32_t firstColumn = std::max(column - Truncated(radius - dx + 0.5f), 0);
    const std::int32_t lastColumn = std::min(column + Truncated(dx + radius + 0.5f), grid.SubColumns() - 1);
    const std::int32_t firstRow = std::max(row - Truncated(radius - dy + 0.5f), 0);
    const std::int32_t lastRow = std::min(row + Truncated(dy + radius + 0.5f), grid.SubRows() - 1);
    Flat c;
    for (std::int32_t i = firstColumn; i <= lastColumn; ++i)
        for (std::int32_t j = firstRow; j <= lastRow; ++j) {
            if (!grid.IsBlocked(Navigation::PackCell(i, j)))
                continue;
            const Math::Vec3 cell = grid.CellCentre(i, j);
            const Flat v{point.x - cell.x, point.y - cell.y};
            if (v.x == 0.0f && v.y == 0.0f)
                continue;
            const Flat p = CellPush(v, radius);
            // A zero push from a cell out of reach never alters a correction already found: its
            // dot product is 0, and the merge keeps both axes.
            if (c.x == 0.0f && c.y == 0.0f)
                c = p;
            else if (p.x * c.x + p.y * c.y < 0.0f) {
                if (!MeetOpposed(c, p, radius))
                    return std::nullopt;
            } else
                c = {MergeAxis(c.x, p.x), MergeAxis(c.y, p.y)};
        }
    const Math::Vec3 moved{point.x + c.x, point.y + c.y, point.z};
    std::int32_t movedColumn = 0;
    std::int32_t movedRow = 0;
    grid.CellOf(moved, movedColumn, movedRow);
    // Merging can move the circle into a cell it had cleared, so only this test decides whether
    // the point is returned.
    if (!grid.IsClear(movedColumn, movedRow, radius))
        return std::nullopt;
    return moved;
}

} // namespace Engine::AI::Natives::NavigationGrids
