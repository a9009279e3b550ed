/*
 * Blends an object's active layers into one pose, writes it back to the object and then mixes in
 * the overlay layers. MixObjectLayers keeps a running result: the first layer is copied, later
 * ones pull the result toward themselves by their weight. The object is rewritten after each mixed
 * layer, so the next capture starts from the mix. The bone mask in the stepping context is shared
 * state, set for the layer pass and cleared before the overlays are evaluated.
 */
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/objects/Pose.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <bit>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;

// A null mask admits any bone. Otherwise two 32-bit words cover 64 bones: bone 40 is bit 8 of word
// 1, and bones from 64 on are outside.
bool InMask(const std::uint32_t* mask, std::size_t bone) {
    return !mask || (bone < 64 && ((mask[bone / 32] >> (bone % 32)) & 1u));
}

// Moves the result's bones (in the mask) toward the layer's by w, or takes the layer's when there is no
// result yet; true when any bone was taken.
bool MixBones(Pose& result, const Pose& layer, float w, const std::uint32_t* mask, bool haveResult) {
    bool any = false;
    // Bones beyond the shorter of the two poses keep the result's value.
    const std::size_t n = std::min(result.bones.size(), layer.bones.size());
    for (std::size_t j = 0; j < n; ++j) {
        if (!InMask(mask, j))
            continue;
        if (haveResult)
            BlendTransform(result.bones[j], layer.bones[j], w);
        else
            result.bones[j] = layer.bones[j];
        any = true;
    }
    return any;
}

} // namespace

void MixObjectLayers(GameObject* object) {
    if (!object || !object->animation.playback.skeletonOwner)
        return;
    ObjectAnimationState& play = object->animation.playback;
    SteppingContext& context = Context();
    struct ObjectBlendState* blend = object->animation.blendState;
    const bool overlays = (play.layerFlags & LayerFlags::OverlaysActive) && blend;
    ScratchPose result;
    CapturePose(*result, object);
    bool haveResult = false;
    context.boneMask = overlays ? ObjectBlendState::FullBoneMask(*blend) : nullptr;

    const std::uint32_t* restriction = nullptr;
    const TrackGroup* crossFade = play.crossFadeLayer;
    const bool liveCrossFade = (play.layerFlags & LayerFlags::CrossFadeActive) && crossFade &&
                               !(crossFade->flags & GroupFlags::Frozen);
    // While an overlay fades and no live cross-fade runs, layers are mixed just on the bones of
    // active overlays weighted strictly between 0 and 1. With exclusive set, overlays other than
    // the current one are left out.
    if (overlays && !liveCrossFade && ObjectBlendState::IsFading(*blend)) {
        blend->combinedMask = {};
        for (std::size_t n = 0; n < 2; ++n) {
            const OverlayLayer& layer = blend->layers[n];
            if (!layer.active || (blend->exclusive && blend->currentLayer != n))
                continue;
            if (layer.weight > 0.0f && layer.weight < 1.0f) {
                blend->combinedMask[0] |= layer.boneMask[0];
                blend->combinedMask[1] |= layer.boneMask[1];
            }
        }
        restriction = blend->combinedMask.data();
    }

    // Bit i of layerFlags switches layer i: 0 is the object's main playback, 1 the cross-fade
    // layer, 2 and 3 are layerSlots 0 and 1.
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(play.layerFlags & (1u << i)))
            continue;
        TrackSource source;
        TrackGroup* layer = nullptr;
        if (i == 0) {
            source.object = object;
        } else if (i == 1) {
            layer = play.crossFadeLayer;
            source.secondLayer = layer;
        } else {
            layer = play.layerSlots[i - 2];
            source.layer = layer;
        }
        if (i > 0 && (!layer || (layer->flags & GroupFlags::Frozen)))
            continue;
        TrackState* first = source.First();
        if (!first)
            continue;
        ScratchPose taken;
        CapturePose(*taken, object);
        // Layer 0 is the pose the object already has. The others are sampled, and if sampling
        // fails the captured pose stands in for the layer.
        if (i > 0) {
            ScratchPose sampled;
            if (SampleTrackSource(object, source, *taken, *sampled, nullptr, nullptr,
                                  i == 1 ? &play.crossFadePose : nullptr, true, false))
                std::swap(*taken, *sampled);
        }
        // The first channel's selector holds the bits of a float: t = 0.25 moves the result 0.75
        // of the way to this layer, and a state without channels gives weight 0. When there is no
        // result yet, the layer is copied whatever t is.
        const float t =
            first->channelStates.empty() ? 1.0f : std::bit_cast<float>(first->channelStates[0].selector);
        if (MixBones(*result, *taken, 1.0f - t, restriction, haveResult))
            haveResult = true;
        WritePose(object, *result);
    }
    context.boneMask = nullptr;

    if (overlays && !RewindPlayback()) {
        const std::size_t layers = Core::CurrentGame() != 0 ? 2 : 1;
        // The layer scripts address stays what it was once both are mixed.
        const std::uint8_t addressed = blend->currentLayer;
        for (std::size_t n = 0; n < layers; ++n) {
            // Addresses one overlay and marks it exclusive, the pair of fields the mask loop above
            // reads as this layer alone.
            blend->currentLayer = static_cast<std::uint8_t>(n);
            blend->exclusive = 1;
            EvaluateOverlayLayers(*object, *blend);
            blend->exclusive = 0;
            const OverlayLayer& layer = blend->layers[n];
            // At weight 0 or 1 nothing is mixed and the result stays as it was; at 0.3 the
            // overlay's masked bones move the result 0.3 of the way.
            if (layer.weight > 0.0f && layer.weight < 1.0f) {
                ScratchPose overlay;
                CapturePose(*overlay, object);
                if (MixBones(*result, *overlay, layer.weight, layer.boneMask.data(), haveResult))
                    haveResult = true;
                WritePose(object, *result);
            }
        }
        blend->exclusive = 0;
        blend->currentLayer = addressed;
    }
    context.boneMask = nullptr;
}

} // namespace Engine::Animation
