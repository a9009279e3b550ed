/*
 * Blends weighted preset entries and an obstruction amount into one target, then fades towards it
 * and derives linear gains. ComputeOcclusionTarget keeps no state: it checks the input, sums
 * entries into layers and layers into a result, with arithmetic that depends on the project's
 * version index. OcclusionFade holds what lasts between calls: SetTarget stores a result and may
 * restart the fade, and Step moves the four occlusion values on. Obstruction and send level are
 * not faded; they reach the gains as soon as SetTarget runs.
 */
#include "audio/requests/Occlusion.h"

#include "audio/requests/ItemFields.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Audio::Requests {
namespace {

constexpr std::size_t MostLayers = 2;
constexpr std::size_t MostEntries = 5;
constexpr double ObstructionMillibels = -6500.0;

bool Finite(float value) {
    return std::isfinite(value);
}

// 2000 millibels are a factor of ten in amplitude, so -2000 gives 0.1. Positive input counts as 0,
// which keeps the gain at or below 1.
float MillibelGain(double millibels) {
    return static_cast<float>(std::pow(10.0, std::min(0.0, millibels) / 2000.0));
}

const Vusk::ValueRecord* FindPreset(const Vusk::Project& project, std::uint32_t id) {
    for (const Vusk::ValueRecord& record : Fields::OcclusionPresets(project))
        if (Fields::PresetOf(record).id == id)
            return &record;
    return nullptr;
}

} // namespace

OcclusionValues ClampOcclusion(float occlusion, float lowFrequencyRatio, float roomRatio, float directRatio) {
    return {std::clamp(occlusion, -10000.0f, 0.0f), std::clamp(lowFrequencyRatio, 0.0f, 1.0f),
            std::clamp(roomRatio, 0.0f, 10.0f), std::clamp(directRatio, 0.0f, 10.0f)};
}

OcclusionTarget ComputeOcclusionTarget(const Vusk::Project& project, const OcclusionInput& input) {
    OcclusionTarget invalid;
    if (input.layers.size() > MostLayers || !Finite(input.obstruction))
        return invalid;
    for (const OcclusionLayer& layer : input.layers) {
        if (layer.entries.size() > MostEntries || !Finite(layer.weight))
            return invalid;
        // The weight of an entry with id 0 is checked too, although the sums below skip that
        // entry.
        for (const OcclusionEntry& entry : layer.entries)
            if (!Finite(entry.weight))
                return invalid;
    }
    const std::uint32_t version = Fields::VersionIndex(project);
    // Version index 0 yields a valid target of zeros, whatever the layers hold.
    if (version == 0) {
        OcclusionTarget zero;
        zero.valid = true;
        return zero;
    }
    const float obstructionLfRatio = Fields::ObstructionLowFrequencyRatio(project);
    if (!Finite(obstructionLfRatio))
        return invalid;
    const double amount = std::clamp(static_cast<double>(input.obstruction), 0.0, 1.0);
    // Cut to whole millibels towards zero: an amount of 0.3333 gives -2166.
    const double obstruction = std::trunc(amount * ObstructionMillibels);

    OcclusionTarget target;
    double occlusion = 0.0, lfRatio = 0.0, roomRatio = 0.0, directRatio = 0.0, sendTotal = 0.0;
    for (std::size_t k = 0; k < input.layers.size(); ++k) {
        const OcclusionLayer& layer = input.layers[k];
        double w = 0.0, b = 0.0, c = 0.0, d = 0.0, f = 0.0, e = 0.0;
        for (const OcclusionEntry& entry : layer.entries) {
            if (entry.presetId == 0)
                continue;
            const Vusk::ValueRecord* record = FindPreset(project, entry.presetId);
            // One unknown id rejects the whole target instead of blending what is left.
            if (!record)
                return invalid;
            const Fields::OcclusionPreset preset = Fields::PresetOf(*record);
            if (!Finite(preset.lowFrequencyRatio) || !Finite(preset.roomRatio) ||
                !Finite(preset.directRatio) || (version == 2 && !Finite(preset.sendOffset)))
                return invalid;
            const double s = std::clamp(static_cast<double>(entry.weight), 0.0, 1.0);
            w += s;
            b += preset.lowFrequencyRatio * s;
            c += preset.roomRatio * s;
            d += preset.directRatio * s;
            // Each product is truncated before it is added, so two entries of -101 at weight 0.5
            // give -100, not -101.
            f += std::trunc(preset.occlusion * s);
            if (version == 2)
                e += preset.sendOffset * s;
        }
        target.entryCount += layer.entries.size();
        target.weightSum += w;
        // Version 1 turns the three ratios into weighted averages, while occlusion stays a sum.
        // Ratios 0.5 and 1.0 at weights 0.5 and 0.25 sum to 0.5 and average to 0.667. The test on
        // w avoids dividing by zero.
        if (version == 1 && w > 0.0) {
            b /= w;
            c /= w;
            d /= w;
        }
        // Limiting comes before the layer factor: a sum of -16000 at factor 0.5 adds -5000, not
        // -8000.
        const double g = std::clamp(f, -10000.0, 0.0);
        b = std::clamp(b, 0.0, 1.0);
        c = std::clamp(c, 0.0, 10.0);
        d = std::clamp(d, 0.0, 10.0);
        double factor = 1.0;
        // In version 2 each layer scales by its own weight, and the factors may add up to more
        // than 1. Otherwise two layers crossfade by the second one's weight alone: 0.25 gives 0.75
        // and 0.25. A single layer then counts in full.
        if (version == 2) {
            factor = std::clamp(static_cast<double>(layer.weight), 0.0, 1.0);
        } else if (input.layers.size() == 2) {
            const double x = std::clamp(static_cast<double>(input.layers[1].weight), 0.0, 1.0);
            factor = k == 1 ? x : 1.0 - x;
        }
        occlusion += std::trunc(g * factor);
        lfRatio += b * factor;
        roomRatio += c * factor;
        directRatio += d * factor;
        sendTotal += factor * e;
    }
    // Needed again after the sum, as two version 2 layers at full weight can reach -20000.
    const OcclusionValues clamped =
        ClampOcclusion(static_cast<float>(occlusion), static_cast<float>(lfRatio),
                       static_cast<float>(roomRatio), static_cast<float>(directRatio));
    double sendLevel = 0.0;
    if (version == 2) {
        // The logarithm of 0 is minus infinity, so a full amount takes the floor directly. An
        // amount of 0.5 gives about -6.02 dB.
        const double base = amount < 1.0 ? std::max(-96.0, 20.0 * std::log10(1.0 - amount)) : -96.0;
        sendLevel = std::clamp(base + sendTotal, -96.0, 0.0);
    }
    target.occlusion = clamped[0];
    target.lowFrequencyRatio = clamped[1];
    target.roomRatio = clamped[2];
    target.directRatio = clamped[3];
    target.obstruction = static_cast<float>(obstruction);
    target.obstructionLfRatio = std::clamp(obstructionLfRatio, 0.0f, 1.0f);
    target.sendLevel = static_cast<float>(sendLevel);
    target.valid = true;
    return target;
}

