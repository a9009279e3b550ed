/*
 * Checks the numbers of a placement and works out the distance settings for an event.
 * ResolveDistanceSettings takes values from the event's four fields, the project's defaults or the
 * settings passed in by the caller, then puts them all through the same closing checks. In
 * between, raw numbers with -1 marks become flags with values, and a fade that cannot be used is
 * removed without rejecting the rest. Nothing is kept between calls.
 */
#include "audio/requests/Placement.h"

#include "audio/requests/ItemFields.h"

#include <cmath>

namespace Engine::Audio::Requests {
namespace {

constexpr std::int32_t InheritField = -2;
constexpr std::int32_t NoneField = -1;

bool FiniteNonNegative(float value) {
    return std::isfinite(value) && value >= 0.0f;
}

bool FiniteVector(const Vector& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Both ends of 0 to 1 are allowed, unlike the placement's own gain, which has no upper limit.
bool UnitFilter(const FilterSettings& filter) {
    for (const float gain : {filter.gain, filter.gainHF, filter.gainLF})
        if (!std::isfinite(gain) || gain < 0.0f || gain > 1.0f)
            return false;
    return true;
}

// Four values (minimum, maximum, fade start, fade end; -1 none) as settings; nothing when one is neither
// finite and at least 0 nor exactly -1.
std::optional<DistanceSettings> SettingsOf(const std::array<float, 4>& values) {
    for (const float value : values)
        if (!std::isfinite(value) || (value < 0.0f && value != -1.0f))
            return std::nullopt;
    DistanceSettings settings;
    // A minimum of -1 becomes plain 0, as there is no flag for it.
    settings.minimum = values[0] == -1.0f ? 0.0f : values[0];
    settings.hasMaximum = values[1] != -1.0f;
    settings.maximum = settings.hasMaximum ? values[1] : 0.0f;
    // A fade needs both ends; if either is -1, the other is discarded.
    settings.hasFade = values[2] != -1.0f && values[3] != -1.0f;
    settings.fadeStart = settings.hasFade ? values[2] : 0.0f;
    settings.fadeEnd = settings.hasFade ? values[3] : 0.0f;
    return settings;
}

void DropFade(DistanceSettings& settings) {
    settings.hasFade = false;
    settings.fadeStart = 0.0f;
    settings.fadeEnd = 0.0f;
}

} // namespace

// Values behind a cleared flag are not looked at, and the order of the fade ends is not checked
// here.
bool DistanceSettings::IsValid() const {
    return FiniteNonNegative(minimum) && (!hasMaximum || FiniteNonNegative(maximum)) &&
           (!hasFade || (FiniteNonNegative(fadeStart) && FiniteNonNegative(fadeEnd)));
}

bool Placement::IsValid() const {
    if (!FiniteVector(position) || !FiniteVector(velocity))
        return false;
    // A gain of 0 passes, but a pitch of 0 does not.
    if (!std::isfinite(gain) || gain < 0.0f || !std::isfinite(pitch) || pitch <= 0.0f)
        return false;
    if (!UnitFilter(directFilter) || !UnitFilter(sendFilter))
        return false;
    if (hasDistanceOverride && !distanceOverride.IsValid())
        return false;
    return !panning || (std::isfinite(pan) && std::fabs(pan) <= 1.0f);
}

std::optional<DistanceSettings> ResolveDistanceSettings(const Vusk::Project& project, const Vusk::Event& node,
                                                        const std::optional<DistanceSettings>& previous) {
    const std::array<std::int32_t, 4>& fields = Fields::DistanceFields(node);
    const std::array<float, 4>& defaults = Fields::DistanceDefaults(project);
    // The previous settings count only if all four fields inherit. With a mix, each inheriting
    // field takes the project default, even when previous settings exist.
    const bool inherits = fields[0] == InheritField && fields[1] == InheritField &&
                          fields[2] == InheritField && fields[3] == InheritField;
    std::optional<DistanceSettings> settings;
    if (!inherits) {
        std::array<float, 4> values{};
        // The marks are compared as integers before scaling. Other fields are in units of 1/65536:
        // 98304 gives 1.5, and -32768 gives -0.5, which SettingsOf rejects.
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = fields[k] == InheritField ? defaults[k]
                        : fields[k] == NoneField  ? -1.0f
                                                  : static_cast<float>(fields[k] / 65536.0);
        settings = SettingsOf(values);
    } else if (!previous) {
        settings = SettingsOf(defaults);
    } else {
        settings = previous;
        // Works on a copy, so the caller's settings keep their fade. Version index 0 skips this
        // test.
        if (Fields::VersionIndex(project) != 0 && settings->hasFade &&
            settings->minimum >= settings->fadeStart)
            DropFade(*settings);
    }
    // Previous settings arrive here without having passed SettingsOf, so the ranges are checked
    // again.
    if (!settings || !FiniteNonNegative(settings->minimum) ||
        (settings->hasMaximum && !FiniteNonNegative(settings->maximum)))
        return std::nullopt;
    if (settings->hasFade) {
        if (!FiniteNonNegative(settings->fadeStart) || !FiniteNonNegative(settings->fadeEnd))
            return std::nullopt;
        // An empty or reversed fade, such as 20 to 20, is dropped while minimum and maximum stay;
        // a returned fade therefore has its start below its end.
        if (settings->fadeStart >= settings->fadeEnd)
            DropFade(*settings);
    }
    return settings;
}

} // namespace Engine::Audio::Requests
