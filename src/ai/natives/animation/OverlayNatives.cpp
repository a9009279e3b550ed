// The overlay (secondary) playback: scripts start, select and stop the overlay layers of the object's
// blend state and read what they play. An object without a blend state changes nothing and reads -1 (13150),
// 1 (13152) or 0.
#include "ai/machine/ValueTypes.h"
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/animation/AnimationTarget.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/tracks/TrackTime.h"
#include "core/AppState.h"

namespace Engine::AI::Natives {
namespace {

using Animation::OverlayLayer;
using Objects::Live;
using vur::ziz::GameObject;
using Blend = struct Animation::ObjectBlendState;

constexpr std::uint32_t NotForced = 0x7FFFFFFFu;

struct OverlayTarget {
    GameObject* object = nullptr;
    Blend* blend = nullptr;
};
OverlayTarget OverlayOf(const Selected& selected) {
    GameObject* o = Live(selected);
    Blend* blend = o ? Animation::ObjectBlendState(o, false) : nullptr;
    return blend ? OverlayTarget{o, blend} : OverlayTarget{};
}

// The layer the current-layer byte names; null when it names none.
OverlayLayer* CurrentOverlay(Blend& blend) {
    return blend.currentLayer < blend.layers.size() ? &blend.layers[blend.currentLayer] : nullptr;
}

bool OverlaysRunning(const GameObject& o) {
    return (o.animation.playback.layerFlags & Animation::LayerFlags::OverlaysActive) != 0;
}

std::int32_t GetSecondaryAnimation(Selected selected) {
    const GameObject* o = Live(selected);
    return o ? Animation::CurrentOverlayAnimation(*o) : -1;
}

void StartSecondaryAnimation(std::int32_t animation, Selected selected) {
    if (const OverlayTarget t = OverlayOf(selected); t.blend)
        Animation::StartAnimationOnLayer(*t.object, *t.blend,
                                         static_cast<std::uint32_t>(animation) & NotForced, false);
}

void SelectSecondarySlot(std::int32_t slot, Selected selected) {
    if (const OverlayTarget t = OverlayOf(selected); t.blend)
        t.blend->currentLayer = ToByte(slot);
}

std::int32_t IsSecondaryAnimationIdle(Selected selected) {
    const OverlayTarget t = OverlayOf(selected);
    if (!t.blend || !OverlaysRunning(*t.object))
        return 1;
    if (Core::CurrentGame() == 0)
        return 0;
    const OverlayLayer* layer = CurrentOverlay(*t.blend);
    return !layer || !layer->active ? 1 : 0;
}

// The first game stops its overlay only while it runs.
void StopSecondaryAnimation(std::int32_t flags, Selected selected) {
    const OverlayTarget t = OverlayOf(selected);
    if (t.blend && (Core::CurrentGame() != 0 || OverlaysRunning(*t.object)))
        Animation::StopOverlayLayer(*t.object, *t.blend, static_cast<std::uint32_t>(flags));
}

// The first entry of the animation the current layer plays, from the object's current set list; null
// when the blend state, the layer, the slots or the set is missing.
const Animation::AnimationSetEntry* OverlayEntry(const Selected& selected) {
    const OverlayTarget t = OverlayOf(selected);
    const OverlayLayer* layer = t.blend ? CurrentOverlay(*t.blend) : nullptr;
    const Animation::AnimationSet* set = layer ? Animated::SetAt(*t.object, layer->animationIndex) : nullptr;
    return set && !set->entries.empty() ? &set->entries.front() : nullptr;
}

std::int32_t TestSecondaryAnimationBits(std::int32_t mask, Selected selected) {
    const Animation::AnimationSetEntry* e = OverlayEntry(selected);
    return e ? e->flagByte & mask : 0;
}

std::int32_t GetSecondaryAnimationValue(Selected selected) {
    const Animation::AnimationSetEntry* e = OverlayEntry(selected);
    return e ? e->wordValue : 0;
}

void PlaceOverlay(Blend& blend, float t) {
    if (OverlayLayer* layer = CurrentOverlay(blend); layer && layer->group.states[0])
        Animation::SetGroupTime(layer->group, t);
}

// The time goes to the current layer before the start and to the layer current after it.
void StartSecondaryAnimationAt(std::int32_t animation, std::int32_t frames, Selected selected) {
    const OverlayTarget t = OverlayOf(selected);
    if (!t.blend)
        return;
    const float seconds = static_cast<float>(static_cast<std::uint32_t>(frames) & 0xFFFFu) / 60.0f;
    PlaceOverlay(*t.blend, seconds);
    Animation::StartAnimationOnLayer(*t.object, *t.blend, static_cast<std::uint32_t>(animation) & NotForced,
                                     false);
    PlaceOverlay(*t.blend, seconds);
}

std::int32_t GetSecondaryStatus(Selected selected) {
    const OverlayTarget t = OverlayOf(selected);
    const OverlayLayer* layer = t.blend ? CurrentOverlay(*t.blend) : nullptr;
    return layer && layer->active ? layer->phase : 0;
}

constexpr NativeRow OverlayTable[] = {
    Row<GetSecondaryAnimation, Selection::Reset>(13150),
    Row<StartSecondaryAnimation, Selection::Reset>(13151),
    Row<SelectSecondarySlot, Selection::Reset>(13159),
    Row<IsSecondaryAnimationIdle, Selection::Reset>(13152),
    Row<StopSecondaryAnimation, Selection::Reset>(13154),
    Row<TestSecondaryAnimationBits, Selection::Reset>(13156),
    Row<GetSecondaryAnimationValue, Selection::Reset>(13157),
    Row<StartSecondaryAnimationAt, Selection::Reset>(13160),
    Row<GetSecondaryStatus, Selection::Reset>(13161),
};

} // namespace

NativeRows OverlayRows() {
    return OverlayTable;
}

} // namespace Engine::AI::Natives
