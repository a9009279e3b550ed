// The dissolve of a kind-28 modifier (section sub-type 0), first game only: over a set time the object's
// visual elements fade in, the paired parent's shadow fades out, sparks run along the parent's bones
// from bone to bone while up to three owned particle systems emit at them, two texture palettes glow,
// dim and flicker, and at the end the third system's particles can be drawn into a spiral around a
// target. The modifier holds the controller in a shared block; copies of the modifier for a spawned
// object get their own controller (Copy) that shares the bone list. Main thread, inside the step.
#pragma once

#include "core/math/Transform.h"
#include "resources/Handles.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Dissolve {

inline constexpr std::uint8_t NoBone = 255;
inline constexpr int LinkCount = 7;
inline constexpr int SparkCount = 15;
inline constexpr int EmitterCount = 3;

enum State : std::uint32_t { Idle = 0, StartRequested = 1, Dissolving = 2, EndingBegins = 3, Ending = 4 };
// Glow and dim phases (dim has no hold).
enum Phase : std::uint32_t { PhaseOff = 0, PhaseStart = 1, PhaseUp = 2, PhaseHold = 3, PhaseBack = 4 };

struct Bone {
    float startValues[LinkCount] = {};
    float endValues[LinkCount] = {};
    float threshold = 0.0f; // the level (0..255) at which a spark reaches this bone
    float endLevel = 0.0f;  // where a spark leaving it without a next bone ends
    float axisLength = 0.0f;
    std::uint8_t links[LinkCount] = {NoBone, NoBone, NoBone, NoBone, NoBone, NoBone, NoBone};
    std::uint8_t linkFlags[4] = {};
    std::uint32_t axis = 0; // the bone-matrix row a spark leaves along without a next bone
};

struct Spark {
    float position[3] = {}; // in the parent's frame
    float value = 0.0f;
    std::uint8_t bone = 0;
    std::uint8_t nextBone = NoBone;
    std::uint8_t channel = 0;
    std::uint8_t active = 0;
};

using Palette = std::array<std::uint32_t, 256>;

struct Controller {
    Controller() = default;
    // Copies go through Copy, which decides what the copy owns.
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    // Destroys the emitter objects this controller copied for itself; the handles go with it.
    ~Controller();

    float glowRiseTime = 0.0f, glowHoldTime = 0.0f, glowFalloff = 0.0f, dimTime = 0.0f, brightenTime = 0.0f;
    float flickerRate = 0.0f, flickerAmplitude = 0.0f, flickerPhase = 0.0f;
    float glowBand = 0.0f;
    std::uint32_t glowColor = 0; // bytes 0 and 2 swapped before use
    std::int32_t firstPalette = 0;
    std::int32_t secondPalette = -1;
    std::uint32_t glowPhase = PhaseOff;
    std::uint32_t dimPhase = PhaseOff;
    float glowLevel = 0.0f, glowClock = 0.0f, dimClock = 0.0f, flickerTime = 0.0f, flickerDirection = 0.0f;
    float intensity = 0.0f;
    std::unique_ptr<Palette> savedFirstPalette;
    std::unique_ptr<Palette> savedSecondPalette;
    float duration = 0.0f;
    float fadeOutDuration = 0.0f;
    std::uint32_t extraValue = 0; // kept for scripts
    std::int32_t startBone = 0;
    float levelOffset = 0.0f;
    std::shared_ptr<const std::vector<Bone>> bones;
    std::uint32_t state = Idle;
    float clock = 0.0f, fadeOutClock = 0.0f;
    std::uint8_t savedShadowAlpha = 0;
    std::uint8_t glowFirstPalette = 0;
    std::uint8_t fadingOut = 0;
    std::uint8_t emitFlag = 0;
    std::uint8_t noFinalBurst = 0;
    std::uint32_t linkMode = 0;
    Spark sparks[SparkCount];
    Resource::References::HandlePtr emitters[EmitterCount];
    Resource::References::HandlePtr burstTarget;
    std::uint32_t ownedEmitterTokens[EmitterCount] = {};
    Math::Transform::Value burstTransform = Math::Transform::Value::Identity();
    std::uint8_t useBurstTransform = 0;
};

// Reads the words after the section's three header words into the controller (the bone list replaced)
// and the four object keys (emitters 0 to 2, burst target; absent ones 0). False, with the controller
// and the cursor unchanged, for a short section, a non-finite float or a bone count the bytes cannot hold.
bool ReadSection(Controller& controller, std::uint32_t version, bool compactLayout,
                 const std::uint8_t*& cursor, const std::uint8_t* end, std::uint32_t (&keys)[4]);

// One step (first game only): objectA carries the modifier, objectB is the parent whose bones carry
// the sparks and whose shadow fades.
void Step(Controller& controller, vur::ziz::GameObject* objectA, vur::ziz::GameObject* objectB, float dt);

// A new controller with every field of the source: the palettes duplicated, the bones shared, the handles
// shared. In the first game each live emitter object is copied too and the copy owns it.
std::shared_ptr<Controller> Copy(const Controller& source);

// The live object a handle names, or null.
vur::ziz::GameObject* EmitterObject(const Resource::References::HandlePtr& handle);

// Sparks (objectB: the parent with the bones).
void StartSpark(Controller& controller, vur::ziz::GameObject* objectB, std::uint32_t bone,
                std::uint32_t link);
void MoveSpark(Controller& controller, Spark& spark, vur::ziz::GameObject* objectB, float level);
void EmitAtSparks(Controller& controller, vur::ziz::GameObject* objectB, float dt);

// The palette glow, dim and flicker with the step's intensity, written into objectA's textures and
// elements.
void FadePalettes(Controller& controller, vur::ziz::GameObject* objectA, float intensity, float dt);
// The saved palette glowing at glowLevel (the flag weighs entries by their alpha).
Palette GlowPalette(const Controller& controller, const Palette& saved, bool flag);

} // namespace Engine::FX::Dissolve
