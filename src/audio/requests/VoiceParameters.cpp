/*
 * Turns voice settings and the game's listener into the output's records. A voice passes through
 * PlaceVoice, which folds its volume and occlusion send level into the gain, drops the position of
 * silent or panned voices, has BuildSourceParameters work out axes, attenuation and distance loss,
 * and then scales the filters by the occlusion gains. BuildVoiceParameters and BuildVoicePlacement
 * share that pass and differ in whether the loss is reported. The listener takes a separate path
 * that derives its up axis. Nothing is kept between calls.
 */
#include "audio/requests/VoiceParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::Audio::Requests {
namespace {

constexpr float SilentLoss = -96.0f;

using Vector64 = std::array<double, 3>;

Output::FilterGains GainsOf(const FilterSettings& filter) {
    return {filter.gain, filter.gainHF, filter.gainLF};
}

// Levels above 0 dB count as 0, so the result can only attenuate: -20 gives 0.1 and +6 gives 1.
double DecibelGain(double db) {
    return std::pow(10.0, std::min(0.0, db) / 20.0);
}

// Divides by the largest magnitude, then by the length: zeros for a zero vector.
Vector64 Normalise(const Vector64& v) {
    // Scaling first makes the largest component 1 in magnitude, so squaring very large or tiny
    // inputs neither overflows nor vanishes: (3, 4, 0) becomes (0.75, 1, 0), has length 1.25 and
    // ends as (0.6, 0.8, 0).
    const double largest = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
    if (largest == 0.0)
        return {0.0, 0.0, 0.0};
    Vector64 scaled{v[0] / largest, v[1] / largest, v[2] / largest};
    const double squared = scaled[0] * scaled[0] + scaled[1] * scaled[1] + scaled[2] * scaled[2];
    if (std::isinf(squared)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan};
    }
    const double length = std::sqrt(squared);
    if (length == 0.0)
        return {0.0, 0.0, 0.0};
    return {scaled[0] / length, scaled[1] / length, scaled[2] / length};
}

Vector64 Cross(const Vector64& a, const Vector64& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

bool IsZero(const Vector& v) {
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

Vector64 Widen(const Vector& v) {
    return {v[0], v[1], v[2]};
}

// The axis swap of ToOutputAxes for doubles, so that narrowing to float comes after the vector
// maths.
Output::Vector3 OutputAxes(const Vector64& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[2]), static_cast<float>(-v[1])};
}

} // namespace

SourcePlacement BuildSourceParameters(const Placement& settings, const DistanceSettings& distances,
                                      const Vector& listenerPosition, const Vector& listenerVelocity) {
    SourcePlacement out;
    Output::SourceParameters& p = out.parameters;
    p.spatialMode = Output::SpatialMode::ListenerPanned;
    p.collapseStereo = 0;
    p.gain = settings.gain;
    p.pitch = settings.pitch;
    p.distanceAttenuation = 0;
    p.referenceDistance = 1.0f;
    p.maximumDistance = 10000.0f;
    p.rolloffFactor = 1.0f;
    p.directFilter = GainsOf(settings.directFilter);
    p.sendFilter = GainsOf(settings.sendFilter);
    p.pan = settings.pan;
    p.panningEnabled = settings.panning;
    if (!settings.positional || settings.panning) {
        // Without a world position nothing goes to the send, and the distance loss stays at its
        // default of 0 dB.
        p.sendFilter.gain = 0.0f;
        return out;
    }
    p.spatialMode = Output::SpatialMode::World;
    p.collapseStereo = 1;
    p.position = ToOutputAxes(settings.position);
    // A source without its own velocity takes the listener's, so the two have no relative motion
    // and no Doppler shift arises.
    p.velocity = ToOutputAxes(settings.ownVelocity ? settings.velocity : listenerVelocity);
    const float minimum = distances.minimum;
    // A minimum of 0 must not reach the ratios below, where a distance of 0 would give 0 / 0.
    if (!settings.distanceAttenuation || minimum == 0.0f) {
        p.gain = 0.0f;
        out.distanceLoss = SilentLoss;
        return out;
    }
    p.distanceAttenuation = 1;
    p.referenceDistance = minimum;
    // The maximum is kept at or above the reference distance, even when the settings have them
    // reversed.
    p.maximumDistance =
        std::max(distances.hasMaximum ? distances.maximum : std::numeric_limits<float>::max(), minimum);

    const double dx = settings.position[0] - listenerPosition[0];
    const double dy = settings.position[1] - listenerPosition[1];
    const double dz = settings.position[2] - listenerPosition[2];
    double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distances.hasMaximum)
        d = std::min(d, static_cast<double>(distances.maximum));
    // Plain inverse-distance gain, held at 1 inside the minimum. As d was capped first, a maximum
    // below fadeEnd also stops the fade before it reaches 0.
    const double g = std::min(1.0, minimum / std::max(static_cast<double>(minimum), d));
    double r = g;
    // The fade runs linearly from the gain at fadeStart down to 0 at fadeEnd. With a long range it
    // can lie above the inverse curve, so the lower of the two wins: minimum 2, fade 10 to 30 and
    // d 12 give f 0.18 but g 0.167.
    if (distances.hasFade && d >= minimum && d >= distances.fadeStart) {
        const double u =
            std::clamp((distances.fadeEnd - d) / (distances.fadeEnd - distances.fadeStart), 0.0, 1.0);
        const double f = std::min(1.0, minimum / std::max(static_cast<double>(minimum),
                                                          static_cast<double>(distances.fadeStart))) *
                         u;
        r = std::min(f, g);
    }
    // Only the fade's extra share goes into the gain, as g belongs to the distance attenuation set
    // up above. With minimum 2, fade 10 to 20 and d 15, g is 0.133 and r is 0.1, so the gain is
    // scaled by 0.75 and the loss is -20 dB.
    p.gain = static_cast<float>(p.gain * (r / g));
    out.distanceLoss = r > 0.0 ? static_cast<float>(std::max(-96.0, 20.0 * std::log10(r))) : SilentLoss;
    return out;
}

