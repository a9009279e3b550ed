// Category, key and theme layer levels; a request's stop fade and its inputs; its voice settings.
#include "audio/requests/Levels.h"
#include "audio/requests/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::Audio::Requests {

namespace {

// A level whose 16.16 form fits a signed 32-bit value, quantised to that form.
std::optional<float> QuantisedLevel(float level) {
    // Working in double keeps the product finite for every finite float, so the isfinite test
    // rejects only NaN and infinite levels. The range test then leaves levels from -32768 up to
    // just below 32768.
    const double fixed = static_cast<double>(level) * 65536.0;
    if (!std::isfinite(fixed) || fixed < -2147483648.0 || fixed > 2147483647.0)
        return std::nullopt;
    // Truncation goes toward zero: 0.1 becomes 6553.6, then 6553, and reads back as about 0.09999.
    // Levels stored this way can later be compared exactly, as SetKeyLevel does with its target.
    return static_cast<float>(std::trunc(fixed) / 65536.0);
}

// Fade::IsUsable does not check the curve of a zero-length fade, so a negative curve can arrive
// here. It is raised to 0, since the unsigned cast would turn it into a huge index.
FadeSpec SpecOf(Fade fade) {
    return {fade.seconds, static_cast<std::uint32_t>(std::max(fade.curve, 0))};
}

// The bound lies just under 2^63, so the 16.16 conversions to a 64-bit integer in
// EvaluateVoiceParameters stay defined for any input that passes.
bool FiniteInput(float value) {
    const double fixed = static_cast<double>(value) * 65536.0;
    return std::isfinite(fixed) && std::fabs(fixed) < 9.2e18;
}

float Floor96(double level) {
    return static_cast<float>(std::max(-96.0, level));
}

// Turns elapsed time into 16.16 progress and the curve's 16.16 result back into dB. With 0.5 s of
// 2 s elapsed, progress is 16384. The length must not be zero, which both callers check first.
double CurveShare(double elapsed, double length, std::int32_t curve) {
    const auto progress = static_cast<std::int32_t>(elapsed / length * 65536.0);
    return CurveLevel(progress, curve) / 65536.0;
}

} // namespace

bool PlayParameters::IsValid() const {
    if (!std::isfinite(levelOffset) || !placement.IsValid())
        return false;
    // An override must be a positive finite time. Zero is refused as well, so a caller who wants
    // no override leaves the optional empty.
    if (fadeTimeOverride && !(std::isfinite(*fadeTimeOverride) && *fadeTimeOverride > 0.0))
        return false;
    // Each part's position and distances are put into an otherwise default Placement, so parts
    // obey the same rules as the request's own placement. A position not marked as present is left
    // out of the check.
    for (const PartPlacement& part : parts) {
        Placement check;
        if (part.hasPosition)
            check.position = part.position;
        check.distanceOverride = part.distances;
        check.hasDistanceOverride = part.hasDistances;
        if (!check.IsValid())
            return false;
    }
    return true;
}

// Expects a fade that ResolveStopFade has already accepted, so seconds is finite and not negative.
// A zero-length fade only marks the request, and the next Update ends it.
void Request::StartStopFade(Fade fade) {
    if (fade.seconds == 0.0) {
        stopRequested = true;
        return;
    }
    // A first fade begins at 0 dB with no length. The zero length is what makes the block below
    // skip the comparison with a fade already under way.
    if (!stopFade.active)
        stopFade = {0.0, 0.0, 0, 0.0f, 0.0f, true};
    double seconds = fade.seconds;
    // A later call can shorten a running fade but never lengthen it. With 1 s remaining, a 3 s
    // request on the same curve changes nothing, and on another curve it restarts over 1 s. A 0.5
    // s request restarts over 0.5 s.
    if (stopFade.length > 0.0) {
        const double remaining = std::max(0.0, stopFade.length - stopFade.elapsed);
        if (remaining <= seconds && stopFade.curve == fade.curve)
            return;
        seconds = std::min(seconds, remaining);
    }
    // Starting from the level already reached keeps a restarted fade from jumping back up, because
    // Update adds startLevel to the curve's value.
    stopFade.startLevel = stopFade.currentLevel;
    stopFade.length = seconds;
    stopFade.elapsed = 0.0;
    stopFade.curve = fade.curve;
    fadingOut = true;
}

