// The lights an object keeps: a small selection refreshed through a selection callback, whose lights
// fade in and out over twenty refreshes instead of switching at once, turned each frame into the
// object's light block.
#pragma once

#include "render/scene/LightQuery.h"
#include "resources/Handles.h"

#include <cstdint>
#include <functional>

namespace Engine::Render {

namespace AnimatedLighting {

enum class SelectionMode : std::uint32_t {
    Full = 0,    // up to four lights (three in the first game), the visual's own exclusion
    Refresh = 1, // up to three lights, the caller's exclusion
};

inline constexpr float NotACandidate = 1000000.0f;

struct Selection {
    vur::ziz::GameObject* lights[4] = {};
    float weights[4] = {};
    std::uint64_t count = 0;
    // For each of the four lights passed in: its weight among the new candidates, or NotACandidate.
    float present[4] = {NotACandidate, NotACandidate, NotACandidate, NotACandidate};
};

using SelectionCallback = std::function<Selection(SelectionMode mode, vur::ziz::GameObject* const (&previous)[4])>;

} // namespace AnimatedLighting

// The WorldLight of a light object, or null when no list holds it.
using WorldLightLookup = std::function<const WorldLight*(const vur::ziz::GameObject* light)>;

enum LightFade : std::uint32_t { FadingIn = 0, FadingOut = 1, FadeSteady = 2 };

struct LightSelection {
    vur::ziz::GameObject* lights[4] = {};
    // One reference per selected light; it gives the light's current object. An entry whose handle could
    // not be had holds none and reads as no light.
    Resource::References::HandlePtr handles[4];
    std::uint32_t fadeStates[4] = {};
    float weights[4] = {};
    std::uint64_t count = 0;
    std::uint8_t initialised = 0;
    std::uint8_t refreshing = 0;
    std::uint8_t valid = 0;
    Math::Vec3 position;
    std::uint32_t ambient = 0;

    void Update(const Math::Transform::Value& transform, bool fullSelection, std::uint8_t& reset,
                std::uint32_t ambientColour, const AnimatedLighting::SelectionCallback& select);
    void Refresh(const AnimatedLighting::SelectionCallback& select);
    void StepFades(const float values[4]);
    LightSelection CloneWithoutHandles() const;
    void BuildLightBlock(const Math::Vec3& a, const Math::Vec3& b, const WorldLightLookup& lookup,
                         LightBlock& out) const;

private:
    void DropEntry(std::uint32_t slot, float values[4]);
    void TakeLightsFromHandles(std::uint32_t slots);
};

// A steep directional light (0.3 radians from straight up) leaning from a towards b, colour 0x40404040.
void FallbackLight(const Math::Vec3& a, const Math::Vec3& b, LightEntry& out);

} // namespace Engine::Render
