// The one screen-effect record that AI natives, sequences and camera zones write and the renderers read
// once per frame: the switches of the full-screen effects by effect number, their parameters, the
// monochrome colour table and the camera record of the motion effects; beside it the active flag and the
// claim table. Main thread only.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "render/PulsingOverlay.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::FX::ScreenEffects {

// Switch bytes by effect number. The first game uses the first 25, the others all 31.
inline constexpr std::size_t SwitchBytes = 31;
std::uint32_t SwitchCount(int game);

// Effect numbers.
inline constexpr std::uint32_t MotionBlur = 1;
inline constexpr std::uint32_t MotionSmooth = 4;
inline constexpr std::uint32_t SpeedKillBlur = 5; // third game; a plain switch number elsewhere
inline constexpr std::uint32_t Brightness = 8;
inline constexpr std::uint32_t Pinch = 17;
inline constexpr std::uint32_t ColourDiffusion = 21;
inline constexpr std::uint32_t SmartBlur = 22;
inline constexpr std::uint32_t PinchCompanion = 24; // switched and claimed with the pinch sequences
inline constexpr std::uint32_t ColourBurn = 25;
inline constexpr std::uint32_t ColourHighlight = 26;
inline constexpr std::uint32_t Monochrome = 27;
inline constexpr std::uint32_t Overlay = 29;
inline constexpr std::uint32_t ZoneFog = 33;          // third game, claimed only
inline constexpr std::uint32_t PulsingHighlight = 34; // third game

// Effect 17, parameter indices in brackets.
struct PinchParameters {
    float gridSize = 0.0f;      // [0] used when 0 < size <= 512
    float centreOffset[2] = {}; // [1] u, [2] v
    float centre[2] = {};       // [3] x, [4] y: grid cells from the middle
    float exponent = 0.0f;      // [5] 0 disables the grid
    float radiusShare = 0.0f;   // [6] of the grid size
    float zoom = 0.0f;          // [7]
    float alpha = 0.0f;         // [9] 0..255
    std::uint8_t wireframe = 0; // [10] the grid is drawn as lines
    std::uint8_t flag = 0;      // [8] kept and read back only
};
static_assert(sizeof(PinchParameters) == 40);

// Effect 21: the eight bytes the renderers take as one unit.
struct DiffusionUnit {
    std::uint8_t switchOn = 0;   // [0] switched on by parameter
    std::uint8_t flag = 0;       // [6]
    std::uint8_t firstStep = 0;  // [4]
    std::uint8_t secondStep = 0; // [5]
    float strength = 0.0f;       // [8] value / 128 / 0.95, read back through [7]
};
static_assert(sizeof(DiffusionUnit) == 8);

// Effect 26: colour and intensity, then the values derived from them.
struct HighlightBlock {
    float colour[3] = {};   // 0..255
    float intensity = 0.0f; // 0..2
    float halfIntensity[3] = {};
    float spare = 0.0f;
    float scaledColour[3] = {}; // colour x intensity x 0.25 / 255
    float spare2 = 0.0f;
};
static_assert(sizeof(HighlightBlock) == 48);

// Effect 27: blend amount, low level, high level, gamma, hue (degrees), saturation (percent); the
// colour table (0x00RRGGBB) and a counter that every rebuild of it increments.
struct MonochromeBlock {
    float parameters[6] = {};
    std::uint32_t table[256] = {};
    std::uint64_t changeCounter = 0;
};
static_assert(sizeof(MonochromeBlock) == 1056);

// The view the motion effects compare against: three orthonormal rows, the position, the flags.
struct CameraRecord {
    Math::Transform::Value transform = Math::Transform::Value::Identity();
    Math::Transform::Flags flags;
    std::uint8_t valid = 0;
};

struct State {
    std::uint8_t switches[SwitchBytes] = {};
    // Effect 1.
    float blurLevel = 0.0f;
    std::uint8_t blurLevelByte = 0; // level x 255
    std::uint8_t blurRestart = 0;
    // The share of the screen height that letterbox bars cover.
    float letterboxFraction = 0.0f;
    // Effect 4.
    float smoothAmount = 0.0f; // 0..1
    std::uint8_t smoothAmountByte = 0;
    std::uint8_t smoothRestart = 0;
    Math::Vec3 motionReference; // the direction the camera-rotation blur compares against
    // Effect 8: the raw value, then the applied colour scale (red, green, blue, always 0).
    float brightnessRaw = 0.0f;
    float brightnessScale[4] = {};
    DiffusionUnit diffusion;
    PinchParameters pinch;
    float burn[3] = {}; // effect 25, each at least 128
    HighlightBlock highlight;
    MonochromeBlock monochrome;
    float overlay[4] = {};                   // effect 29: colour in 0..1, spare
    Render::PulsingOverlay pulsingHighlight; // effect 34
    // Effect 5 of the third game.
    std::uint8_t speedKillSwitch = 0;
    float speedKillStrength = 0.0f;
    // The third game's fog, blended by the camera zones.
    float zoneFog[3] = {};
    CameraRecord camera;
};

inline constexpr float DefaultZoneFog[3] = {0.3f, 20.0f, 2.0f};

// The record (one static instance).
State& CurrentState();
// 1 after InitDefaults, 0 after ShutdownDefaults; frame builders, sequences and zones do nothing at 0.
std::uint8_t& ActiveFlag();

// One claim byte per effect number: an effect that a sequence drives, or that a script locked, is left
// alone by the camera zones. 31 effects are lockable in the first and second game, 35 in the third.
inline constexpr std::size_t LockTableSize = 35;
std::array<std::uint8_t, LockTableSize>& PostFxLockTable();
std::uint32_t EffectCount(int game);
bool IsClaimed(std::uint32_t effect);
void Claim(std::uint32_t effect);
void Unclaim(std::uint32_t effect);

// The whole record to its defaults; the monochrome table is built (counter 1) and the flag set. Called by
// the renderer start.
void InitDefaults();
// The same defaults with every switch off and no table; the flag cleared. Called by the teardown.
void ShutdownDefaults();

// Stores the world's current view as the camera record: its negated rotation rows made orthonormal.
void StoreCameraRecord(const Math::Transform::Value& view);
// The motion-smooth reference direction becomes the camera record's third row (zero without one).
void ResetCameraMotionReference();

} // namespace Engine::FX::ScreenEffects