// Returns false only when a value the event uses is out of range, and Update then ends the request
// with reason 2. An event that uses none of them leaves the stored values alone.
bool Request::EvaluateExtraValues(const SchedulerCallbacks& callbacks) {
    const ExtraSelection uses = Uses();
    if (!uses.Any())
        return true;
    ExtraValues values;
    if (callbacks.extraValues)
        values = callbacks.extraValues(identity, *CurrentEvent(), uses);
    if ((uses.pitch && !FiniteInput(values.pitch)) || (uses.volume && !FiniteInput(values.volume)) ||
        (uses.pan && !FiniteInput(values.pan)))
        return false;
    // Unused values are zeroed after the check, so whatever the callback left in them cannot make
    // the comparison below report a change.
    if (!uses.pitch)
        values.pitch = 0.0f;
    if (!uses.volume)
        values.volume = 0.0f;
    if (!uses.pan)
        values.pan = 0.0f;
    changed = changed || !(values == extra);
    extra = values;
    return true;
}

// Values given with the request take precedence over the callback. Otherwise the event's mask
// picks which indices to ask for, one mask for the first evaluation and another for later ones.
void Request::EvaluateGameValues(const SchedulerCallbacks& callbacks, std::uint32_t format) {
    gameValues = parameters.gameValues;
    hasGameValues = parameters.hasGameValues;
    const Vusk::Event* node = CurrentEvent();
    if (hasGameValues || !node || !node->gameValuesEnabled)
        return;
    const std::uint32_t mask = gameValuesEvaluated ? node->gameValueMaskLater : node->gameValueMaskFirst;
    gameValuesEvaluated = true;
    // Mask bits at or above the count are ignored. With format 0 and a mask of binary 101, only
    // index 0 is asked for, because bit 2 lies beyond the two values of that format.
    const std::uint32_t count = format == 0 ? 2 : format == 1 ? 7 : 10;
    for (std::uint32_t i = 0; i < count; ++i) {
        if ((mask >> i & 1u) == 0)
            continue;
        // The array is cleared at the first selected index only, so the indices not asked for read
        // 0. If no bit is selected, the values copied from the parameters stay and hasGameValues
        // remains false.
        if (!hasGameValues) {
            gameValues = {};
            hasGameValues = true;
        }
        gameValues[i] = callbacks.gameValue ? callbacks.gameValue(identity, static_cast<std::int32_t>(i)) : 0;
    }
}

// Inputs given with the request replace the game's entirely. Otherwise everything is rebuilt from
// zero on each call, so nothing carries over from an earlier event.
void Request::EvaluateLayerInputs(const SchedulerCallbacks& callbacks) {
    if (parameters.hasLayerInputs) {
        layerInputs = parameters.layerInputs;
        hasLayerInputs = true;
        return;
    }
    layerInputs = {};
    hasLayerInputs = false;
    const Vusk::Event* node = CurrentEvent();
    if (!node)
        return;
    // The inputs the event asks the game for are what its layered children are evaluated against.
    hasLayerInputs = (node->layerValueMask | node->layerFlagMask) != 0;
    for (std::uint32_t j = 0; j < 32; ++j) {
        if ((node->layerValueMask >> j & 1u) != 0) {
            const std::int32_t value =
                callbacks.layerInput ? callbacks.layerInput(identity, j, LayerInput::Value) : 0;
            // An answer of -1 counts as no value and is stored as 0. For flags, below, both 0 and
            // -1 leave the bit clear and any other answer sets it.
            layerInputs.values[j] = value == -1 ? 0 : value;
        }
        if ((node->layerFlagMask >> j & 1u) != 0) {
            const std::int32_t flag =
                callbacks.layerInput ? callbacks.layerInput(identity, j, LayerInput::Flag) : 0;
            if (flag != 0 && flag != -1)
                layerInputs.flags |= 1u << j;
        }
    }
}

// All targets are computed before anything is stored, so a false return leaves the request's
// inputs, fades and gains as they were. UpdateRequestParameters relies on this.
bool Request::EvaluateParameterSets(const Vusk::Project& project, const PlayParameters& given,
                                    std::uint32_t format) {
    const OcclusionTarget master = ComputeOcclusionTarget(project, given.occlusion);
    if (!master.valid)
        return false;
    std::array<OcclusionTarget, 8> layers;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        layers[i] = master;
        // A part has its own target only in format 2 and only when it lists layers. Every other
        // part follows the request's main target.
        if (format == 2 && !given.partOcclusion[i].layers.empty()) {
            layers[i] = ComputeOcclusionTarget(project, given.partOcclusion[i]);
            if (!layers[i].valid)
                return false;
        }
    }
    occlusionInput = given.occlusion;
    partOcclusionInputs = given.partOcclusion;
    // Fade 0 is the main one and fade i + 1 belongs to part i. EvaluateVoiceParameters splits the
    // gains by the same order.
    occlusionFades[0].SetTarget(master);
    for (std::size_t i = 0; i < layers.size(); ++i)
        occlusionFades[i + 1].SetTarget(layers[i]);
    for (std::size_t i = 0; i < occlusionFades.size(); ++i)
        occlusionGains[i] = occlusionFades[i].gains;
    return true;
}

