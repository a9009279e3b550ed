/*
 * Maintains an object's chosen lights across updates and writes them out as a light block. Update
 * either takes a full selection at once or goes through Refresh, which steps the fades, matches
 * new picks against the held lights and admits newcomers. The arrays run in parallel with live
 * entries packed into the first count slots, so an entry has to move in all of them together. The
 * handles hold the references; the raw pointers are read again from them before a refresh uses
 * them.
 */
#include "render/scene/LightSelection.h"

#include "core/math/FastTrig.h"
#include "fx/Colors.h"
#include "world/objects/GameObject.h"

#include <cmath>
#include <numbers>

namespace Engine::Render {
namespace {

constexpr float FadeStep = 0.05f;
// Squared to spare a root: the jump limit is 10 units.
constexpr float JumpDistanceSquared = 100.0f;
constexpr std::uint32_t RefreshedLights = 3;

// NaN counts as positive, so a NaN weight or value does not by itself remove a light.
bool PositiveOrNaN(float x) {
    return x > 0.0f || std::isnan(x);
}

vur::ziz::GameObject* ObjectOfHandle(const Resource::References::HandlePtr& handle) {
    return handle ? static_cast<vur::ziz::GameObject*>(handle->object) : nullptr;
}

Resource::References::HandlePtr HandleOf(vur::ziz::GameObject* light) {
    return light ? Resource::References::AcquireByObject(light) : nullptr;
}

} // namespace

void LightSelection::TakeLightsFromHandles(std::uint32_t slots) {
    for (std::uint32_t i = 0; i < slots; ++i)
        lights[i] = ObjectOfHandle(handles[i]);
}

void LightSelection::Update(const Math::Transform::Value& transform, bool fullSelection, std::uint8_t& reset,
                            std::uint32_t ambientColour, const AnimatedLighting::SelectionCallback& select) {
    ambient = ambientColour | 0xFF000000u;
    const Math::Vec3 at = transform.Translation();
    // A full selection needs an object that holds no valid one, is not refreshing and has no reset
    // pending. Once refreshing is set, nothing in these methods clears it, so later updates keep
    // to the other branch.
    if (fullSelection && !valid && !refreshing && !reset) {
        const AnimatedLighting::Selection chosen = select(AnimatedLighting::SelectionMode::Full, lights);
        const std::uint64_t taken = std::min<std::uint64_t>(chosen.count, 4);
        for (std::uint32_t i = 0; i < 4; ++i) {
            lights[i] = i < taken ? chosen.lights[i] : nullptr;
            handles[i] = i < taken ? HandleOf(lights[i]) : nullptr;
        }
        count = taken;
        position = at;
        valid = 1;
    } else {
        refreshing = 1;
        const Math::Vec3 moved = at - position;
        // The position is the one stored by the last full selection, not by the last update.
        // Moving 11 units gives 121, above 100, and counts as a jump; clearing valid then keeps
        // the next update from treating it as another.
        if (valid && Math::Dot(moved, moved) > JumpDistanceSquared) {
            reset = 1;
            valid = 0;
            refreshing = 1;
            // Releases the references past the third entry while the old count still tells where
            // they are.
            for (std::uint64_t i = RefreshedLights; i < count; ++i) {
                handles[i] = nullptr;
                lights[i] = nullptr;
            }
            count = std::min<std::uint64_t>(count, RefreshedLights);
            // After a jump the kept lights stand at full strength, and any fade in progress is cut
            // short.
            for (std::uint64_t i = 0; i < count; ++i) {
                fadeStates[i] = FadeSteady;
                weights[i] = 1.0f;
            }
        }
    }
    if (valid)
        TakeLightsFromHandles(static_cast<std::uint32_t>(count));
    if (refreshing)
        Refresh(select);
}

// The callback has to see the lights before the fades step, since its present values are matched
// to them by slot and StepFades may move entries.
void LightSelection::Refresh(const AnimatedLighting::SelectionCallback& select) {
    TakeLightsFromHandles(RefreshedLights);
    const AnimatedLighting::Selection result = select(AnimatedLighting::SelectionMode::Refresh, lights);
    StepFades(result.present);
    const std::uint64_t resultCount = std::min<std::uint64_t>(result.count, 4);
    bool taken[4] = {};
    for (std::uint64_t i = 0; i < count; ++i) {
        bool found = false;
        for (std::uint64_t j = 0; j < resultCount; ++j) {
            // Marking a result as taken lets it match one held light only and keeps it from being
            // added again below.
            if (!taken[j] && result.lights[j] == lights[i]) {
                taken[j] = true;
                found = true;
                break;
            }
        }
        // A change of direction keeps the current weight: a light fading out at 0.4 that is picked
        // again climbs from 0.4 instead of restarting at 0.
        if (!found)
            fadeStates[i] = FadingOut;
        else if (fadeStates[i] == FadingOut)
            fadeStates[i] = FadingIn;
    }
    // Newcomers need a free slot, so with three lights held they wait until one has faded out or
    // been dropped.
    for (std::uint64_t j = 0; j < resultCount && count < RefreshedLights; ++j) {
        if (taken[j] || !PositiveOrNaN(result.weights[j]))
            continue;
        const std::uint64_t slot = count++;
        lights[slot] = result.lights[j];
        handles[slot] = HandleOf(result.lights[j]);
        // The first refresh shows its new lights at full strength at once; later ones start at 0
        // and reach 0.05 on the next step.
        fadeStates[slot] = initialised ? FadingIn : FadeSteady;
        weights[slot] = initialised ? 0.0f : 1.0f;
    }
    initialised = 1;
}

// Fills the hole with the last entry, so order is not kept. The caller's values move along with
// it, and the same slot has to be examined again afterwards. Requires a count of at least one.
void LightSelection::DropEntry(std::uint32_t slot, float values[4]) {
    const std::uint32_t last = static_cast<std::uint32_t>(count - 1);
    handles[slot] = std::move(handles[last]);
    handles[last] = nullptr;
    lights[slot] = lights[last];
    fadeStates[slot] = fadeStates[last];
    weights[slot] = weights[last];
    values[slot] = values[last];
    lights[last] = nullptr;
    fadeStates[last] = 0;
    weights[last] = 0.0f;
    --count;
}

// Works on a copy of the values because dropping an entry reorders them.
void LightSelection::StepFades(const float valuesIn[4]) {
    float values[4] = {valuesIn[0], valuesIn[1], valuesIn[2], valuesIn[3]};
    std::uint32_t i = 0;
    while (i < count) {
        if (fadeStates[i] == FadingIn) {
            weights[i] += FadeStep;
            if (!(weights[i] < 1.0f)) {
                weights[i] = 1.0f;
                fadeStates[i] = FadeSteady;
            }
        } else if (fadeStates[i] == FadingOut) {
            weights[i] -= FadeStep;
        } else {
            weights[i] = 1.0f;
        }
        // Besides a finished fade-out, a missing object or a value of zero removes the light at
        // once. NotACandidate is positive, so a light that is merely no longer a candidate stays
        // and can fade out.
        if (lights[i] && PositiveOrNaN(weights[i]) && PositiveOrNaN(values[i]))
            ++i;
        else
            DropEntry(i, values);
    }
}

// The copy owns no references, so its light pointers are only as good as the objects behind them.
// A Refresh on the copy would read its first three lights as null from the empty handles.
LightSelection LightSelection::CloneWithoutHandles() const {
    LightSelection copy;
    std::copy(std::begin(lights), std::end(lights), copy.lights);
    std::copy(std::begin(fadeStates), std::end(fadeStates), copy.fadeStates);
    std::copy(std::begin(weights), std::end(weights), copy.weights);
    copy.count = count;
    copy.initialised = initialised;
    copy.refreshing = refreshing;
    copy.valid = valid;
    copy.position = position;
    copy.ambient = ambient;
    return copy;
}

void LightSelection::BuildLightBlock(const Math::Vec3& a, const Math::Vec3& b, const WorldLightLookup& lookup,
                                     LightBlock& out) const {
    out = LightBlock{};
    out.ambientColour = ambient;
    ColourFloats(ambient, out.ambient);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Lights the lookup does not know leave no gap, so the block can hold fewer lights than
        // the selection.
        const WorldLight* light = lights[i] ? lookup(lights[i]) : nullptr;
        if (!light)
            continue;
        LightEntry& entry = out.lights[out.count++];
        entry = light->entry;
        if (refreshing) {
            // Scales the block's own copy, leaving the world light untouched; the float colour has
            // to be derived again to match.
            entry.colour = FX::ScaleColor(entry.colour, weights[i]);
            ColourFloats(entry.colour, entry.colourA);
        }
    }
    if (refreshing) {
        out.fallback = 1;
        FallbackLight(a, b, out.fallbackLight);
    }
}

