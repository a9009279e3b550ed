// Overlay layers: animations an object in slotted mode plays on top of its main layer. Starting one
// fades it in over the frames its blend-in code gives, it plays, and it fades out by its blend-out code
// (at its end, or after a stop), while a bone mask restricts which bones it drives. The overlays live in
// the object's blend state, made on demand: two overlay layers in the second and third game, one in the
// first. All blend states are owned by one registry (main thread only).
//
// Blend codes: (code & 0x3F) + 1 frames at 60 per second; bit 6 and bit 7 select the easing.
#pragma once

#include "animation/objects/ObjectAnimationState.h"

#include <array>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

// Overlay phases.
namespace OverlayPhase {
inline constexpr std::uint8_t Off = 0;
inline constexpr std::uint8_t FadingIn = 1;
inline constexpr std::uint8_t FadingOut = 2; // at the animation's end
inline constexpr std::uint8_t Full = 3;
inline constexpr std::uint8_t Stopping = 4;
} // namespace OverlayPhase

// Overlay flag bits.
namespace OverlayFlags {
inline constexpr std::uint8_t Restarted = 0x80; // started again while active: the fade-in continues
} // namespace OverlayFlags

struct OverlayLayer {
    TrackGroup group; // its eight state pointers and its rate (from the animation's first entry)
    float weight = 0.0f;
    std::array<std::uint32_t, 2> boneMask{}; // bones 0-31 and 32-63 its channels drive
    std::uint8_t blendIn = 0;
    std::uint8_t blendOut = 0;
    float stopOffset = 0.0f; // time added while the layer fades out after a stop
    std::uint16_t animationIndex = 0xFFFF;
    std::uint8_t flags = 0;
    std::uint8_t phase = OverlayPhase::Off;
    std::uint8_t active = 0;
};

struct ObjectBlendState {
    std::array<OverlayLayer, 2> layers;
    std::uint8_t currentLayer = 0; // the layer starts and stops address in the second and third game
    std::uint8_t exclusive = 0;    // while set only the current layer fades and is evaluated
    std::array<std::uint32_t, 2> combinedMask{};

    // Moves every considered layer's fade on by x seconds past its state's position.
    static void AdvanceFades(ObjectBlendState& blend, float x);
    // Whether a considered layer's weight lies strictly between 0 and 1.
    static bool IsFading(const ObjectBlendState& blend);
    // The bones of the layers at full weight or restarted, kept in the combined mask; null when none.
    static const std::uint32_t* FullBoneMask(ObjectBlendState& blend);
};

// The object's blend state; made (with a first track state per layer) when absent and create is set,
// else null.
struct ObjectBlendState* ObjectBlendState(vur::ziz::GameObject* object, bool create);
// Releases both layers' track states, destroys the state and nulls the pointer; null does nothing.
void DestroyObjectBlendState(struct ObjectBlendState*& blend);
bool IsRegisteredBlendState(const struct ObjectBlendState* blend);

// The current layer's animation index (first game: layer 0's while overlays are active); -1 without a
// blend state or, in the first game, while overlays are inactive.
std::int32_t CurrentOverlayAnimation(const vur::ziz::GameObject& object);
// Starts animation `index` (bit 31: force) on the current overlay layer.
void StartAnimationOnLayer(vur::ziz::GameObject& object, struct ObjectBlendState& blend, std::uint32_t index,
                           bool force);
// Stops the current overlay layer: switched off at once unless it is fading in or playing, else faded out
// over the low byte of v frames.
void StopOverlayLayer(vur::ziz::GameObject& object, struct ObjectBlendState& blend, std::uint32_t v);
// Samples the considered overlay layers onto the object over the step time.
void EvaluateOverlayLayers(vur::ziz::GameObject& object, struct ObjectBlendState& blend);
// Captures a frame on the object's rewind track while the recorder records.
void NotifyRewindTrack(vur::ziz::GameObject& object);

} // namespace Engine::Animation
