// The layer fade-out and restore of a synchronized theme change: the masked layers of the multichannel
// part that plays fade to silence over the transition time (waiting until that much time is left of the
// part), and come back once the new theme's parts play.
#include "audio/playback/Aliases.h"
#include "audio/requests/ItemFields.h"
#include "audio/requests/Scheduler.h"
#include "audio/themes/ThemePlayback.h"

#include <algorithm>

namespace Engine::Audio::Themes {
namespace Fields = Requests::Fields;
namespace {

bool LayerPartIsMultichannel(const Vusk::Item* item) {
    return item && item->kind == static_cast<std::uint32_t>(Vusk::ItemKind::Multichannel);
}

// The value is fixed point with 16 fractional bits, so 98304 is 1.5 seconds; negative times count
// as 0.
double TransitionSeconds(std::int32_t fixed) {
    return std::max(0.0, fixed / 65536.0);
}

} // namespace

const ThemePart* ThemePlayback::SubmittedPart(std::uint64_t serial) const {
    const auto found = submitted.find(serial);
    return found == submitted.end() ? nullptr : &found->second;
}

ThemePart* ThemePlayback::SubmittedPart(std::uint64_t serial) {
    const auto found = submitted.find(serial);
    return found == submitted.end() ? nullptr : &found->second;
}

const Vusk::Item* ThemePlayback::CurrentThemeItem() const {
    if (!current || !current->definition)
        return nullptr;
    const Definition& definition = *current->definition;
    return definition.itemIndex < definition.bank->items.size() ? &definition.bank->items[definition.itemIndex]
                                                                : nullptr;
}

// The part index is looked up in the bank of the current definition, so current and currentStep
// have to change together, or the index would name an unrelated item.
const Vusk::Item* ThemePlayback::CurrentPartItem() const {
    if (!current || !current->definition)
        return nullptr;
    const Assets::Bank& bank = *current->definition->bank;
    return currentStep.part < bank.items.size() ? &bank.items[currentStep.part] : nullptr;
}

// Advances the layer fades by the time that was really played, as reported for each input, so that
// they stand still while an input makes no progress.
void ThemePlayback::SyncLayers() {
    if (inputKey == 0)
        return;
    thread_local std::vector<Playback::PartStatus> entries; // kept between calls: no allocation per frame
    Playback::ResidentInputEntries(inputKey, entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Playback::PartStatus& entry = entries[i];
        if (i < linkedFades.size() && i < lastPlayTimes.size()) {
            // The stored time only grows, so a report that goes back advances nothing and no
            // stretch counts twice: after 2.0, a report of 2.5 advances by 0.5 and a later 2.4 by
            // 0.
            linkedFades[i].AdvanceLinked(std::max(0.0, entry.secondsPlayed - lastPlayTimes[i]));
            lastPlayTimes[i] = std::max(lastPlayTimes[i], entry.secondsPlayed);
        }
        // The linked fade above follows the whole input, while this one belongs to a single
        // submitted part and follows the position reported for it. An entry whose part is not
        // among the submitted ones is skipped.
        ThemePart* part = SubmittedPart(entry.segment);
        if (part && part->node && part->node->partLayers.size() > i) {
            Requests::PartLayer& layer = part->node->partLayers[i];
            layer.own.Advance(std::max(0.0, entry.position - layer.lastPlayTime));
            layer.lastPlayTime = std::max(layer.lastPlayTime, entry.position);
        }
    }
}

// Returns 0 also when there is no input, the duration is unknown or the input has ended, which
// makes a waiting fade-out start at once instead of waiting forever.
double ThemePlayback::RemainingTime() const {
    if (!current || !current->definition || inputKey == 0)
        return 0.0;
    const std::optional<double> duration = current->definition->bank->ItemDuration(currentStep.part);
    const Playback::InstanceStatus status = Playback::QueryResidentInput(inputKey);
    if (!duration || status.state == 0 || Playback::State::Ended(status.state))
        return 0.0;
    return std::max(0.0, *duration - status.position);
}

} // namespace Engine::Audio::Themes