// Every fade is stepped even after one has moved, so the parts stay in time with each other.
bool Request::StepOcclusion(double seconds) {
    bool moved = false;
    for (std::size_t i = 0; i < occlusionFades.size(); ++i)
        if (occlusionFades[i].Step(seconds)) {
            occlusionGains[i] = occlusionFades[i].gains; // a fade changes its gains only when it moves
            moved = true;
        }
    return moved;
}

// Running requests are not touched here. The next Update copies the level into them through
// ApplyCategoryLevels and marks those whose level differs.
bool Scheduler::SetCategoryLevel(std::int32_t category, float level) {
    const std::optional<float> quantised = QuantisedLevel(level);
    if (!quantised || category < 0)
        return false;
    // A category without a record reads 0 dB, so a 0 dB base makes none (the step drops idle ones).
    if (const auto it = categories_.find(category); it != categories_.end())
        it->second.base = *quantised;
    else if (*quantised != 0.0f)
        categories_[category].base = *quantised;
    return true;
}

bool Scheduler::SetKeyLevel(const Identity& identity, float level, Fade fade) {
    const std::optional<float> quantised = QuantisedLevel(level);
    if (!quantised || !fade.IsUsable() || identity.category < 0)
        return false;
    // A new key level must outlive the requests now playing, so any pending order to erase it when
    // they end is withdrawn.
    for (auto& [handle, request] : requests)
        if (request.identity == identity)
            request.releaseKeyLevel = false;
    CategoryLevel& category = categories_[identity.category];
    // A key without an entry reads 0 dB, so an immediate change to 0 dB is done by removing the
    // entry.
    if (fade.seconds == 0.0 && *quantised == 0.0f) {
        category.keys.erase(identity.objectKey);
        return true;
    }
    LevelFade& key = category.keys[identity.objectKey];
    // Repeating a call while a fade to the same target is still running does not restart it, so a
    // caller may repeat it each frame without pushing the end back.
    const bool keep = key.target == *quantised && key.elapsed < key.length && fade.seconds != 0.0;
    if (!keep)
        key.Start(*quantised, SpecOf(fade));
    return true;
}

bool Scheduler::SetFadedCategoryLevel(std::int32_t category, float level, Fade fade) {
    const std::optional<float> quantised = QuantisedLevel(level);
    if (!quantised || !fade.IsUsable() || category < 0)
        return false;
    categories_[category].faded.Start(*quantised, SpecOf(fade));
    return true;
}

// Fades out the category's requests. In format 0 the category's faded level moves into the
// requests and is then reset; in other formats it stays, and the key level is dropped when the
// last request of an identity ends.
bool Scheduler::FadeOutCategory(std::int32_t category, Fade fade) {
    if (!hasProject_ || category < 0)
        return false;
    const std::optional<Fade> resolved = ResolveStopFade(fade);
    if (!resolved)
        return false;
    const bool first = project.formatIndex == 0;
    float faded = 0.0f;
    if (first)
        if (const auto it = categories_.find(category); it != categories_.end())
            faded = it->second.faded.current;
    for (auto& [handle, request] : requests) {
        if (request.identity.category != category)
            continue;
        request.releaseKeyLevel = !first;
        if (request.stopRequested)
            continue;
        // Taking over the category's faded level keeps these requests at their loudness once it is
        // reset below. At -6 dB, carriedLevel gains -6 and the category returns to 0, so only
        // requests started later play without it.
        request.carriedLevel += faded;
        request.StartStopFade(*resolved);
        request.changed = true;
    }
    if (first)
        if (const auto it = categories_.find(category); it != categories_.end()) {
            LevelFade& level = it->second.faded;
            level.start = level.current;
            // Zero length and zero elapsed time leave the fade at rest at 0 dB, so StepCategories
            // no longer has a faded level to keep the record for.
            level.current = level.target = 0.0f;
            level.elapsed = level.length = 0.0;
            level.curve = 0;
        }
    return true;
}

// QuantisedLevel serves only as a range check here, and the value is passed on unrounded. It is
// remembered only for the project's own theme ids, but the layer level call is made for any id.
bool Scheduler::SetThemeLayerValue(std::int32_t themeId, std::uint32_t layer, float value, Fade fade) {
    if (!hasProject_ || layer > 7 || !QuantisedLevel(value) || !fade.IsUsable())
        return false;
    if (const auto it = themeLayers_.find(themeId); it != themeLayers_.end())
        it->second[layer] = value;
    SetLayerLevelAll(nullptr, static_cast<std::uint32_t>(themeId), layer, value, SpecOf(fade));
    return true;
}

