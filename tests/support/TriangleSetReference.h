// Plain reference forms of the triangle-set preparation, for tests and benchmarks to compare the
// engine's faster forms with: the neighbour search of every triangle against every other, and an exact
// separating-axis test of a triangle against a box.
#pragma once

#include "collision/shapes/CollisionSet.h"

namespace Karnwick::Testing {

// For each triangle, every other triangle in order until all three edges are found; a triangle holding
// exactly two of its vertex indices is the neighbour across that edge, a later one overwriting an
// earlier one.
void SearchTriangleAdjacency(Engine::Collision::CollisionPart& set);

// The signed gap between a triangle and a box along the separating axis that separates them most (in
// double precision, over the 13 axes): positive when they are apart, negative or 0 when they touch.
double TriangleBoxGap(const Engine::Collision::Vec3& a, const Engine::Collision::Vec3& b,
                      const Engine::Collision::Vec3& c, const Engine::Collision::Vec3& min,
                      const Engine::Collision::Vec3& max);

} // namespace Karnwick::Testing
