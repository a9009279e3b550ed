// Choosing the lights of one object: the lights that reach its volume become weighted candidates (at
// most 32), the strongest few are picked (at most 4), and the picks fill the object's light block.
#pragma once

#include "render/scene/WorldLights.h"

#include <cstdint>
#include <span>

namespace vur::ziz {
struct ObjectBounds;
}

namespace Engine::Render {

struct LightCandidate {
    const WorldLight* light = nullptr;
    float weight = 0.0f;
};

inline constexpr std::uint32_t MaxLightCandidates = 32;
inline constexpr std::uint32_t MaxLightPicks = 4;

struct LightCandidates {
    LightCandidate items[MaxLightCandidates];
    std::uint32_t count = 0;
};

struct LightPicks {
    LightCandidate items[MaxLightPicks];
    std::uint32_t count = 0;
};

// The per-object lighting the object passes draw with: the ambient colour, up to four lights and,
// while the object's selection is being refreshed, a steep fallback light.
struct LightBlock {
    float ambient[3] = {};
    std::uint32_t count = 0;
    LightEntry lights[MaxLightPicks];
    std::uint32_t ambientColour = 0;
    std::uint8_t fallback = 0;
    LightEntry fallbackLight;
};

// What is to be lit.
struct LightQuery {
    // The object's volume: a box (minimum, maximum) in object-space offsets, or a sphere (0xFFFFFFFF in
    // the sixth word) or vertical cylinder (0xFFFFFFFE) with its centre, radius and height; its loaded box
    // is the second box. Null for none.
    const vur::ziz::ObjectBounds* volume = nullptr;
    const Math::Transform::Value* transform = nullptr;
    int game = 0;
    int mode = 0;  // 1 or 2 (2 measures from the volume's centre)
    std::uint32_t selector = 0;
    std::uint8_t exclude = 0;   // groups whose bit is set here are ignored
    std::uint8_t acceptAll = 0; // in the third game: every light, unfiltered

    LightCandidates CollectCandidates(std::span<const WorldLight> lights) const;
    // Picks up to limit lights (three in the first game, four in the others), fills the block and the
    // object pointers when given, and returns how many were picked.
    std::uint32_t SelectLights(std::span<const WorldLight> lights, LightBlock* block, std::uint32_t limit,
                               vur::ziz::GameObject** objects) const;
};

// Whether a spot light's cone reaches the query's box (twelve floats: the box, then the loaded box).
bool SpotReachesVolume(const float box[12], const LightQuery& query, const WorldLight& light);

// Up to min(4 in four-light mode else 3, limit) candidates by weight, the earliest of equal weights
// first; special lights are not eligible in four-light mode.
LightPicks PickStrongestLights(const LightCandidates& candidates, bool fourLightMode, std::uint32_t limit);

} // namespace Engine::Render
