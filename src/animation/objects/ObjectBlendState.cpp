/*
 * Owns the overlay layers that play on top of an object's main animation and works out their
 * weights, phases and bone masks. StartAnimationOnLayer binds an animation to a layer and poses
 * the object at once, after which each object step calls AdvanceFades to set the weights and then
 * either mixes the layers or calls EvaluateOverlayLayers. StopOverlayLayer begins a fade-out or
 * ends the layer immediately, depending on its phase. The first game uses layer 0 and the object's
 * OverlaysActive flag, while the later games track two layers by their own active bytes and
 * currentLayer. That flag has to agree with the layers, because the object step looks at overlays
 * only while it is set.
 */
#include "animation/objects/ObjectBlendState.h"

#include "animation/VectorGrowth.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/Pose.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "animation/tracks/TrackTime.h"
#include "core/AppState.h"
#include "world/objects/GameObject.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
using Blend = struct ObjectBlendState;

// Owns every record made by ObjectBlendState; objects hold raw pointers into it, so erasing an
// entry ends the record's life.
std::vector<std::unique_ptr<Blend>>& BlendStates() {
    static std::vector<std::unique_ptr<Blend>> states;
    return states;
}

float BlendSeconds(std::uint8_t code) {
    return static_cast<float>((code & 0x3F) + 1) / 60.0f;
}

bool LaterGame() {
    return Core::CurrentGame() != 0;
}

// Whether AdvanceFades and the evaluation look at layer i: the first game has one layer; the others look
// at active layers, and only at the current one while exclusive is set.
bool Considered(const Blend& blend, std::size_t i) {
    // The first game's layer counts even when inactive, which lets EvaluateOverlayLayers clear the
    // object's flag for it.
    if (!LaterGame())
        return i == 0;
    if (!blend.layers[i].active)
        return false;
    return !blend.exclusive || blend.currentLayer == i;
}

// The combined mask must be cut before the layer's own mask is emptied, since the layer's bits say
// what to remove.
void SwitchOff(Blend& blend, OverlayLayer& layer) {
    blend.combinedMask[0] &= ~layer.boneMask[0];
    blend.combinedMask[1] &= ~layer.boneMask[1];
    layer.active = 0;
    layer.boneMask = {};
}

bool AnyActive(const Blend& blend) {
    return blend.layers[0].active || blend.layers[1].active;
}

void ClearOverlaysFlag(GameObject& object) {
    object.animation.playback.layerFlags &= static_cast<std::uint8_t>(~LayerFlags::OverlaysActive);
}

} // namespace

struct ObjectBlendState* ObjectBlendState(GameObject* object, bool create) {
    if (!object)
        return nullptr;
    if (object->animation.blendState || !create)
        return object->animation.blendState;
    auto blend = std::make_unique<Blend>();
    std::vector<std::unique_ptr<Blend>>& states = BlendStates();
    // The registry grows before the track states are created, so a failure to grow leaves no
    // states behind.
    ReserveOneMore(states);
    // Only state 0 is made here; StartAnimationOnLayer adds states 1 to 7 when the object uses
    // layered tracks.
    for (OverlayLayer& layer : blend->layers)
        layer.group.states[0] = CreateTrackState();
    Blend* raw = blend.get();
    states.push_back(std::move(blend));
    object->animation.blendState = raw;
    return raw;
}

void DestroyObjectBlendState(struct ObjectBlendState*& blend) {
    Blend* doomed = blend;
    // The caller's pointer is usually the object's own field, so it is nulled before the teardown
    // starts.
    blend = nullptr;
    if (!doomed)
        return;
    // Passing false keeps the channel sets, which the layers took from animation set entries.
    for (OverlayLayer& layer : doomed->layers)
        ReleaseLayerTrackStates(layer.group.states, false);
    std::vector<std::unique_ptr<Blend>>& states = BlendStates();
    const auto it = std::find_if(states.begin(), states.end(), [doomed](const std::unique_ptr<Blend>& owned) {
        return owned.get() == doomed;
    });
    if (it != states.end())
        states.erase(it);
}

void DestroyObjectBlendState(GameObject* object) {
    if (object)
        DestroyObjectBlendState(object->animation.blendState);
}

// Compares addresses without following the pointer.
bool IsRegisteredBlendState(const struct ObjectBlendState* blend) {
    const std::vector<std::unique_ptr<Blend>>& states = BlendStates();
    return std::any_of(states.begin(), states.end(),
                       [blend](const std::unique_ptr<Blend>& owned) { return owned.get() == blend; });
}

