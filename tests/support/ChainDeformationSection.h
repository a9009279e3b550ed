// The section payload of the first game's chain deformation (kind 29), in the full or compact layout.
//
//   ChainDeformationSection chain;
//   chain.points = StraightChain(6, 1.0f);            // six points along local Y, one apart
//   chain.segmentLength = 1.0f;
//   chain.meshBinding = {{0, 0.5f}, {2, 0.25f}};
//   auto bytes = ModifierSections::ChainDeform(/*full=*/true, chain);
//   Deformation& payload = AddChainDeformation(owner, chain);   // read by the section reader, re-bound
#pragma once

#include "core/math/Vector.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::ChainDeformation {
struct Deformation;
}

namespace Karnwick::Testing {

struct ChainBindingRecord {
    std::uint8_t point = 0;
    float fraction = 0.0f;
};

struct ChainDeformationSection {
    // When set, the section is this marker word alone (non-zero: the payload keeps its defaults).
    std::optional<std::uint32_t> emptyMarker;
    std::uint32_t flags = 0x2; // bit 1: the chain runs along local Y
    float segmentLength = 1.0f;
    float riderWeight = 60.0f;
    float windFactor = 20.0f;
    Engine::Math::Vec3 gravity{0.0f, 0.0f, -25.0f};
    std::vector<Engine::Math::Vec3> points;
    std::vector<ChainBindingRecord> meshBinding;
    std::vector<ChainBindingRecord> collisionBinding;
    // Written instead of the real counts when set (for sections that announce more than they hold).
    std::optional<std::uint32_t> pointCount;
    std::optional<std::uint32_t> collisionCount;
};

// n points spaced along local Y (axis 1) or X (axis 0), starting at the origin.
std::vector<Engine::Math::Vec3> StraightChain(std::size_t n, float spacing, int axis = 1);

namespace ModifierSections {
std::vector<std::uint8_t> ChainDeform(bool full, const ChainDeformationSection& section);
} // namespace ModifierSections

// Gives a first-game object (which gains flag 0x2000 and its modifier-enable byte) a kind-29 modifier
// read from the section by the section reader and re-bound, and returns its payload.
Engine::World::ChainDeformation::Deformation& AddChainDeformation(vur::ziz::GameObject& owner,
                                                                  const ChainDeformationSection& section);

} // namespace Karnwick::Testing
