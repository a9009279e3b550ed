// The ambient colour of a drawn object and its per-object light sets. The ambient colour comes from the
// object it stands on (the ambient light of that object's visual) and, when it changes, blends to the new
// colour over the next 2 units of movement; the light sets of the scene frame carry it with the object's
// chosen lights.
#pragma once

#include "render/SceneFrame.h"
#include "render/scene/LightingCallbacks.h"

#include <cstdint>
#include <span>
#include <utility>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::Render {

struct ObjectVisual;

// The ambient transition state of a visual (or of an object without one).
struct AmbientTransition {
    std::uint8_t firstUse = 1; // takes the next colour at once
    Math::Vec3 start;
    std::uint32_t current = 0;
    std::uint32_t target = 0;
    std::uint32_t startColour = 0;
    std::int32_t currentFlag = 0;
    std::int32_t targetFlag = 0;
    std::int32_t startFlag = 0;
    std::uint8_t transitioning = 0;
};

struct TransitionReport {
    std::int32_t flag = 0;
    float progress = 1.0f;
    std::uint8_t transitioning = 0;
    std::int32_t startFlag = 0; // the flag the transition started from
};

// The transition state kept for a visual or an object (made on first use), and its release.
AmbientTransition& AmbientStateOf(const void* owner);
void ReleaseAmbientState(const void* owner);

// The ambient light a visual is lit by (its first linked light), or null.
const vur::ziz::GameObject* AmbientLightOf(const ObjectVisual* visual);

struct AmbientSource {
    const vur::ziz::GameObject* located = nullptr;   // the object whose support was used
    const vur::ziz::GameObject* zoneOwner = nullptr; // the supporting object with a visual
};

// The packed ambient colour of the drawn object (see the file comment). state and ambientLight may be
// null; an explicit object replaces the drawn one for the search of its support.
std::uint32_t ObjectAmbientColor(const vur::ziz::GameObject& drawn, const Math::Vec3& defaultPosition,
                                 AmbientTransition* state, const vur::ziz::GameObject* ambientLight,
                                 std::uint32_t visualFlags, const vur::ziz::WorldContainer* world,
                                 const vur::ziz::GameObject* explicitObject, AmbientSource& source,
                                 TransitionReport& report);

// (light flags, packed colour) of the lights at an object: the first focus object's kept lights, else
// the strongest candidates among the material-linked or the given lights. Either request gives both;
// nothing asked: (0, 0).
std::pair<std::uint32_t, std::uint32_t> ObjectLightColour(std::span<const WorldLight> lights,
                                                          const vur::ziz::GameObject& object,
                                                          const Math::Vec3& position, bool wantFlags,
                                                          bool wantColour, bool useFocus,
                                                          std::uint32_t selector);

// Keeps the light block's entries that apply (compacting them in order); whether any is left.
bool FilterLightList(bool firstGame, bool positionsComplete, const TransitionReport& report,
                     LightBlock& lights);

// A light entry as the scene frame's light sets carry it.
SceneLight SceneLightOf(const LightEntry& entry);

struct ObjectLightSets {
    LightSetRecord plain;
    LightSetRecord perPixel;
    const vur::ziz::WorldContainer* world = nullptr;
};

struct CachedObjectLighting {
    bool valid = false;
    float ambient[3] = {};
    LightBlock lights;
    const vur::ziz::WorldContainer* world = nullptr;
    TransitionReport report; // of the ambient colour the lighting was made with
};

// The lighting an object keeps from frame to frame, ready for BuildObjectLightSet: the ambient colour and
// the world found as BuildObjectLightSet finds them, and the light block of the object's kept light
// selection (AnimatedLighting::PrepareObject), whose fallback light leans from the object towards eye.
// reset is set the first time the object is prepared in a frame: the selection is refreshed and its
// fades step once. False (out left invalid) for an object without a visual, or whose visual picks no
// lights (flag 0x20 clear) or is prelit (flag 0x40) and not lit per pixel.
bool PrepareKeptLighting(vur::ziz::GameObject& object, const Math::Transform::Value& transform, bool reset,
                         const Math::Vec3& eye, const vur::ziz::WorldContainer* world,
                         std::span<const WorldLight> frameLights, bool perPixel, CachedObjectLighting& out);

void BuildObjectLightSet(ObjectLightSets& out, const vur::ziz::WorldContainer* world,
                         std::span<const WorldLight> candidates, vur::ziz::GameObject& object,
                         const Math::Vec3& position, bool lightsWanted, bool positionsComplete,
                         const CachedObjectLighting* cached, bool perPixel);

// The per-object colour of a kind-5 material: the vertex colour of the lights at the object times the
// record's colour, written as the material's colour.
struct ObjectLightingRecord {
    std::uint32_t materialIndex = 0;
    std::uint32_t colour = 0xFFFFFFFF;
    std::uint8_t exclude = 0;
};
void ApplyObjectLightColour(ObjectLightingRecord& record, vur::ziz::GameObject& object,
                            const vur::ziz::WorldContainer* world, std::span<const WorldLight> lights);

} // namespace Engine::Render