std::int32_t CurrentOverlayAnimation(const GameObject& object) {
    const Blend* blend = object.animation.blendState;
    if (!blend)
        return -1;
    // Later games report the current layer's index whether or not that layer is active; the first
    // game reports one only while overlays are active.
    if (LaterGame())
        return blend->currentLayer < 2 ? blend->layers[blend->currentLayer].animationIndex : -1;
    if (!(object.animation.playback.layerFlags & LayerFlags::OverlaysActive))
        return -1;
    return blend->layers[0].animationIndex;
}

void StartAnimationOnLayer(GameObject& object, struct ObjectBlendState& blend, std::uint32_t index,
                           bool force) {
    const std::size_t which = LaterGame() ? blend.currentLayer : 0;
    if (which >= blend.layers.size())
        return;
    OverlayLayer& layer = blend.layers[which];
    ObjectAnimationState& play = object.animation.playback;
    const bool overlaysActive = (play.layerFlags & LayerFlags::OverlaysActive) != 0;
    // Bit 31 of the index is a second way to force a restart, so 0x80000005 restarts animation 5.
    // It has to be stripped before the range check.
    force = force || (index & 0x80000000u);
    index &= 0x7FFFFFFFu;
    // Asking again for the animation that is already playing changes nothing, so repeated requests
    // do not restart its fade.
    if (!force && layer.active && overlaysActive && layer.animationIndex == index)
        return;
    if (!play.slots || index >= play.slots->sets.size())
        return;
    layer.animationIndex = static_cast<std::uint16_t>(index);
    AnimationSet* set = play.slots->sets[index];
    if (set && !set->entries.empty() && layer.group.states[0]) {
        const AnimationSetEntry& entry = set->entries.front();
        // This must read the old active state, before the layer is marked active below. Restarted
        // makes AdvanceFades use its other fade-in formula and FullBoneMask count the layer's
        // bones from the start.
        layer.flags = (LaterGame() ? layer.active != 0 : overlaysActive) ? OverlayFlags::Restarted : 0;
        TrackState*& first = layer.group.states[0];
        if (object.flagWord & vur::ziz::ObjectFlags::LayeredTracks) {
            for (std::size_t i = 1; i < 8; ++i)
                if (!layer.group.states[i])
                    layer.group.states[i] = CreateTrackState();
            // The group bit must match the states present: it goes on once all eight exist and
            // comes off when states 1 to 7 are destroyed.
            first->flags |= TrackFlags::GroupOfEight;
        } else {
            for (std::size_t i = 1; i < 8; ++i)
                DestroyTrackState(layer.group.states[i]);
            first->flags &= static_cast<std::uint16_t>(~TrackFlags::GroupOfEight);
        }
        TrackGroup::BindEntry(layer.group, layer.group.rate, entry, true, false);
        // The mask is rebuilt from state 0's channels. Bone 37 sets bit 5 of the second word;
        // bones from 64 on have no bit.
        layer.boneMask = {};
        if (const ChannelSet* channels = layer.group.states[0]->set) {
            for (const Channel& channel : channels->channels) {
                const std::uint16_t bone = channel.boneIndex;
                if (bone < 32)
                    layer.boneMask[0] |= 1u << bone;
                else if (bone < 64)
                    layer.boneMask[1] |= 1u << (bone - 32);
            }
        }
        // A missing transition gives code 0, which is still a fade of one frame.
        const auto code = [&](std::uint32_t id) {
            const IdTableItem* item = AnimationSlots::FindTransition(
                *play.slots, static_cast<std::uint16_t>(index), 0, static_cast<std::uint16_t>(id));
            return item ? item->code : std::uint8_t{0};
        };
        layer.blendIn = code(BlendInId);
        layer.blendOut = code(BlendOutId);
        play.layerFlags |= LayerFlags::OverlaysActive;
        layer.phase = OverlayPhase::Off;
        layer.active = 1;
        if (entry.rate != layer.group.rate) {
            layer.group.rate = entry.rate;
            DistributeLayerRate(layer.group.states, entry.rate);
        }
        const TrackGroup* crossFade = play.crossFadeLayer;
        const bool crossFading = (play.layerFlags & LayerFlags::CrossFadeActive) && crossFade &&
                                 !(crossFade->flags & GroupFlags::Frozen);
        // A step of zero seconds poses the object with the new animation right away. In the later
        // games exclusive limits it to this layer, so the other one is not evaluated an extra
        // time. During a live cross-fade overlays are not evaluated, so the step is left out.
        if (!crossFading) {
            blend.exclusive = LaterGame() ? 1 : 0;
            StepObjectWithTime(&object, 0.0f);
            blend.exclusive = 0;
        }
    } else if (!LaterGame() || !AnyActive(blend)) {
        // The animation has nothing to play, so the flag is dropped unless a later game still has
        // an active layer.
        ClearOverlaysFlag(object);
    }
    NotifyRewindTrack(object);
}