void FallbackLight(const Math::Vec3& a, const Math::Vec3& b, LightEntry& out) {
    out = LightEntry{};
    out.kind = 1;
    out.flags = 0x200201;
    out.colour = 0x40404040;
    for (float& c : out.colourA)
        c = 64.0f / 255.0f;
    Math::Vec3 v = a - b;
    const float length = Math::Length3(v);
    // Coinciding or non-finite points fall back to the X axis, so no NaN reaches the heading.
    if (length > 1e-8f && std::isfinite(length))
        v = v * (1.0f / length);
    else
        v = {1.0f, 0.0f, 0.0f};
    // Rebuilds a full-circle angle from atan, which covers only half a turn: the tiny divisor
    // avoids dividing by zero and a negative x adds pi. The further pi turns a - b around, so v =
    // (1, 0, 0) gives heading pi and a light leaning along -X.
    const float divisor = v.x == 0.0f ? 1e-7f : v.x;
    float heading = std::atan(v.y / divisor);
    if (v.x < 0.0f)
        heading += std::numbers::pi_v<float>;
    heading += std::numbers::pi_v<float>;
    const float ce = Math::FastCos(heading);
    const float se = Math::FastSin(heading);
    const float c3 = Math::FastCos(0.3f);
    // 1 / cos² - 1 is tan², so up is the horizontal length divided by tan 0.3, about 3.23 for a
    // length of 1. Using the measured length absorbs the error of the fast sine and cosine.
    const float up = std::sqrt((ce * ce + se * se) / (1.0f / (c3 * c3) - 1.0f));
    const Math::Vec3 d = Math::Normalize3({ce, se, up});
    out.direction = d;
    out.rawDirection = d;
    out.transform = Math::Transform::Value::Identity();
    out.transform.SetAxis(1, d);
}

} // namespace Engine::Render