void OcclusionFade::SetTarget(const OcclusionTarget& t) {
    // The change is averaged over the new entry count: with four entries, a sum going from 1.0 to
    // 2.6 is 0.4 each and restarts the fade, while 2.0 is 0.25 and does not.
    double change = std::fabs(t.weightSum - weightSum);
    if (t.entryCount != 0)
        change /= static_cast<double>(t.entryCount);
    if (t.entryCount != entryCount || change > 0.3) {
        start = current;
        elapsed = 0.0;
        restarted = true;
    }
    // Must be taken before the fields below change, or the comparison at the end would find no
    // difference.
    const GainInputs before = InputsOfGains();
    // Without a restart, a running fade keeps its start and elapsed time and heads for the new end
    // in the time left.
    target = {t.occlusion, t.lowFrequencyRatio, t.roomRatio, t.directRatio};
    obstruction = t.obstruction;
    obstructionLfRatio = t.obstructionLfRatio;
    sendLevel = t.sendLevel;
    entryCount = t.entryCount;
    weightSum = t.weightSum;
    if (elapsed == Duration)
        current = target;
    // The gains are a function of these inputs alone: the same bits give the same gains, so the usual
    // update, a target that did not move, spares the four powers.
    if (InputsOfGains() != before)
        RefreshGains();
}

// A negative or non-finite time returns before the restart flag is cleared; a zero time does clear
// it.
bool OcclusionFade::Step(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        return false;
    if (restarted) {
        restarted = false;
        return false;
    }
    if (elapsed == Duration || seconds == 0.0)
        return false;
    // The minimum stores Duration itself at the end, which lets the exact comparisons with it
    // work.
    elapsed = std::min(Duration, elapsed + seconds);
    // The 4 is the inverse of Duration and must change with it, so that t ends at exactly 1 and
    // the values land on the target.
    const double t = 4.0 * elapsed;
    current[0] = static_cast<float>(std::trunc(start[0] * (1.0 - t) + target[0] * t));
    for (std::size_t k = 1; k < current.size(); ++k)
        current[k] = static_cast<float>(start[k] * (1.0 - t) + target[k] * t);
    RefreshGains();
    return true;
}

// Anything new that RefreshGains reads must be added here, or SetTarget may leave old gains in
// place.
OcclusionFade::GainInputs OcclusionFade::InputsOfGains() const {
    return {std::bit_cast<std::uint32_t>(current[0]), std::bit_cast<std::uint32_t>(current[1]),
            std::bit_cast<std::uint32_t>(current[2]), std::bit_cast<std::uint32_t>(current[3]),
            std::bit_cast<std::uint32_t>(obstruction), std::bit_cast<std::uint32_t>(obstructionLfRatio),
            std::bit_cast<std::uint32_t>(sendLevel)};
}

void OcclusionFade::RefreshGains() {
    const double occlusion = current[0];
    const double lfRatio = current[1];
    const double roomRatio = current[2];
    const double directRatio = current[3];
    // The sum form is the larger when directRatio is above 1, the product when it is below. Ratios
    // 2 and 0.5 give max(1.5, 1.0), so -2000 becomes -3000.
    const double direct = occlusion * std::max(directRatio + lfRatio - 1.0, directRatio * lfRatio) +
                          obstruction * obstructionLfRatio;
    gains.directGain = MillibelGain(direct);
    // Only the rest of the full attenuation goes here, since direct is already in directGain: in
    // that example, without obstruction, -4000 less -3000 leaves -1000.
    gains.directGainHF = MillibelGain(directRatio * occlusion + obstruction - direct);
    gains.directGainLF = 1.0f;
    // Obstruction has no part in the room terms.
    const double room = occlusion * std::max(roomRatio + lfRatio - 1.0, roomRatio * lfRatio);
    gains.sendGain = MillibelGain(room);
    gains.sendGainHF = MillibelGain(roomRatio * occlusion - room);
    gains.sendGainLF = 1.0f;
    gains.sendLevel = sendLevel;
}

} // namespace Engine::Audio::Requests