// Missing category or key records read as 0 dB. The request is marked as changed only when one of
// the three levels differs, so idle categories cause no voice refresh.
void Scheduler::ApplyCategoryLevels(Request& request) {
    float base = 0.0f, faded = 0.0f, key = 0.0f;
    if (const auto it = categories_.find(request.identity.category); it != categories_.end()) {
        base = it->second.base;
        faded = it->second.faded.current;
        if (const auto k = it->second.keys.find(request.identity.objectKey); k != it->second.keys.end())
            key = k->second.current;
    }
    if (base != request.categoryBaseLevel || faded != request.categoryFadedLevel || key != request.keyLevel)
        request.changed = true;
    request.categoryBaseLevel = base;
    request.categoryFadedLevel = faded;
    request.keyLevel = key;
}

// Builds the record from the request's stored state without changing it, so Update can call it
// more than once per frame. Levels are summed in dB, and the -96 floor is applied after each
// stage.
VoiceSettings Scheduler::EvaluateVoiceParameters(const Request& request) const {
    VoiceSettings settings;
    static_cast<Placement&>(settings) = request.placement;
    const Vusk::Event* node = request.CurrentEvent();
    // The event can only withdraw what the game asked for. It never switches positioning or own
    // velocity on.
    if (node && request.rootEvent.bank) {
        if (!node->allowsPlayFlag0)
            settings.positional = false;
        if (!node->allowsPlayFlag2)
            settings.ownVelocity = false;
    }
    const ExtraSelection uses = request.Uses();

    // The floor between stages affects the result: a first sum of -100 dB followed by a +10 dB key
    // level gives -86, not -90.
    double level = std::max(-96.0, static_cast<double>(request.categoryBaseLevel) +
                                       request.parameters.levelOffset + request.level);
    level = std::max(-96.0, level + request.categoryFadedLevel + request.carriedLevel + request.keyLevel);
    // The input is scaled and offset in 16.16. A result above 0 dB is held at 0, so this input can
    // only lower the level, and one below -96 sets the floor outright. With scale 65536 and offset
    // 0, an input of -6 lowers the level by 6 dB.
    if (uses.volume) {
        const std::int64_t input = static_cast<std::int64_t>(request.extra.volume * 65536.0);
        const double v =
            static_cast<double>(input * node->volumeInputScale / 65536 + node->volumeInputOffset) / 65536.0;
        level = v < -96.0 ? -96.0 : std::max(-96.0, level + std::min(0.0, v));
    }
    if (request.stopFade.active)
        level = std::max(-96.0, level + request.stopFade.currentLevel);
    const FadeIn& in = request.fadeIn;
    // Until the fade-in has started it adds -96 dB, which keeps the voice down while playback has
    // not yet progressed. Once elapsed reaches the length, nothing is added.
    if (in.elapsed < in.length)
        level = std::max(-96.0, level + (in.started ? CurveShare(in.elapsed, in.length, in.curve) : -96.0));
    const ResumeFade& resume = request.resumeFade;
    if (resume.active && resume.length > 0.0)
        level = std::max(-96.0, level + CurveShare(resume.elapsed, resume.length, resume.curve));

    double factor = request.pitchMultiplier;
    if (uses.pitch) {
        const std::int64_t input = static_cast<std::int64_t>(request.extra.pitch * 65536.0);
        // With scale 65536, base 0, an input of 1.5 and a multiplier of 2, p is 196608 and the
        // factor 3. A result of zero or less falls back to 1, which drops the multiplier too.
        const std::int64_t p = (input * node->pitchInputScale / 65536 + node->basePitch) *
                               static_cast<std::int64_t>(factor * 65536.0) / 65536;
        factor = p > 0 ? p / 65536.0 : 1.0;
    }
    settings.pitch = static_cast<float>(settings.pitch * factor);
    if (uses.pan) {
        const std::int64_t input = static_cast<std::int64_t>(request.extra.pan * 65536.0);
        const std::int64_t mapped = input * node->panInputScale / 65536 + node->panInputOffset;
        // The mapped value is floored to a whole step from 0 to 128, with 64 as the centre: 96
        // gives 0.5, and anything below 0 gives -1. This replaces the pan the game supplied.
        const std::int64_t n = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::floor(static_cast<double>(mapped) / 65536.0)), 0, 128);
        settings.pan = static_cast<float>(n / 64.0 - 1.0);
        settings.panning = true;
    }
    settings.volume = Floor96(level);
    // A request without resolved distances keeps the default settings, which have no maximum and
    // no fade.
    if (request.distances)
        settings.distances = *request.distances;
    settings.listener = listener;
    settings.occlusion = request.occlusionGains[0];
    std::copy(request.occlusionGains.begin() + 1, request.occlusionGains.end(), settings.partOcclusion.begin());
    return settings;
}

VoiceSettings Scheduler::BuildVoiceSettings(const Request& request) const {
    return EvaluateVoiceParameters(request);
}

} // namespace Engine::Audio::Requests
