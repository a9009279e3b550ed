/*
 * Fades the environment bus from one reverb preset to another. SelectEnvironment takes a checked
 * copy of a table entry as the target, and Advance moves the progress along Span, blends the
 * starting preset with the target, converts the blend to OpenAL's linear gains and passes it to
 * SetEnvironment. SetEnabled skips the fade and sends the target or the disabled state at once.
 * The current preset changes to a blend only once that blend was accepted, so a selection made
 * during a fade continues from the last blend sent.
 */
#include "audio/output/EnvironmentTransition.h"

#include "audio/output/Output.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio::Output {

namespace {

// A hundred millibels are one decibel and 20 decibels are a factor of ten in amplitude, hence
// 2000. -600 gives about 0.501, and the floor of -10000 gives 0.00001, not zero.
float MillibelGain(double millibels) {
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

// Covers the float values; the integer ones cannot be NaN or infinite. The check has to come
// before clamping, because NaN compares false with both bounds and would pass through.
bool PresetFinite(const Vusk::EnvironmentPreset& p) {
    for (const float value : {p.roomRolloffFactor, p.decayTime,
                              p.decayHFRatio,      p.decayLFRatio,
                              p.reflectionsDelay,  p.reflectionsPan[0],
                              p.reflectionsPan[1], p.reflectionsPan[2],
                              p.reverbDelay,       p.reverbPan[0],
                              p.reverbPan[1],      p.reverbPan[2],
                              p.environmentSize,   p.environmentDiffusion,
                              p.echoTime,          p.echoDepth,
                              p.modulationTime,    p.modulationDepth,
                              p.hfReference,       p.lfReference,
                              p.airAbsorptionHF})
        if (!std::isfinite(value))
            return false;
    return true;
}

// Leaves a pan of length 1 or less alone and shortens a longer one to length 1, keeping its
// direction. (3, 0, 4) becomes (0.75, 0, 1) after division by the largest component, then (0.6, 0,
// 0.8) after division by the length 1.25. Neither divisor can be zero, as a zero vector has
// already returned.
void LimitPan(std::array<float, 3>& pan) {
    const double squared = static_cast<double>(pan[0]) * pan[0] + static_cast<double>(pan[1]) * pan[1] +
                           static_cast<double>(pan[2]) * pan[2];
    if (squared <= 1.0)
        return;
    const float largest = std::max({std::fabs(pan[0]), std::fabs(pan[1]), std::fabs(pan[2])});
    for (float& component : pan)
        component /= largest;
    const double length =
        std::sqrt(static_cast<double>(pan[0]) * pan[0] + static_cast<double>(pan[1]) * pan[1] +
                  static_cast<double>(pan[2]) * pan[2]);
    for (float& component : pan)
        component = static_cast<float>(component / length);
}

double Linear(double a, double b, double f) {
    return a + (b - a) * f;
}

// Drops the fraction: halfway from -1000 to -501 is -750.5, which becomes -750.
std::int32_t LinearTowardZero(std::int32_t a, std::int32_t b, double f) {
    return static_cast<std::int32_t>(std::trunc(Linear(a, b, f)));
}

// Interpolates logarithms, so equal steps multiply by equal ratios: halfway from 1000 to 4000 is
// 2000, not 2500. Both values plus the offset must be above zero. Equal ends return unchanged,
// without rounding from the logarithm and back.
float Geometric(float a, float b, double f, double offset = 0.0) {
    if (a == b)
        return a;
    return static_cast<float>(std::exp(Linear(std::log(a + offset), std::log(b + offset), f)) - offset);
}

EnvironmentParameters Disabled() {
    EnvironmentParameters parameters;
    parameters.enabled = false;
    return parameters;
}

} // namespace

// A complete preset at the lowest levels, so that fading to or from no environment takes the same
// path as any other blend. Its values lie within the ranges of CheckEnvironment and must stay
// there, because it is used without that check.
Vusk::EnvironmentPreset OffEnvironment() {
    Vusk::EnvironmentPreset off;
    off.id = 0;
    off.room = off.roomHF = off.roomLF = off.reflections = off.reverb = -10000;
    off.roomRolloffFactor = 0.0f;
    off.decayTime = off.decayHFRatio = off.decayLFRatio = 0.1f;
    off.reflectionsDelay = off.reverbDelay = 0.0f;
    off.reflectionsPan = {0.0f, 0.0f, 0.0f};
    off.reverbPan = {0.0f, 0.0f, 0.0f};
    off.environmentSize = 100.0f;
    off.environmentDiffusion = 0.0f;
    off.echoTime = 0.075f;
    off.echoDepth = 0.0f;
    off.modulationTime = 0.04f;
    off.modulationDepth = 0.0f;
    off.hfReference = 4000.0f;
    off.lfReference = 250.0f;
    off.airAbsorptionHF = -30.0f;
    off.flags = {};
    off.flags[Vusk::DecayHFLimitFlag] = true;
    return off;
}

// Rejects only values that are not finite, leaving the preset untouched; anything out of range is
// pulled to the nearest bound in place. The lower bounds of the times, ratios, size and reference
// frequencies are above zero, which Geometric needs for its logarithms.
bool CheckEnvironment(Vusk::EnvironmentPreset& p) {
    if (!PresetFinite(p))
        return false;
    p.room = std::clamp(p.room, -10000, 0);
    p.roomHF = std::clamp(p.roomHF, -10000, 0);
    p.roomLF = std::clamp(p.roomLF, -10000, 0);
    p.reflections = std::clamp(p.reflections, -10000, 1000);
    p.reverb = std::clamp(p.reverb, -10000, 2000);
    p.roomRolloffFactor = std::clamp(p.roomRolloffFactor, 0.0f, 10.0f);
    p.decayTime = std::clamp(p.decayTime, 0.1f, 20.0f);
    p.decayHFRatio = std::clamp(p.decayHFRatio, 0.1f, 2.0f);
    p.decayLFRatio = std::clamp(p.decayLFRatio, 0.1f, 2.0f);
    p.reflectionsDelay = std::clamp(p.reflectionsDelay, 0.0f, 0.3f);
    p.reverbDelay = std::clamp(p.reverbDelay, 0.0f, 0.1f);
    p.environmentSize = std::clamp(p.environmentSize, 1.0f, 100.0f);
    p.environmentDiffusion = std::clamp(p.environmentDiffusion, 0.0f, 1.0f);
    p.echoTime = std::clamp(p.echoTime, 0.075f, 0.25f);
    p.echoDepth = std::clamp(p.echoDepth, 0.0f, 1.0f);
    p.modulationTime = std::clamp(p.modulationTime, 0.04f, 4.0f);
    p.modulationDepth = std::clamp(p.modulationDepth, 0.0f, 1.0f);
    p.hfReference = std::clamp(p.hfReference, 1000.0f, 20000.0f);
    p.lfReference = std::clamp(p.lfReference, 20.0f, 1000.0f);
    p.airAbsorptionHF = std::clamp(p.airAbsorptionHF, -100.0f, 0.0f);
    LimitPan(p.reflectionsPan);
    LimitPan(p.reverbPan);
    return true;
}

// At or beyond either end the preset is returned exactly as it is, so a finished fade holds the
// target itself and not a rounded copy.
Vusk::EnvironmentPreset BlendEnvironments(const Vusk::EnvironmentPreset& a, const Vusk::EnvironmentPreset& b,
                                          double f) {
    if (f <= 0.0)
        return a;
    if (f >= 1.0)
        return b;
    // The copy supplies what is not blended: the id and the remaining flags are those of the
    // target from the first step on.
    Vusk::EnvironmentPreset blend = b;
    blend.room = LinearTowardZero(a.room, b.room, f);
    blend.roomHF = LinearTowardZero(a.roomHF, b.roomHF, f);
    blend.roomLF = LinearTowardZero(a.roomLF, b.roomLF, f);
    blend.reflections = LinearTowardZero(a.reflections, b.reflections, f);
    blend.reverb = LinearTowardZero(a.reverb, b.reverb, f);
    const auto linear = [f](float x, float y) { return static_cast<float>(Linear(x, y, f)); };
    blend.roomRolloffFactor = linear(a.roomRolloffFactor, b.roomRolloffFactor);
    for (std::size_t i = 0; i < 3; ++i) {
        blend.reflectionsPan[i] = linear(a.reflectionsPan[i], b.reflectionsPan[i]);
        blend.reverbPan[i] = linear(a.reverbPan[i], b.reverbPan[i]);
    }
    blend.environmentDiffusion = linear(a.environmentDiffusion, b.environmentDiffusion);
    blend.echoDepth = linear(a.echoDepth, b.echoDepth);
    blend.modulationDepth = linear(a.modulationDepth, b.modulationDepth);
    blend.airAbsorptionHF = linear(a.airAbsorptionHF, b.airAbsorptionHF);
    // Times, ratios, frequencies and the size blend by ratio.
    blend.decayTime = Geometric(a.decayTime, b.decayTime, f);
    blend.decayHFRatio = Geometric(a.decayHFRatio, b.decayHFRatio, f);
    blend.decayLFRatio = Geometric(a.decayLFRatio, b.decayLFRatio, f);
    blend.echoTime = Geometric(a.echoTime, b.echoTime, f);
    blend.modulationTime = Geometric(a.modulationTime, b.modulationTime, f);
    blend.hfReference = Geometric(a.hfReference, b.hfReference, f);
    blend.lfReference = Geometric(a.lfReference, b.lfReference, f);
    blend.environmentSize = Geometric(a.environmentSize, b.environmentSize, f);
    // The delays may be 0, which has no logarithm, so 0.0001 is added for the blend and taken off
    // again. Halfway from 0 to 0.0099 gives 0.0009.
    blend.reflectionsDelay = Geometric(a.reflectionsDelay, b.reflectionsDelay, f, 0.0001);
    blend.reverbDelay = Geometric(a.reverbDelay, b.reverbDelay, f, 0.0001);
    // The limit holds during a fade only when both ends have it. Going from a preset without it to
    // one with it, it comes on at the very end.
    blend.flags[Vusk::DecayHFLimitFlag] = a.flags[Vusk::DecayHFLimitFlag] && b.flags[Vusk::DecayHFLimitFlag];
    return blend;
}

EnvironmentParameters ToEnvironmentParameters(const Vusk::EnvironmentPreset& p) {
    EnvironmentParameters e;
    const double size = p.environmentSize;
    // Density grows with the cube of the size and stops at 1: size 2 gives 8 / 16 = 0.5, and sizes
    // from about 2.52 upward give 1.
    e.density = static_cast<float>(std::min(1.0, size * size * size / 16.0));
    e.diffusion = p.environmentDiffusion;
    e.gain = MillibelGain(p.room);
    e.gainHF = MillibelGain(p.roomHF);
    e.gainLF = MillibelGain(p.roomLF);
    e.decayTime = p.decayTime;
    e.decayHFRatio = p.decayHFRatio;
    e.decayLFRatio = p.decayLFRatio;
    // The highest level CheckEnvironment lets through, 1000 millibels, converts to about 3.162,
    // slightly above OpenAL's maximum of 3.16.
    e.reflectionsGain = std::min(3.16f, MillibelGain(p.reflections));
    e.reflectionsDelay = p.reflectionsDelay;
    e.reflectionsPan = p.reflectionsPan;
    e.lateReverbGain = MillibelGain(p.reverb);
    e.lateReverbDelay = p.reverbDelay;
    e.lateReverbPan = p.reverbPan;
    e.echoTime = p.echoTime;
    e.echoDepth = p.echoDepth;
    e.modulationTime = p.modulationTime;
    e.modulationDepth = p.modulationDepth;
    // Likewise at the lower end: -100 millibels convert to about 0.8913, just under OpenAL's
    // minimum of 0.892.
    e.airAbsorptionGainHF = std::max(0.892f, MillibelGain(p.airAbsorptionHF));
    e.hfReference = p.hfReference;
    e.lfReference = p.lfReference;
    e.roomRolloffFactor = p.roomRolloffFactor;
    e.decayHFLimit = p.flags[Vusk::DecayHFLimitFlag] ? 1 : 0;
    e.enabled = true;
    return e;
}

EnvironmentTransition::EnvironmentTransition()
    : current_(OffEnvironment()), from_(OffEnvironment()), target_(OffEnvironment()) {}

// Returns 0 on success, 1 for an id not in the table and 2 for an entry with values that are not
// finite. Both failures leave the running fade as it was. Id 0 needs no table entry and selects
// the off preset.
std::int32_t EnvironmentTransition::SelectEnvironment(std::span<const Vusk::EnvironmentPreset> table,
                                                      std::uint32_t id) {
    Vusk::EnvironmentPreset selected = OffEnvironment();
    if (id != 0) {
        const auto found =
            std::find_if(table.begin(), table.end(),
                         [id](const Vusk::EnvironmentPreset& entry) { return entry.id == id; });
        if (found == table.end())
            return 1;
        selected = *found;
        if (!CheckEnvironment(selected))
            return 2;
    }
    // Only ids are compared, so selecting the current target again neither restarts its fade nor
    // picks up changed values.
    if (selected.id == target_.id)
        return 0;
    target_ = selected;
    progress_ = 0.0;
    // Starts from wherever the previous fade has got to, which avoids a jump.
    from_ = current_;
    pending_ = enabled_;
    transitioning_ = enabled_;
    // While disabled nothing is sent and there is no fade; SetEnabled sends this target when it
    // switches on.
    if (!enabled_)
        current_ = selected;
    return 0;
}

// Returns false for a negative or non-finite time and for a blend that was not accepted. With
// nothing to fade it succeeds without sending.
bool EnvironmentTransition::Advance(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        return false;
    if (!enabled_ || !transitioning_)
        return true;
    // The first call after a selection only clears the mark and its seconds are not counted, so
    // the fade begins with the next call.
    if (pending_) {
        pending_ = false;
        return true;
    }
    progress_ = std::min(Span, progress_ + seconds);
    const Vusk::EnvironmentPreset blend = BlendEnvironments(from_, target_, progress_ / Span);
    // After a failure the progress stays advanced but the fade remains open, so the next call
    // sends a later blend. Even at the end of Span the target is sent again until it is accepted.
    if (!SetEnvironment(ToEnvironmentParameters(blend))) {
        failed_ = true;
        return false;
    }
    current_ = blend;
    active_ = true;
    // The progress is capped at exactly Span, so the last step blends at 1 and yields the target
    // itself.
    transitioning_ = progress_ < Span;
    failed_ = false;
    return true;
}

// Sends first and changes the state only if that succeeded, so a failed switch can be repeated.
// Either direction ends a running fade and makes the target current.
bool EnvironmentTransition::SetEnabled(bool on) {
    if (on == enabled_)
        return true;
    const bool sent = SetEnvironment(on ? ToEnvironmentParameters(target_) : Disabled());
    failed_ = !sent;
    if (!sent)
        return false;
    current_ = target_;
    transitioning_ = false;
    active_ = true;
    enabled_ = on;
    pending_ = false;
    return true;
}

void EnvironmentTransition::Shutdown() {
    // Sends the disabled state only if an earlier send was accepted; otherwise there is nothing to
    // switch off.
    if (active_)
        SetEnvironment(Disabled());
}

} // namespace Engine::Audio::Output
