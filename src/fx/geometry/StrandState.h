// What the strand geometry of a kind-23 effect controller keeps between frames: its strands, the frame
// of its source triangle, and the two quad lists the renderers draw (strands, caps), whose lists keep their
// capacity so that a frame allocates nothing once they have grown.
#pragma once

#include "core/math/Vector.h"
#include "render/nodes/NodeGeometry.h"

#include <cstdint>
#include <vector>

namespace Engine::FX::EffectGeometry {

using QuadList = vur::ziz::NodeGeometry;

// Runs from start to start + direction * reach.
struct Strand {
    Math::Vec3 start;
    Math::Vec3 direction;
    float reach = 0.0f;
};

// Unit normal and unit edges of the source triangle (a zero-length vector stays zero).
struct TriangleFrame {
    Math::Vec3 normal;
    Math::Vec3 edge1;
    Math::Vec3 edge2;
};

struct StrandState {
    std::vector<Strand> strands;
    TriangleFrame frame;
    QuadList strandQuads;
    QuadList capQuads;
    // The disc grid keeps its strands until this is set again.
    std::uint8_t discRebuild = 1;
};

} // namespace Engine::FX::EffectGeometry
