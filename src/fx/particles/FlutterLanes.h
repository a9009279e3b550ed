// The flutter of many particles at once, for the runs of four that step together (MotionBatch.h): their
// flutter angles, sines and what the sine hands the force and the velocity, on 4, 8 or 16 lanes at a time
// as the processor allows (chosen once, at run time), with the bits of one particle at a time.
#pragma once

#include <cstdint>

namespace Engine::FX::Particles {

// Lane k of every array is one particle; the caller fills the inputs of the lanes it asks for.
struct FlutterLanes {
    static constexpr std::uint32_t Capacity = 64;

    float amplitudeLow = 0.0f;            // the amplitude of variation byte 0
    float amplitudeSpan = 0.0f;           // what variation byte 255 adds to it
    alignas(64) float time[Capacity];     // in: the phase time after the particle's other steps
    alignas(64) float period[Capacity];   // in: the flutter period of the particle's variation byte
    alignas(64) float fraction[Capacity]; // in: the variation byte / 255
    // In: all bits set where the particle may flutter this step (it moves and is not below the floor);
    // out: and its flutter angle is valid (a positive finite period and a finite phase time).
    alignas(64) std::uint32_t now[Capacity];
    alignas(64) std::uint32_t valid[Capacity]; // out: all bits set where the flutter angle is valid
    alignas(64) float sines[Capacity];         // out: the flutter sine (0 where the angle is not valid)
    alignas(64) float factor[Capacity];        // out: (sine >= 0 ? 1 : -1) - sine
    alignas(64) float flip[Capacity];          // out: -0.0 where the force's z changes sign, else 0
    // Out: what a finite z of the force is multiplied by: where the particle flutters now, the factor with
    // the flip's sign, else 1.
    alignas(64) float link[Capacity];
    alignas(64) float amplitude[Capacity];     // out: the velocity component the flutter sets
};

// Works out the outputs of lanes [0, n), n a multiple of 4 and at most Capacity, on 4, 8 and 16 lanes at a
// time; the wider two only where FlutterWidthSupported says so.
void WorkOutFlutterByFour(FlutterLanes& lanes, std::uint32_t n);
void WorkOutFlutterByEight(FlutterLanes& lanes, std::uint32_t n);
void WorkOutFlutterBySixteen(FlutterLanes& lanes, std::uint32_t n);

// Whether this processor runs the given width (4, 8 or 16 lanes).
bool FlutterWidthSupported(std::uint32_t width);
// The width the runs of four particles (MotionBatch.h) are compiled for and work their flutter out at: the
// widest supported, unless a narrower one was chosen.
std::uint32_t FlutterWidth();
// Chooses that width for the whole process (tests take each path with it); a width that is not supported, or
// 0, chooses the widest supported.
void ChooseFlutterWidth(std::uint32_t width);

} // namespace Engine::FX::Particles
