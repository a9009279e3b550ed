// Kind 45, the keyed curve: up to nine procedural curves (three turns about the local axes, three
// translation offsets, three scale factors) applied on top of a base transform each step. The base is
// the object's own transform when the curve was made, or the transform of an object the curve follows.
// Each curve is a ramp, a ramp with drawn values, smooth noise or a sine.
#pragma once

#include "resources/Handles.h"
#include "world/frame/StepParameters.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct Modifier;

struct KeyedCurve {
    enum CurveType : std::uint8_t { None = 0, Ramp = 1, DrawnRamp = 2, Noise = 3, Sine = 4 };

    // The parameters a..f mean, by type:
    //   ramp and drawn ramp: start, end, delay, ramp length, period, phase; pingpong: triangle instead
    //     of hold; ranges (drawn ramp): minimum and maximum of start, end and delay;
    //   noise: minimum, maximum, amplitude factor, frequency;
    //   sine: amplitude, period, phase offset (clock mode), speed (set at re-binding), phase; pingpong:
    //     the period is a full turn.
    struct Channel {
        std::uint8_t enabled = 0;
        float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f, e = 0.0f, f = 0.0f;
        std::uint8_t pingpong = 0;
        float ranges[3][2] = {};
        std::uint8_t type = None;

        // Enabled with a curve; a channel of an unknown curve is inert.
        bool Live() const { return enabled && type != None; }
    };

    std::uint32_t clockMode = 0; // 1: ramps take their phase from the clock, sines run from the clock
    std::uint8_t rotationOn = 0;
    std::uint8_t translationOn = 0;
    std::uint8_t scaleOn = 0;
    Channel channels[9]; // 0-2 turns about x, y, z; 3-5 translation x, y, z; 6-8 scale x, y, z
    TransformValue base;
    std::uint8_t follow = 0;     // take the base from the followed object every step (not the third game)
    std::uint8_t accumulate = 0; // add the offset to the base translation when the base is taken
    float offset[3] = {};
    Resource::References::HandlePtr followed; // empty for key 0 or 0xFFFFFFFF

    // 0 while no world session runs; minus the rewind step while the recorder plays back; else the step.
    static float GlobalTime();
    // The step scaled by the animation rate that governs the object; 0 for a null object, a zero or
    // non-finite step, or a non-finite result.
    static float TimeFor(const vur::ziz::GameObject* object, float step);
    // The followed object when follow is set and it is registered and live; else empty.
    static std::shared_ptr<vur::ziz::GameObject> OwnerReference(const KeyedCurve& payload);
    // Base = the followed object's world transform, or the owner's own (its reference transform in offset
    // mode); then, outside the third game, the accumulate step.
    static void CaptureBase(KeyedCurve& payload, vur::ziz::GameObject& owner);
    static void Accumulate(KeyedCurve& payload);
    // The value of a channel for a scaled step; ramps and sines keep their phase in the channel.
    static float Evaluate(KeyedCurve& payload, int channel, float scaledStep,
                          const World::StepParameters& step);
    // Replaces the modifier's payload (null: none), releasing the old one with its handle.
    static void Assign(Modifier& slot, std::shared_ptr<KeyedCurve> payload);
    // Puts the owner's world transform back to the base, then releases the payload.
    static void RestoreBase(vur::ziz::GameObject& owner, Modifier& slot);
};

// The owner's own base: its reference transform in offset mode (flag 0x10000), else its world transform.
TransformValue OwnBase(const vur::ziz::GameObject& owner);

// Reads a kind-45 section into the payload: false, with the payload unchanged, when the section is cut
// short or holds a float that is not finite. On success the followed key is in key, its handle is taken
// and the base is captured (when there is an owner).
bool ReadKeyedCurveSection(KeyedCurve& payload, vur::ziz::GameObject* owner, const std::uint8_t*& cursor,
                           const std::uint8_t* end, std::uint32_t& key);

// Re-binding: the base is taken again and each enabled sine that the current step does not overrun
// starts again at phase 0 with its speed from its period.
void RebindKeyedCurve(KeyedCurve& payload, vur::ziz::GameObject& owner);
// The payload of a spawned object: the template's fields (the handle shared) or a new payload, with the
// new object's own base.
std::shared_ptr<KeyedCurve> CopyKeyedCurve(const KeyedCurve* from, vur::ziz::GameObject& target);

// The per-object frame update's steps: the curve step, and the ramp phase advance that runs in the
// second visit of the modifiers after the object's modifier loop.
std::shared_ptr<vur::ziz::GameObject> KeyedCurveOwnerReference(const KeyedCurve& payload);
void StepKeyedCurve(KeyedCurve& payload, vur::ziz::GameObject& object, const World::StepParameters& step);
void AdvanceKeyedCurveChannels(KeyedCurve& payload, vur::ziz::GameObject& object,
                               const World::StepParameters& step);

} // namespace Engine::World::Components
