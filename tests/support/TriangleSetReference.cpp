/*
 * Finds triangle neighbours and triangle-to-box gaps by the most direct route, with no shortcuts
 * to go wrong. The search compares triangles pair by pair and writes its results into the part it
 * was given. The gap test turns its inputs into doubles and projects them on candidate axes with
 * the small vector helpers. The two share no state.
 */
#include "support/TriangleSetReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Karnwick::Testing {
namespace {

using D3 = std::array<double, 3>;

D3 ToDouble(const Engine::Collision::Vec3& v) {
    return {v.x, v.y, v.z};
}
D3 Minus(const D3& a, const D3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
D3 CrossD(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double DotD(const D3& a, const D3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

void SearchTriangleAdjacency(Engine::Collision::CollisionPart& set) {
    std::vector<Engine::Collision::MeshTriangle*> all;
    // Flattening the groups in order gives each triangle one index across the whole part. The
    // neighbour slots hold that index, not a place within a group, and as 16-bit values they reach
    // up to 32767.
    for (auto& group : set.groups)
        for (auto& triangle : group.triangles)
            all.push_back(&triangle);
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto& t = *all[i];
        bool found[3] = {};
        // An edge for which nothing is found keeps -1.
        std::fill(std::begin(t.neighbours), std::end(t.neighbours), std::int16_t{-1});
        for (std::size_t j = 0; j < all.size() && !(found[0] && found[1] && found[2]); ++j) {
            if (j == i)
                continue;
            bool in[3];
            int count = 0;
            for (int v = 0; v < 3; ++v) {
                in[v] = std::find(std::begin(all[j]->vertices), std::end(all[j]->vertices), t.vertices[v]) !=
                        std::end(all[j]->vertices);
                count += in[v];
            }
            if (count != 2)
                continue;
            // Slot 0 is the edge of corners 0 and 1, slot 1 of 0 and 2, slot 2 of 1 and 2. For (5,
            // 6, 7) against (7, 6, 9), corners 1 and 2 are shared, so slot 2 is written.
            const int slot = in[0] && in[1] ? 0 : in[0] && in[2] ? 1 : 2;
            t.neighbours[slot] = static_cast<std::int16_t>(j);
            found[slot] = true;
        }
    }
}

double TriangleBoxGap(const Engine::Collision::Vec3& a, const Engine::Collision::Vec3& b,
                      const Engine::Collision::Vec3& c, const Engine::Collision::Vec3& min,
                      const Engine::Collision::Vec3& max) {
    const D3 lo = ToDouble(min), hi = ToDouble(max);
    const D3 centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    const D3 half{(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
    // With the box's centre as the origin, the box covers -radius to radius on any axis, which is
    // what the gap formula below relies on.
    const std::array<D3, 3> v{Minus(ToDouble(a), centre), Minus(ToDouble(b), centre),
                              Minus(ToDouble(c), centre)};
    const std::array<D3, 3> edges{Minus(v[1], v[0]), Minus(v[2], v[1]), Minus(v[0], v[2])};
    const std::array<D3, 3> units{D3{1, 0, 0}, D3{0, 1, 0}, D3{0, 0, 1}};

    std::vector<D3> axes(units.begin(), units.end());
    axes.push_back(CrossD(edges[0], edges[1]));
    for (const D3& u : units)
        for (const D3& e : edges)
            axes.push_back(CrossD(u, e));

    double gap = -INFINITY;
    for (const D3& axis : axes) {
        const double length = std::sqrt(DotD(axis, axis));
        // An edge parallel to a box axis gives a zero cross product, which has no direction and
        // can't be normalised.
        if (length < 1e-12)
            continue;
        const D3 n{axis[0] / length, axis[1] / length, axis[2] / length};
        double low = INFINITY, high = -INFINITY;
        for (const D3& p : v) {
            low = std::min(low, DotD(p, n));
            high = std::max(high, DotD(p, n));
        }
        const double radius =
            half[0] * std::fabs(n[0]) + half[1] * std::fabs(n[1]) + half[2] * std::fabs(n[2]);
        // With radius 1 and the triangle from 3 to 5, the two sides give 2 and -6, so this axis
        // separates them by 2.
        gap = std::max(gap, std::max(low - radius, -radius - high));
    }
    return gap;
}

} // namespace Karnwick::Testing
