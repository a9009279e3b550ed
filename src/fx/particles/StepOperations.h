// What one fixed substep does to one particle: ageing through its life phases (firing sub-emitters),
// advancing its sprite frame, the water's pusher points, and its motion (flutter, push acceleration, wind,
// velocity, floor and ceiling, drag, spin drag); and, at draw time, its colour over life and the two axes
// of its quad. The renderers' particle quads read ColorOverLife and SelectQuadAxes.
#pragma once

#include "core/math/Vector.h"
#include "fx/particles/Particle.h"
#include "fx/particles/Records.h"

#include <cstdint>
#include <span>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Particles {

struct Definition;
struct PusherPoint;

// Sprite animation modes.
inline constexpr int SpriteHold = 0;
inline constexpr int SpriteLoop = 1;
inline constexpr int SpriteRandom = 2;
inline constexpr int SpritePingPong = 3;

// The fixed substep.
inline constexpr float SubstepSeconds = 0.016667f;

// Ticks of sprite animation per second.
inline constexpr float SpriteTicksPerSecond = 120.0f;

// The sprite sheet: columns x rows frames (kept to 8 bits), each shown for `hold` ticks.
struct SpriteSheet {
    std::uint8_t columns = 0;
    std::uint8_t rows = 0;
    std::uint8_t hold = 0;
};

// Where a particle's phase ends are reported (OnPhaseEvent); no definition reports nothing.
struct PhaseEventTarget {
    vur::ziz::GameObject* emitter = nullptr;
    const Definition* definition = nullptr;
    float time = 0.0f;
};

// What StepMotion works with besides the particle.
struct MotionContext {
    StepFlags flags;
    const StepParameters* parameters = nullptr;
    float floor = 0.0f;
    float ceiling = 0.0f;
    float forceScale = 0.0f;
    // A floor kill's sound, with the particle's position; null for none.
    void (*floorKillSound)(void* user, const Math::Vec3& position) = nullptr;
    void* user = nullptr;
};

// A pusher list's points seen from above, for a quick test of whether any of them can act on a particle:
// a radial pusher (strength above 0) acts only within its reach (d^2 <= 11 x strength); every other kind
// counts as one that may act. Lists longer than the arrays are not summarised; the entries after the list, up
// to a whole four, are radial points at the origin that reach nowhere, and the ones after those are not set
// (a summary is made every step of an instance, so it writes only what its readers take).
struct PusherReach {
    static constexpr std::uint32_t Capacity = 16;
    std::uint32_t count = 0;
    bool summarised = false;
    float x[Capacity];
    float y[Capacity];
    float strength[Capacity];
    float reach[Capacity]; // strength x 11, as the radial test computes it
};
PusherReach SummarisePushers(std::span<const PusherPoint> pushers);
// False only when no pusher of the summary can act on the particle at its position.
bool AnyPusherMayAct(const PusherReach& reach, const Particle& particle);
// AnyPusherMayAct for records[0 .. n) (n at most Capacity), four particles at a time: bit k of words[k / 64]
// is set when a pusher may act on record k. Every bit is set when the summary cannot rule a particle out
// (a list too long to summarise, or a pusher that is not radial), and so are the bits past n.
struct PusherReachMask {
    static constexpr std::uint32_t Capacity = 1024;
    std::uint64_t words[Capacity / 64]; // unset until FillPusherReachMask

    bool May(std::uint32_t k) const { return k >= Capacity || ((words[k / 64] >> (k % 64)) & 1u); }
    void Set(std::uint32_t k, bool may) {
        if (k < Capacity)
            words[k / 64] =
                (words[k / 64] & ~(std::uint64_t{1} << (k % 64))) | (std::uint64_t{may} << (k % 64));
    }
};
void FillPusherReachMask(PusherReachMask& mask, const PusherReach& reach, const Particle* records,
                         std::uint32_t n);

