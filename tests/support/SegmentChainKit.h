// Segment-chain fixtures (third game): the bytes of a kind-48 section and an owner whose child objects
// are the chain's segment objects, carrying a chain created, read from such a section and bound as
// loading does.
//
//   WorldBuilder world(2);
//   SegmentChainSection section;                 // version 11, no trail, segments on children 0..3
//   section.entries = SegmentEntries(4);
//   SegmentChainKit kit(world, section);         // owner at (0, 0, 10), children hanging 1.5 apart
//   kit.Chain().mode = SegmentChain::ModeFree;
//   kit.Step();                                  // UpdateObject with one 60 Hz step
#pragma once

#include "support/WorldBuilder.h"
#include "world/components/segmentchain/SegmentChain.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

struct SegmentChainSection {
    std::uint32_t version = 11;
    float dragScale = 1.0f;
    float damping = 1.0f;
    float restLength = 1.5f;
    float minimumLength = 1.0f;
    float progress = 1.0f;
    std::uint32_t uniformBlend = 1;
    std::int32_t splitIndex = -1;
    std::uint32_t lengthWindow = 0;
    std::uint32_t iterations = 10;
    std::uint32_t rings = 4;
    std::uint32_t graphicKey = Engine::World::SegmentChain::NoGraphicKey;
    float ringSpacing = 2.0f;
    std::uint32_t trailFlag = 0;
    float headForceScale = 10.0f;
    float fadeRate = 0.0f;
    std::array<float, 3> gravity{0.0f, 0.0f, -25.0f};
    std::uint32_t textureOrientation = 4;
    // Child index and weight of each segment.
    std::vector<std::pair<std::uint32_t, float>> entries;
    // Written as the count instead of the number of entries when set.
    std::int64_t countOverride = -1;
};

inline constexpr float SegmentStepSeconds = 1.0f / 60.0f;

// Segments on children 0 to count - 1, weight 0.
std::vector<std::pair<std::uint32_t, float>> SegmentEntries(std::uint32_t count);

// The section's bytes: the 96-byte header and the 12-byte entries.
std::vector<std::uint8_t> SegmentChainSectionBytes(const SegmentChainSection& section);

// Puts the current segment chain back as it was.
struct CurrentChainScope {
    Engine::World::SegmentChain::Controller* saved = Engine::World::SegmentChain::CurrentChain();
    ~CurrentChainScope() { Engine::World::SegmentChain::SetCurrentChain(saved); }
};

class SegmentChainKit {
public:
    // An owner at `at` with child objects, a visual and modifiers, flagged as carrying a segment chain,
    // with one live child object per child index the section names (placed a rest length apart below
    // it), and a kind-48 modifier created, read from the section and entered into the world. The world
    // must be a third-game one.
    SegmentChainKit(WorldBuilder& world, const SegmentChainSection& section,
                    std::array<float, 3> at = {0.0f, 0.0f, 10.0f});

    vur::ziz::GameObject& Owner() { return *owner_; }
    vur::ziz::GameObject& Child(std::size_t i) { return *children_.at(i); }
    std::size_t ChildCount() const { return children_.size(); }
    Engine::World::Components::Modifier& Record() { return *modifier_; }
    Engine::World::SegmentChain::Controller& Chain();
    // Segment i's object position.
    Engine::Math::Vec3 Position(std::size_t segment);
    void Place(std::size_t segment, const Engine::Math::Vec3& p);
    // One step through the per-object entry.
    void Step(float dt = SegmentStepSeconds, bool replaying = false);
    // Switches the chain's ribbon on with `rings` rings and resets it, in the hold mode so that only the
    // test moves the segments, drawn with the graphic object (not held: ForgetRibbonGraphic before the
    // graphic object goes, as the world frees the chain later).
    void ShowRibbon(std::uint32_t rings, Engine::Resource::GraphicObject* graphic);
    void ForgetRibbonGraphic();

private:
    vur::ziz::GameObject* owner_ = nullptr;
    std::vector<vur::ziz::GameObject*> children_;
    Engine::World::Components::Modifier* modifier_ = nullptr;
};

} // namespace Karnwick::Testing