namespace {

// The voice's parameters with the distance loss of the placement they were built from: the settings' own
// unless the voice was made non-positional, which then reads 0 dB.
SourcePlacement PlaceVoice(const VoiceSettings& settings, bool silent) {
    Placement voice = settings;
    bool occluded = false;
    if (!silent && voice.positional && !voice.panning) {
        // The levels are summed before DecibelGain caps them at 0 dB, so a volume of +6 can make
        // up for a send level of -6.
        const double level =
            std::max(-100.0, static_cast<double>(settings.volume) + settings.occlusion.sendLevel);
        voice.gain = static_cast<float>(voice.gain * DecibelGain(level));
        occluded = true;
    } else {
        voice.gain = static_cast<float>(voice.gain * DecibelGain(settings.volume));
        voice.positional = false;
        if (silent) {
            voice.gain = 0.0f;
            voice.pitch = 1.0f;
        }
    }
    SourcePlacement out =
        BuildSourceParameters(voice, settings.distances, settings.listener.position, settings.listener.velocity);
    // The filters are scaled on the result, since BuildSourceParameters fills them from the
    // placement; voices without a position skip occlusion entirely.
    if (occluded) {
        Output::SourceParameters& p = out.parameters;
        p.directFilter.gain *= settings.occlusion.directGain;
        p.directFilter.gainHF *= settings.occlusion.directGainHF;
        p.sendFilter.gain *= settings.occlusion.sendGain;
        p.sendFilter.gainHF *= settings.occlusion.sendGainHF;
    }
    return out;
}

} // namespace

Output::SourceParameters BuildVoiceParameters(const VoiceSettings& settings, bool silent) {
    return PlaceVoice(settings, silent).parameters;
}

SourcePlacement BuildVoicePlacement(const VoiceSettings& settings, bool silent) {
    SourcePlacement out = PlaceVoice(settings, silent);
    // A sounding voice that is positional without panning keeps the settings' placement but for its gain,
    // which the distance loss does not read; any other sounding voice has no distance loss, neither has its
    // settings' placement (0 dB). A silent voice drops its position, so its loss is measured on the
    // settings themselves.
    if (silent)
        out.distanceLoss = BuildSourceParameters(settings, settings.distances, settings.listener.position,
                                                 settings.listener.velocity)
                               .distanceLoss;
    return out;
}

std::optional<Output::ListenerParameters> BuildListenerParameters(const ListenerInput& listener) {
    for (const Vector* v : {&listener.position, &listener.velocity, &listener.forward, &listener.side})
        for (const float value : *v)
            if (!std::isfinite(value))
                return std::nullopt;
    const Vector64 forward =
        IsZero(listener.forward) ? Vector64{0.0, 1.0, 0.0} : Normalise(Widen(listener.forward));
    const Vector64 side = IsZero(listener.side) ? Vector64{1.0, 0.0, 0.0} : Normalise(Widen(listener.side));
    // Side comes first in the product: side (1, 0, 0) and forward (0, 1, 0) give (0, 0, 1), the
    // game's up. Swapping them would turn the listener upside down.
    Vector64 c = Cross(side, forward);
    // Both axes have unit length, so this length is the sine of their angle. When they are nearly
    // parallel a fixed axis replaces side: x, or z when forward itself lies close to x, so the new
    // product is never near zero.
    if (std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) < 1e-4)
        c = Cross(std::fabs(forward[0]) < 0.9 ? Vector64{1.0, 0.0, 0.0} : Vector64{0.0, 0.0, 1.0}, forward);
    Output::ListenerParameters out;
    out.position = ToOutputAxes(listener.position);
    out.velocity = ToOutputAxes(listener.velocity);
    out.forward = OutputAxes(forward);
    // Axes that are not perpendicular give a product shorter than 1, hence the second
    // normalisation.
    out.up = OutputAxes(Normalise(c));
    out.gain = 1.0f;
    return out;
}

} // namespace Engine::Audio::Requests
