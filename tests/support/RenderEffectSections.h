// Kind-28 section parts of the render effects (after the version, id and sub-type words, which
// ModifierSections::FxController writes): the palette fades of sub-types 4 and 5, the dissolve of
// sub-type 0 with its bones and the heat-shimmer visual of sub-type 2.
//
//   auto part = PaletteFadePart(4, 24, {.duration = 2.0f, .highAlpha = 300});
//   auto section = ModifierSections::FxController(24, 7, 4, part);
//   auto dissolve = DissolvePart(15, false, {.bones = {DissolveBoneFields{.threshold = 10}}});
//   auto heat = ModifierSections::FxController(25, 0, 2, HeatShimmerPart(25, {.width = 2}));
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Engine::World::Components {
struct FxController;
}

namespace Karnwick::Testing {

struct PaletteFadeFields {
    float duration = 1.0f;
    std::int32_t listIndex = 0;
    std::int32_t lowAlpha = 0;
    std::int32_t highAlpha = 255;
    std::int32_t count = 1;
    std::int32_t linkId = -1;
    std::int32_t baseAlpha = 0;
    std::int32_t timelineId = -1;
};

// The words a section of the sub-type (4 or 5) and version carries.
std::vector<std::uint8_t> PaletteFadePart(std::uint32_t subType, std::uint32_t version,
                                          const PaletteFadeFields& fields);

struct DissolveBoneFields {
    float threshold = 0.0f;
    std::array<float, 7> startValues{};
    std::array<float, 7> endValues{};
    std::array<std::uint8_t, 7> links{255, 255, 255, 255, 255, 255, 255};
    std::uint8_t flagByte = 0; // bits 0-3 the link flags, 5 and 6 the axis
    float endLevel = 0.0f;
    float axisLength = 0.0f;
};

struct DissolveFields {
    std::uint32_t flags = 0;
    float duration = 1.0f;
    float fadeOutDuration = 1.0f;
    std::array<std::uint32_t, 4> keys{}; // emitters 0 to 2, burst target
    float glowRiseTime = 1.0f, glowHoldTime = 1.0f;
    std::uint32_t extraValue = 0;
    float glowBand = 0.5f;
    std::uint32_t glowColor = 0;
    float flickerRate = 0.0f, flickerAmplitude = 0.0f, glowFalloff = 1.0f, dimTime = 1.0f,
          brightenTime = 1.0f;
    std::int32_t firstPalette = 0, secondPalette = 1, startBone = 0;
    std::vector<DissolveBoneFields> bones;
    std::optional<std::uint32_t> boneCount; // written in place of the list's size
    float levelOffset = 0.0f;
};

// The bytes a dissolve section of the version and layout carries.
std::vector<std::uint8_t> DissolvePart(std::uint32_t version, bool compact, const DissolveFields& fields);

struct HeatShimmerFields {
    float offset[3] = {};
    float width = 1.0f;
    float height = 1.0f;
    float range = 100.0f;
    bool scaleByTransform = false;
};

// The words of a sub-type 2 section of the version: the offset and width, then (outside the first game)
// the height from version 22, the range from 23 and the scale flag from 25.
std::vector<std::uint8_t> HeatShimmerPart(std::uint32_t version, const HeatShimmerFields& fields,
                                          bool firstGame = false);
// The kind-28 payload such a section leaves: record A of sub-kind 2 holding the fields.
std::shared_ptr<Engine::World::Components::FxController> HeatShimmerPayload(const HeatShimmerFields& fields);

} // namespace Karnwick::Testing