namespace Engine::Audio::Requests {

void Scheduler::BeginThemeLayerTransition(ThemePlayback& playback) {
    playback.fadeOutPending = false;
    playback.fadeOutDue = false;
    const Vusk::Item* theme = playback.CurrentThemeItem();
    if (!Themes::LayerPartIsMultichannel(playback.CurrentPartItem()) || !theme)
        return;
    double t = Themes::TransitionSeconds(Fields::ThemeTransitionTime(*theme));
    // With the time-only setting the fade starts now and takes the full transition time, however
    // much of the part is left.
    if (!Fields::ThemeTransitionTimeOnly(*theme)) {
        const double r = playback.RemainingTime();
        // With 2 seconds of transition and 5 left, the fade is put off until TickThemeLayers finds
        // 2 or less. With 1.5 left and a single submitted part, it starts now and is shortened to
        // 1.5. If further parts are submitted it is put off even then, but marked due, and
        // TickThemeLayers leaves a due fade alone.
        if (t < r || playback.submitted.size() > 1) {
            playback.fadeOutPending = true;
            playback.fadeOutDue = t >= r;
            return;
        }
        t = r;
    }
    ApplyThemeLayerFadeOut(playback, t);
}

void Scheduler::ApplyThemeLayerFadeOut(ThemePlayback& playback, double seconds) {
    const Vusk::Item* part = playback.CurrentPartItem();
    const Vusk::Item* theme = playback.CurrentThemeItem();
    if (Themes::LayerPartIsMultichannel(part) && theme) {
        const std::uint32_t group = Fields::LayerGroupId(*part);
        const std::size_t count = Fields::ChannelParts(*part).size();
        const std::uint32_t mask = Fields::ThemeLayerMask(*theme);
        // Needs a playback that is already held by a shared_ptr; otherwise shared_from_this
        // throws.
        const std::shared_ptr<const ThemePlayback> owner = playback.shared_from_this();
        for (std::size_t i = 0; i < count && i < 8; ++i) {
            // Bit i of the theme's mask stands for layer i, so a mask of 5 fades layers 0 and 2
            // and leaves the others as they are.
            if ((mask >> i & 1u) == 0)
                continue;
            SetLayerLevelAll(owner, group, i, -96.0f,
                             {std::max(0.0, seconds), Fields::ThemeTransitionCurve(*theme)});
            // Records what RestoreThemeLayers has to bring back, with the full layer count of the
            // part and not just the masked layers.
            playback.touchedGroups[static_cast<std::int32_t>(group)] = count;
        }
    }
    // Cleared even when nothing could be faded, so that TickThemeLayers does not try again each
    // time.
    playback.fadeOutPending = false;
}

// Works in two steps: first the layers that the part now current does not cover, then all layers
// of that part, with the theme's fade-in on the masked ones. It reads the current part and theme,
// so it must run after the change to the new theme.
void Scheduler::RestoreThemeLayers(ThemePlayback& playback) {
    const Vusk::Item* part = playback.CurrentPartItem();
    const Vusk::Item* theme = playback.CurrentThemeItem();
    const bool multichannel = Themes::LayerPartIsMultichannel(part);
    for (const auto& [group, count] : playback.touchedGroups) {
        std::uint64_t from = 0;
        // Layers that the current part also has are left to the second step. If the group was
        // touched with 6 layers and the part has 4, only layers 4 and 5 are reset here.
        if (multichannel && static_cast<std::int32_t>(Fields::LayerGroupId(*part)) == group)
            from = Fields::ChannelParts(*part).size();
        for (std::uint64_t i = from; i < count; ++i)
            SetLayerLevelAll(nullptr, static_cast<std::uint32_t>(group), i, 0.0f, {});
    }
    if (!playback.touchedGroups.empty() && multichannel && theme) {
        const std::uint32_t mask = Fields::ThemeLayerMask(*theme);
        const std::size_t count = Fields::ChannelParts(*part).size();
        for (std::size_t i = 0; i < count; ++i) {
            // The bound of 32 keeps the shift within the width of the mask; layers beyond it count
            // as not masked.
            const bool masked = i < 32 && (mask >> i & 1u) != 0;
            SetLayerLevelAll(nullptr, Fields::LayerGroupId(*part), i, 0.0f,
                             masked ? FadeSpec{Themes::TransitionSeconds(Fields::ThemeFadeInTime(*theme)),
                                               Fields::ThemeTransitionCurve(*theme)}
                                    : FadeSpec{});
        }
    }
    playback.touchedGroups.clear();
    playback.restorePending = false;
    playback.fadeOutPending = false;
    playback.fadeOutDue = false;
}

void Scheduler::TickThemeLayers(ThemePlayback& playback) {
    // Waits for the first submitted part of the playback. The restore also clears a pending
    // fade-out, so it has to come before the test below.
    if (playback.restorePending && !playback.submitted.empty())
        RestoreThemeLayers(playback);
    if (playback.fadeOutPending && !playback.fadeOutDue) {
        const Vusk::Item* theme = playback.CurrentThemeItem();
        const double transition = theme ? Themes::TransitionSeconds(Fields::ThemeTransitionTime(*theme)) : 0.0;
        const double remaining = playback.RemainingTime();
        // Fades over the time really left, which may be a little under the transition time, so
        // that the fade ends with the part.
        if (remaining <= transition)
            ApplyThemeLayerFadeOut(playback, remaining);
    }
}

} // namespace Engine::Audio::Requests