void StopOverlayLayer(GameObject& object, struct ObjectBlendState& blend, std::uint32_t v) {
    if (LaterGame() && blend.currentLayer < blend.layers.size()) {
        OverlayLayer& layer = blend.layers[blend.currentLayer];
        switch (layer.phase) {
        // A layer already on its way out is ended at once, so a second stop cuts a running
        // fade-out short.
        case OverlayPhase::Off:
        case OverlayPhase::FadingOut:
        case OverlayPhase::Stopping:
            SwitchOff(blend, layer);
            if (!AnyActive(blend))
                ClearOverlaysFlag(object);
            break;
        case OverlayPhase::FadingIn:
        case OverlayPhase::Full: {
            const TrackState* first = layer.group.states[0];
            const float rate = first ? first->rate : 0.0f;
            const std::uint8_t frames = static_cast<std::uint8_t>(v & 0xFF);
            layer.blendOut = frames;
            layer.phase = OverlayPhase::Stopping;
            // The fade-out runs in the layer's own time; a layer that does not advance has no fade.
            if (rate != 0.0f && std::isfinite(rate)) {
                const float k = 60.0f / rate;
                // The offset moves the layer's clock so that frames / k remain: adding k * elapsed
                // gives k * length - frames / k. AdvanceFades adds it for as long as the layer is
                // stopping.
                layer.stopOffset = k * TrackState::FirstChannelLength(first) -
                                   static_cast<float>(frames) / k - k * TrackState::Elapsed(first);
            }
            break;
        }
        default:
            break;
        }
    } else if (!LaterGame()) {
        ClearOverlaysFlag(object);
    }
    NotifyRewindTrack(object);
}

// Takes each weight from the layer's position. At rate 60 (k = 1), with a fade-in of 0.2 s, an
// elapsed time of 0.1 and a step of 0.02, c is 0.12 and the weight is 0.6 before easing. The
// fade-in is tested first, so in a short animation it wins over an overlapping fade-out.
void ObjectBlendState::AdvanceFades(ObjectBlendState& blend, float x) {
    for (std::size_t i = 0; i < blend.layers.size(); ++i) {
        if (!Considered(blend, i))
            continue;
        OverlayLayer& layer = blend.layers[i];
        const TrackState* first = layer.group.states[0];
        if (!TrackState::IsLive(first))
            continue;
        // The fade runs in the layer's own time; a layer that does not advance keeps its weight and phase.
        if (first->rate == 0.0f || !std::isfinite(first->rate))
            continue;
        const float k = 60.0f / first->rate;
        float c = k * TrackState::Elapsed(first);
        const float whole = TrackState::FirstChannelLength(first);
        // The phase is read before the branches overwrite it. The first game does not use
        // Stopping, so its layer counts as Off.
        const std::uint8_t p = LaterGame() ? layer.phase : OverlayPhase::Off;
        if (p == OverlayPhase::Stopping)
            c += layer.stopOffset;
        // The step is added here because the layer's own elapsed time has not moved yet when the
        // object step calls this.
        c += x;
        if (c <= 0.0f) {
            layer.weight = 0.0f;
            layer.phase = OverlayPhase::Off;
        } else {
            const float fadeIn = BlendSeconds(layer.blendIn);
            if (c >= fadeIn) {
                // g is the time left. Once it is used up, a stopping layer is switched off and
                // skips the phase restore at the end of the loop.
                const float g = k * whole - c;
                if (g <= 0.0f) {
                    layer.weight = 0.0f;
                    layer.phase = OverlayPhase::Off;
                    if (p == OverlayPhase::Stopping)
                        SwitchOff(blend, layer);
                    continue;
                }
                float fadeOut = BlendSeconds(layer.blendOut);
                if (p == OverlayPhase::Stopping && blend.currentLayer < blend.layers.size())
                    fadeOut = static_cast<float>(blend.layers[blend.currentLayer].blendOut) / k;
                if (g >= fadeOut) {
                    layer.flags &= static_cast<std::uint8_t>(~OverlayFlags::Restarted);
                    layer.weight = 1.0f;
                    layer.phase = OverlayPhase::Full;
                } else {
                    // g / fadeOut falls from 1 to 0, and the two easing bits are passed in the
                    // opposite order to the fade-in.
                    layer.weight = ApplyEasing(g / fadeOut, layer.blendOut & 0x80, layer.blendOut & 0x40);
                    layer.phase = OverlayPhase::FadingOut;
                }
            } else {
                // A restarted layer gets the step's share of the time that was left before it.
                // With a fade of 0.2 s and steps of 0.05 s this gives 1/4, 1/3 and 1/2, then full
                // weight.
                layer.weight = (layer.flags & OverlayFlags::Restarted)
                                   ? x / (fadeIn - c + x)
                                   : ApplyEasing(c / fadeIn, layer.blendIn & 0x40, layer.blendIn & 0x80);
                layer.phase = OverlayPhase::FadingIn;
            }
        }
        // Stopping outlasts whatever phase the weight suggested, so the offset is applied again on
        // the next step.
        if (p == OverlayPhase::Stopping)
            layer.phase = OverlayPhase::Stopping;
    }
}

