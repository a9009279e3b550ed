/*
 * Finds where a given time falls in an animation set and puts an object's main layer there.
 * WalkAnimationSet does the arithmetic on the set alone, and SeekAnimationSet applies its answer
 * by binding the entry and stepping the object to the time within it. BindMainLayerToEntry is also
 * what AdvanceSequence uses to change entries during normal play.
 */
#include "animation/sets/SetPlayback.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "animation/tracks/TrackTime.h"
#include "core/AppState.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

#include <cmath>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Bits 4 to 6 of an entry's flag byte become bits 18 to 20 of the dynamics record's flag word.
void CopyEntryDynamicsBits(GameObject& object, const AnimationSetEntry& entry) {
    if (!(object.flagWord & Flags::Dynamics) || !object.dynamics)
        return;
    std::uint32_t& flags = object.dynamics->recordFlags;
    flags = (flags & ~(7u << 18)) | (static_cast<std::uint32_t>((entry.flagByte >> 4) & 7) << 18);
}

// Each entry counts once per repeat: 2 seconds played three times and 1 second played once give 7.
float SequenceLoopLength(const AnimationSet& set, std::size_t from) {
    float length = 0.0f;
    for (std::size_t i = from; i < set.entries.size(); ++i)
        length += EntryLength(set.entries[i]) * static_cast<float>(set.entries[i].repeatCount);
    return length;
}

// Needs a set with at least one entry, since the subtraction would wrap on an empty one.
// NoLoopTarget is not treated specially, so callers test for it themselves.
std::size_t LoopEntry(const AnimationSet& set) {
    return set.loopTarget < set.entries.size() ? set.loopTarget : set.entries.size() - 1;
}

} // namespace

// The set must have an entry. Take entry 0 of 1 second played twice, entry 1 of 2 seconds played
// once, loop target 1 and t = 9. The first pass leaves 5, the loop of 2 fits twice more, and the
// result is entry 1 at time 1 with 3 wraps.
SequencePosition WalkAnimationSet(const AnimationSet& set, float t) {
    SequencePosition at;
    const std::size_t count = set.entries.size();
    std::size_t i = 0;
    for (;;) {
        const AnimationSetEntry& entry = set.entries[i];
        const float length = EntryLength(entry);
        for (std::uint32_t r = 0; r < entry.repeatCount; ++r) {
            // The comparison is strict, so a time equal to the length belongs to the start of the
            // next repeat or entry.
            if (length > t) {
                at.entry = static_cast<std::uint8_t>(i);
                at.repeat = r;
                at.time = t;
                return at;
            }
            t -= length;
        }
        if (i + 1 < count) {
            ++i;
            continue;
        }
        const std::size_t target = LoopEntry(set);
        const float loop = set.loopTarget == NoLoopTarget ? 0.0f : SequenceLoopLength(set, target);
        // Without a loop target, or with a loop in which no time passes, the sequence ends here.
        if (set.loopTarget == NoLoopTarget || !(loop > 0.0f) || !std::isfinite(loop)) {
            at.entry = static_cast<std::uint8_t>(count - 1);
            at.repeat = entry.repeatCount - 1u;
            at.time = length;
            return at;
        }
        ++at.wraps;
        // Whole loops at once, so that a long time takes no longer to walk than a short one.
        if (t >= loop) {
            const float whole = std::floor(t / loop);
            // The cap keeps the value within 32 bits; converting a larger float would be
            // undefined.
            at.wraps += static_cast<std::uint32_t>(std::min(whole, 4.0e9f));
            t = std::max(0.0f, t - whole * loop);
        }
        i = target;
    }
}

bool BindMainLayerToEntry(GameObject& object, const AnimationSetEntry& entry, bool reset, bool keep,
                          bool skipIfSame) {
    for (ChannelSet* set : entry.channelSets)
        ResolveLinkedKeys(set);
    TrackGroup& layer = object.animation.playback.mainLayer;
    const bool group = (object.flagWord & Flags::LayeredTracks) != 0;
    // Layered objects use eight track states, others just the first. The states are created or
    // destroyed here to match, so the comparison below can read each one it visits.
    const std::size_t size = group ? 8 : 1;
    if (!layer.states[0])
        layer.states[0] = CreateTrackState();
    if (group) {
        for (std::size_t i = 1; i < 8; ++i)
            if (!layer.states[i])
                layer.states[i] = CreateTrackState();
        layer.states[0]->flags |= TrackFlags::GroupOfEight;
    } else {
        for (std::size_t i = 1; i < 8; ++i)
            DestroyTrackState(layer.states[i]);
        layer.states[0]->flags &= static_cast<std::uint16_t>(~TrackFlags::GroupOfEight);
    }
    // Starting from skipIfSame means the sets are compared only when the caller allows the
    // shortcut; otherwise the entry is always bound.
    bool same = skipIfSame;
    for (std::size_t i = 0; same && i < size; ++i)
        same = layer.states[i]->set == entry.channelSets[i];
    if (same) {
        if (!keep)
            TrackGroup::SettleBoundWeights(layer, reset);
        DistributeLayerRate(layer.states, layer.rate);
        return true;
    }
    return TrackGroup::BindEntry(layer, layer.rate, entry, reset, keep);
}

void SeekAnimationSet(GameObject& object, float t) {
    ObjectAnimationState& play = object.animation.playback;
    const AnimationSet* set = play.currentSet;
    if (!set || set->entries.empty())
        return;
    const bool scaled = Core::CurrentGame() != 0 && object.timeScaleOn;
    if (scaled)
        t *= object.scaleFactor;
    const SequencePosition at = WalkAnimationSet(*set, t);
    const AnimationSetEntry& entry = set->entries[at.entry];
    // The comparison must see the old currentEntry, which is replaced further down.
    BindMainLayerToEntry(object, entry, false, at.entry == play.currentEntry, false);
    if (Context().weightKey)
        ApplyWeightKeys(object);
    play.currentEntry = at.entry;
    if ((Core::CurrentGame() == 0 || entry.partBinding) && (object.flagWord & Flags::ChildObjects)) {
        ChannelByteMap* binding = entry.partBinding ? entry.partBinding : play.defaultPartBinding;
        if (binding != play.currentPartBinding) {
            play.currentPartBinding = binding;
            RebindObjectParts(&object);
        }
    }
    // If the step below reaches AdvanceSequence, lowering zero wraps to 255, so the entry counts
    // as repeating and the sequence does not move on.
    play.repeatsLeft = 0;
    float rest = at.time;
    // The walk used scaled time, so the rest is converted back for the step. With a factor of 2, t
    // = 3 is looked up as 6, and a position 1 second into the entry is stepped as 0.5.
    if (scaled && object.scaleFactor != 0.0f)
        rest /= object.scaleFactor;
    StepObjectAnimation(&object, rest, nullptr);
    // Set after the step, which may have changed the counter. Without wraps, the second of three
    // repeats (repeat 1) leaves 2, the running one included.
    play.repeatsLeft = static_cast<std::uint8_t>(entry.repeatCount + at.wraps - at.repeat);
    CopyEntryDynamicsBits(object, entry);
    play.mainLayer.mode = entry.flagByte & 0x0F;
    play.mainLayer.stopped = 0;
}

} // namespace Engine::Animation