// What the pushers and a forced fade-out work with.
struct PusherContext {
    bool forceFadeOut = false; // pushers force the fade-out
    float cap1 = 0.0f;         // the directional pusher's caps in front and in the wake
    float cap2 = 0.0f;
    float scale = 0.0f; // the motion block's flutter period maximum
    const LifeTiming* timing = nullptr;
    std::uint32_t colors[4] = {};
    ColorFlags colorFlags;
    // The summary of the pusher list ApplyPushers is given, or null.
    const PusherReach* reach = nullptr;
};

// The particle's phases in order while their time left is below dt (reporting the end of life and the
// death); false when the particle dies this step.
bool AdvanceLifePhase(Particle& particle, const LifeTiming& timing, float dt, const PhaseEventTarget& events);
// Counts ticks toward the next frame, or advances the frame by the mode. A sheet of 0 frames (modulo 256)
// keeps its frame.
void StepSpriteFrame(Particle& particle, const SpriteSheet& sheet, int mode, float dt);
// Whether the particle flutters now, and its flutter angle.
bool FlutterPhase(const Particle& particle, const MotionContext& context, std::uint8_t variation,
                  float& angle);
// The sine of a particle's flutter angle, worked out ahead of its motion: FlutterPhase without the floor
// test, which StepMotion makes at each substep. Not valid when the particle does not flutter.
struct FlutterSine {
    float sine = 0.0f;
    bool valid = false;
};
FlutterSine FlutterSineOf(const Particle& particle, const MotionContext& context, std::uint8_t variation);
// The angle whose sine FlutterSineOf gives; false when the particle does not flutter.
bool FlutterAngleOf(const Particle& particle, const MotionContext& context, std::uint8_t variation,
                    float& angle);
// FlutterAngleOf for n consecutive records whose first has the given index in its instance (a particle's
// variation byte is its index times 37): angles (0 where a particle does not flutter) and whether each
// flutters, four particles at a time where the processor has 128-bit vectors.
void FlutterAnglesOf(const Particle* records, std::uint32_t firstIndex, std::uint32_t n,
                     const MotionContext& context, float* angles, bool* flutters);
// One substep of motion; the flutter may change force.z for the particles stepped after this one.
void StepMotion(Particle& particle, const MotionContext& context, std::uint8_t variation, Math::Vec3& force);
// The same with the particle's flutter sine worked out ahead (it holds while the phase time does).
void StepMotion(Particle& particle, const MotionContext& context, std::uint8_t variation, Math::Vec3& force,
                const FlutterSine& flutter);
// Ends the particle: it dies in its next AdvanceLifePhase.
void KillParticle(Particle& particle);
// The pushers of the list; whether any applied.
bool ApplyPushers(Particle& particle, const PusherContext& context, std::span<const PusherPoint> pushers,
                  float dt);
bool ApplyLinePusher(Particle& particle, const PusherPoint& pusher, float dx, float dy, float (&a)[2]);
bool ApplyDirectionalPusher(Particle& particle, const PusherContext& context, const PusherPoint& pusher,
                            float dx, float dy, float (&a)[2]);
// Freezes the particle's colour and starts its fade-out (not when already fading out).
void ForceFadeOut(Particle& particle, const PusherContext& context);
// The particle's packed colour from its phase and life left; own colours are the instance's colour
// entry (or null).
std::uint32_t ColorOverLife(const Particle& particle, const std::uint32_t (&colors)[4],
                            const ColorFlags& flags, const std::uint32_t* ownColors, bool bloodEnabled);
// a^t, guarded: 1 for t <= 0, non-finite input or a < 0; 0 for a = 0.
float DecayFactor(float a, float t);
// The two axes of a particle's quad from the selectors (1-3: rows of the first frame, 4-5: rows 0-1 of the
// second), the primary flags choosing when the selectors do not.
void SelectQuadAxes(Math::Vec3 (&out)[2], std::uint8_t firstSelector, std::uint8_t secondSelector,
                    std::uint32_t primaryFlags, const Math::Vec3 (&firstFrame)[3],
                    const Math::Vec3 (&secondFrame)[3], bool thirdGame);

} // namespace Engine::FX::Particles
