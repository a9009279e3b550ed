// Measures rendered output: tone levels by Goertzel's algorithm, levels per channel, clicks, and where a
// known signal begins. Output is interleaved stereo float (left, right) unless a function says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Karnwick::Testing {

inline constexpr std::size_t LeftChannel = 0;
inline constexpr std::size_t RightChannel = 1;

// One channel of interleaved stereo frames.
std::vector<float> ChannelOf(std::span<const float> stereo, std::size_t channel);

// The amplitude of the frequency in the samples (a full-scale sine of that frequency gives 1).
double ToneAmplitude(std::span<const float> samples, double rate, double frequency);
// Root mean square of the samples.
double Rms(std::span<const float> samples);
// Decibels of a ratio of amplitudes; -inf for 0.
double Decibels(double ratio);

// The largest change from one sample to the next beyond what a sine of the frequency and amplitude can
// make (0 when there is none): a click or a gap shows up as a positive excess.
double StepExcess(std::span<const float> samples, double rate, double frequency, double amplitude);

// Where the reference begins in the samples: the lag of the largest normalised cross-correlation, searched
// from 0 to the end minus the reference's length. -1 when nothing correlates above the threshold.
std::ptrdiff_t Onset(std::span<const float> samples, std::span<const float> reference,
                     double threshold = 0.5);

// Test signals.
std::vector<float> Sine(std::size_t frames, double rate, double frequency, double amplitude);
// Deterministic white noise in -amplitude to amplitude.
std::vector<float> Noise(std::size_t frames, std::uint32_t seed, double amplitude);
std::vector<std::int16_t> ToInt16(std::span<const float> samples);

} // namespace Karnwick::Testing
