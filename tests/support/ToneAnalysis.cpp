/*
 * Measures and generates sampled signals for checks on rendered audio. ChannelOf splits
 * interleaved stereo into the single-channel samples that the measuring functions expect. Sine and
 * Noise supply known signals, which Onset can then look for in an output. The functions share no
 * state, and empty input gives 0, an empty vector or, from Onset, -1.
 */
#include "support/ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace Karnwick::Testing {

std::vector<float> ChannelOf(std::span<const float> stereo, std::size_t channel) {
    // {L0, R0, L1, R1} with channel 1 gives {R0, R1}. An odd last sample is dropped, and channel
    // must be 0 or 1.
    std::vector<float> samples(stereo.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = stereo[2 * i + channel];
    return samples;
}

double ToneAmplitude(std::span<const float> samples, double rate, double frequency) {
    if (samples.empty())
        return 0.0;
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (const float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A sine of amplitude A over N samples has magnitude A * N / 2, hence the factor 2 / N. This
    // is exact for whole cycles; a partial cycle shifts the result a little. Rounding can push the
    // power just below zero, which the max catches before the root.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

double Rms(std::span<const float> samples) {
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (const float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

double Decibels(double ratio) {
    // Half the amplitude gives about -6.02 dB.
    return ratio > 0.0 ? 20.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity();
}

double StepExcess(std::span<const float> samples, double rate, double frequency, double amplitude) {
    // A sine moves at most 2 sin(pi f / rate) times its amplitude from one sample to the next.
    const double limit = 2.0 * std::sin(std::numbers::pi * frequency / rate) * amplitude;
    double excess = 0.0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        excess = std::max(excess, std::fabs(static_cast<double>(samples[i]) - samples[i - 1]) - limit);
    return excess;
}

std::ptrdiff_t Onset(std::span<const float> samples, std::span<const float> reference, double threshold) {
    if (reference.empty() || samples.size() < reference.size())
        return -1;
    double referenceEnergy = 0.0;
    for (const float value : reference)
        referenceEnergy += static_cast<double>(value) * value;
    // Starting at the threshold makes it a strict lower bound, and among equal peaks the earliest
    // lag wins.
    double best = threshold;
    std::ptrdiff_t at = -1;
    for (std::size_t lag = 0; lag + reference.size() <= samples.size(); ++lag) {
        double product = 0.0;
        double energy = 0.0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            product += static_cast<double>(samples[lag + i]) * reference[i];
            energy += static_cast<double>(samples[lag + i]) * samples[lag + i];
        }
        // A silent stretch would divide by zero and cannot match.
        if (energy <= 0.0)
            continue;
        // Dividing by both energies removes loudness, so a quieter copy still scores 1. An
        // inverted copy scores -1 and is not found.
        const double correlation = product / std::sqrt(energy * referenceEnergy);
        if (correlation > best) {
            best = correlation;
            at = static_cast<std::ptrdiff_t>(lag);
        }
    }
    return at;
}

std::vector<float> Sine(std::size_t frames, double rate, double frequency, double amplitude) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return samples;
}

std::vector<float> Noise(std::size_t frames, std::uint32_t seed, double amplitude) {
    std::mt19937 random(seed);
    // The generator's sequence is fixed by the standard, but the distribution's is not, so exact
    // samples may differ between standard libraries.
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<float> samples(frames);
    for (float& sample : samples)
        sample = static_cast<float>(uniform(random));
    return samples;
}

std::vector<std::int16_t> ToInt16(std::span<const float> samples) {
    std::vector<std::int16_t> converted(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        converted[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return converted;
}

} // namespace Karnwick::Testing