bool ObjectBlendState::IsFading(const ObjectBlendState& blend) {
    for (std::size_t i = 0; i < blend.layers.size(); ++i) {
        if (!Considered(blend, i))
            continue;
        const float w = blend.layers[i].weight;
        // Weights of exactly 0 or 1 do not count, as they need no mixing.
        if (w > 0.0f && w < 1.0f)
            return true;
    }
    return false;
}

// Rebuilds the mask from nothing on each call. The result points into the blend state, so it
// changes with the next rebuild and must not outlive the record; null means that no bone is fully
// covered.
const std::uint32_t* ObjectBlendState::FullBoneMask(ObjectBlendState& blend) {
    blend.combinedMask = {};
    if (blend.exclusive && blend.currentLayer > 1)
        return nullptr;
    for (std::size_t i = 0; i < blend.layers.size(); ++i) {
        if (blend.exclusive && blend.currentLayer != i)
            continue;
        const OverlayLayer& layer = blend.layers[i];
        if ((layer.flags & OverlayFlags::Restarted) || layer.weight >= 1.0f) {
            blend.combinedMask[0] |= layer.boneMask[0];
            blend.combinedMask[1] |= layer.boneMask[1];
        }
    }
    return blend.combinedMask[0] || blend.combinedMask[1] ? blend.combinedMask.data() : nullptr;
}

void EvaluateOverlayLayers(GameObject& object, struct ObjectBlendState& blend) {
    SteppingContext& context = Context();
    float& stepTime = StepTime();
    const float saved = stepTime;
    const bool capture = context.captureEnabled;
    // Capturing is off while the layers are sampled, and the earlier setting returns at the end.
    context.captureEnabled = false;
    for (std::size_t i = 0; i < blend.layers.size(); ++i) {
        if (!Considered(blend, i))
            continue;
        OverlayLayer& layer = blend.layers[i];
        // The context points into the layer itself, so the pointer is cleared before the loop
        // moves on.
        context.boneMask = layer.weight <= 0.0f ? layer.boneMask.data() : nullptr;
        if (layer.active) {
            ScratchPose pose;
            // The pose is captured anew for each layer, after the previous one has been sampled.
            CapturePose(*pose, &object);
            TrackSource source;
            source.layer = &layer.group;
            bool ended = false;
            // Each layer gets the full step, whatever earlier sampling left in the step time.
            stepTime = saved;
            SampleTrackSource(&object, source, *pose, *pose, &ended, nullptr, nullptr, false, false);
            if (ended)
                layer.active = 0;
        }
        // In the later games this is reached just when a layer has ended in this pass, since
        // inactive ones are skipped above. The first game also gets here with a layer that was
        // already inactive, and it keeps the bone mask.
        if (!layer.active) {
            if (LaterGame()) {
                blend.combinedMask[0] &= ~layer.boneMask[0];
                blend.combinedMask[1] &= ~layer.boneMask[1];
                layer.boneMask = {};
            }
            if (!LaterGame() || !AnyActive(blend))
                ClearOverlaysFlag(object);
            NotifyRewindTrack(object);
        }
        context.boneMask = nullptr;
        stepTime = saved;
    }
    context.captureEnabled = capture;
    stepTime = saved;
}

// Captures a frame after an overlay change, but only for an object with its time scale on, a clock
// in state 1 and an existing entry; otherwise it does nothing.
void NotifyRewindTrack(GameObject& object) {
    if (!object.timeScaleOn)
        return;
    const World::Rewind::Clock* clock = World::Rewind::Current();
    if (!clock || clock->state != 1)
        return;
    if (World::Rewind::Entry* entry = World::Rewind::FindEntry(&object))
        World::Rewind::Track::CaptureFrame(*entry, 0.0f);
}

} // namespace Engine::Animation
