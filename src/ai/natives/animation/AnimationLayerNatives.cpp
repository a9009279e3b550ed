// The main playback's layers (weights and flag bytes) and every playback's flag word, mode, time, frame
// count and length. Playback 0 is the main one (the single state of an object without slots), 1 to 3 the
// further ones; an index outside them, a missing playback or layer changes nothing and reads 0.
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/animation/AnimationTarget.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/tracks/TrackTime.h"
#include "world/hierarchy/PartObjects.h"

#include <algorithm>
#include <cmath>

namespace Engine::AI::Natives {
namespace {

using Animation::TrackGroup;
using Animation::TrackState;
using Objects::Live;
using vur::ziz::GameObject;

TrackState* LayerOf(const Selected& selected, std::int32_t layer) {
    GameObject* o = Live(selected);
    return o ? Animated::ExistingLayer(*o, layer) : nullptr;
}

std::int32_t HasLayeredMainAnimation(Selected selected) {
    GameObject* o = Live(selected);
    return o && Animated::LayerCount(*o) == 8 && Animated::ExistingLayer(*o, 0) ? 1 : 0;
}

std::int32_t HasLayerAnimation(std::int32_t layer, Selected selected) {
    return LayerOf(selected, layer) ? 1 : 0;
}

// The main playback starts again from where its first state stands; the others follow it.
void RestartMainAnimation(Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return;
    TrackGroup single;
    TrackGroup* main = Animated::Playback(*o, 0, single);
    if (main && main->states[0])
        TrackGroup::SetStartTime(*main, TrackState::Elapsed(main->states[0]));
}

void SetLayerWeight(std::int32_t layer, float weight, Selected selected) {
    GameObject* o = Live(selected);
    if (!o || !Animated::ExistingLayer(*o, layer) || std::isnan(weight))
        return;
    Animation::SetStateWeight(*o, layer, std::clamp(weight, 0.0f, 1.0f));
}

float GetLayerWeight(std::int32_t layer, Selected selected) {
    const TrackState* state = LayerOf(selected, layer);
    return state ? state->weight : 0.0f;
}

// A layer's three flag bytes: the first flag (synchronisedWeighting), the enable byte (keepWeight) and
// the second flag (keepKeep), which scripts give inverted.
void SetLayerFlags(std::int32_t layer, std::int32_t enable, std::int32_t second, Selected selected) {
    if (TrackState* state = LayerOf(selected, layer)) {
        state->keepWeight = enable != 0 ? 1 : 0;
        state->keepKeep = second == 0 ? 1 : 0;
    }
}

std::int32_t IsLayerEnabled(std::int32_t layer, Selected selected) {
    const TrackState* state = LayerOf(selected, layer);
    return state && state->keepWeight ? 4 : 0;
}

void SetFirstLayerFlag(std::int32_t on, Selected selected) {
    if (TrackState* state = LayerOf(selected, 0))
        state->synchronisedWeighting = on != 0 ? 1 : 0;
}

// The playback whose fields the flag word packs: the main layer itself for playback 0.
TrackGroup* FlagGroup(const Selected& selected, std::int32_t playback) {
    GameObject* o = Live(selected);
    if (!o)
        return nullptr;
    if (playback == 0)
        return &o->animation.playback.mainLayer;
    TrackGroup single;
    return Animated::Playback(*o, playback, single);
}

// The flag word: bits 0-3 the mode byte, bit 4 the root-motion byte, bit 7 the stopped byte, bits 5, 6
// and 8-15 the layer word.
std::uint32_t PackFlags(const TrackGroup& g) {
    return (g.mode & 0xFu) | (g.rootMotionFlags ? 0x10u : 0u) | (g.stopped ? 0x80u : 0u) |
           (static_cast<std::uint16_t>(g.layerShort) & 0xFF60u);
}
// A byte that already holds a set value keeps it when its bit stays set.
void UnpackFlags(TrackGroup& g, std::uint32_t word) {
    g.mode = static_cast<std::uint8_t>((g.mode & 0xF0u) | (word & 0xFu));
    if (!(word & 0x10u))
        g.rootMotionFlags = 0;
    else if (!g.rootMotionFlags)
        g.rootMotionFlags = 1;
    if (!(word & 0x80u))
        g.stopped = 0;
    else if (!g.stopped)
        g.stopped = 1;
    g.layerShort =
        static_cast<std::int16_t>((static_cast<std::uint16_t>(g.layerShort) & 0x009Fu) | (word & 0xFF60u));
}

void SetPlaybackFlags(std::int32_t playback, std::int32_t set, std::int32_t clear, Selected selected) {
    if (TrackGroup* g = FlagGroup(selected, playback))
        UnpackFlags(*g,
                    (PackFlags(*g) | static_cast<std::uint32_t>(set)) & ~static_cast<std::uint32_t>(clear));
}

std::int32_t GetPlaybackMode(std::int32_t playback, Selected selected) {
    const TrackGroup* g = FlagGroup(selected, playback);
    return g ? (g->mode >> 1) & 7 : 0;
}

void SetPlaybackMode(std::int32_t playback, std::int32_t mode, Selected selected) {
    TrackGroup* g = FlagGroup(selected, playback);
    if (!g)
        return;
    const auto doubled = static_cast<std::uint32_t>(mode) * 2u;
    UnpackFlags(*g, ((doubled | PackFlags(*g)) & 0xFFF0u) | (doubled & 0xEu));
}

// The first state of a playback, null without one.
TrackState* FirstState(const Selected& selected, std::int32_t playback) {
    GameObject* o = Live(selected);
    if (!o)
        return nullptr;
    TrackGroup single;
    const TrackGroup* g = Animated::Playback(*o, playback, single);
    return g ? g->states[0] : nullptr;
}

std::int32_t GetPlaybackFrameCount(std::int32_t playback, Selected selected) {
    const TrackState* first = FirstState(selected, playback);
    return first ? World::SumAnimationFrameCounts(first->set) : 0;
}

float GetPlaybackTime(std::int32_t playback, Selected selected) {
    const TrackState* first = FirstState(selected, playback);
    return first ? TrackState::Elapsed(first) : 0.0f;
}

void SetPlaybackTime(std::int32_t playback, float time, Selected selected) {
    GameObject* o = Live(selected);
    if (o && FirstState(selected, playback) && std::isfinite(time))
        Animation::SetLayerTime(*o, playback, time);
}

// In frames: the playback's first state's keys.
float GetPlaybackLength(std::int32_t playback, Selected selected) {
    const TrackState* first = FirstState(selected, playback);
    return first ? 60.0f * TrackState::FirstChannelLength(first) : 0.0f;
}

void SetPlaybackFrame(std::int32_t playback, float frame, std::int32_t flags, Selected selected) {
    GameObject* o = Live(selected);
    if (!o || !std::isfinite(frame))
        return;
    TrackGroup single;
    TrackGroup* g = Animated::Playback(*o, playback, single);
    if (!g || !g->states[0])
        return;
    Animation::SetGroupTime(*g, frame / 60.0f);
    if (flags & 3)
        Animation::EvaluateObjectPose(o, 3);
}

constexpr NativeRow LayerTable[] = {
    Row<HasLayeredMainAnimation, Selection::Reset>(13100),
    Row<HasLayerAnimation, Selection::Reset>(13101),
    Row<RestartMainAnimation, Selection::Reset>(13102),
    Row<SetLayerWeight, Selection::Reset>(13103),
    Row<GetLayerWeight, Selection::Reset>(13104),
    Row<SetLayerFlags, Selection::Reset>(13105),
    Row<IsLayerEnabled, Selection::Reset>(13106),
    Row<SetFirstLayerFlag, Selection::Reset>(13109),
    Row<SetPlaybackFlags, Selection::Reset>(13008, Game2),
    Row<GetPlaybackMode, Selection::Reset>(13010),
    Row<SetPlaybackMode, Selection::Reset>(13011),
    Row<GetPlaybackFrameCount, Selection::Reset>(13004),
    Row<GetPlaybackTime, Selection::Reset>(13000),
    Row<SetPlaybackTime, Selection::Reset>(13001),
    Row<GetPlaybackLength, Selection::Reset>(13002),
    Row<SetPlaybackFrame, Selection::Reset>(13003),
};

} // namespace

NativeRows AnimationLayerRows() {
    return LayerTable;
}

} // namespace Engine::AI::Natives
