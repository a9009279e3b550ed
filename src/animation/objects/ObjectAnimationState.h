// The playback fields of an animated object: its slots and current animation set, the main layer of up
// to eight track states embedded in the object, the heap layers of cross-fades, and the bookkeeping of
// sequences, requests and part bindings. Track groups made on the heap are kept in one registry, so that
// teardown frees every layer (main thread only).
#pragma once

#include "world/objects/TransformValue.h"

#include <array>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct AnimationSet;
struct AnimationSetEntry;
struct AnimationSlots;
struct ChannelByteMap;
struct ChannelSet;
struct SkeletonSource;
struct TrackState;

// Layer flag bits of an object.
namespace LayerFlags {
inline constexpr std::uint8_t MainActive = 0x01;
inline constexpr std::uint8_t CrossFadeActive = 0x02;
inline constexpr std::uint8_t Slot2Active = 0x04;
inline constexpr std::uint8_t Slot3Active = 0x08;
inline constexpr std::uint8_t OverlaysActive = 0x10;
} // namespace LayerFlags

// Flag byte bits of a heap layer (the low bits come from the transition that made it).
namespace GroupFlags {
inline constexpr std::uint8_t SourceEnded = 0x04;
inline constexpr std::uint8_t NoRootMotion = 0x08;
inline constexpr std::uint8_t Frozen = 0x80;
} // namespace GroupFlags

// Root-motion flag bits of a heap layer.
namespace RootMotionFlags {
inline constexpr std::uint8_t LeftoverHandedOver = 0x01;
inline constexpr std::uint8_t ComputeVelocity = 0x02;
inline constexpr std::uint8_t VelocityValid = 0x04;
} // namespace RootMotionFlags

// Animation flag bits of an object (AnimationState::animationFlags).
namespace AnimationFlags {
inline constexpr std::uint8_t Settled = 0x01;    // the first-step re-synchronisation is done
inline constexpr std::uint8_t SetUpGuard = 0x04; // EnsureObjectAnimation ran
} // namespace AnimationFlags

// Notification flag bits of an object.
namespace NotificationFlags {
inline constexpr std::uint32_t ThreeLinkUpdated = 0x1;
inline constexpr std::uint32_t SkipThreeLink = 0x2;
} // namespace NotificationFlags

// The elapsed blend time of a layer counts in these units per second.
inline constexpr float BlendTimeUnits = 15360.0f;

// A layer: eight track-state pointers (bit 0 of state 0's flags says whether states 1 to 7 are used)
// and the layer's playback fields. The main layer's mode, stopped and rate are the object's entry mode,
// stopped byte and main rate.
struct TrackGroup {
    std::array<TrackState*, 8> states{};
    std::uint8_t mode = 0;
    std::uint8_t stopped = 0;
    std::int16_t layerShort = 0;
    float rate = 0.0f;
    std::uint16_t sourceAnimation = 0xFFFF;
    std::uint8_t sourceEntry = 0;
    std::uint8_t flags = 0; // GroupFlags; read as a signed byte, its sign bit marks a frozen cross-fade
    std::uint8_t rootMotionFlags = 0;
    std::uint8_t blendCode = 0; // bits 0 to 5: blend length in frames minus 1; bits 6 and 7: easing
    std::uint16_t elapsed = 0;  // blend time in 1/15360 s

    // Whether state 0 carries the group bit.
    bool IsGroup() const;
    // 8 with the group bit, else 1.
    std::size_t Count() const { return IsGroup() ? 8 : 1; }

    // Every state 1 to 7 that plays gets its weight against state 0's (1 minus their sum) and the
    // heaviest state is dominant; a resynchronising state 0 is put back on its own position.
    static void NormalizeWeights(TrackGroup& layer);
    // State 0 plays alone at rate x with weight 1.
    static void ResetToFirstTrack(TrackGroup& layer, float x);
    // Rewinds every state and resets to the first track; the caller's record gets 1 in its third byte.
    static void Restart(TrackGroup& layer, float x, std::uint8_t* record);
    // The first state goes to time t; the group's other states are marked to follow it again.
    static void SetStartTime(TrackGroup& layer, float t);
    // Binds the layer's states to the entry's channel sets, keeping their flags, bytes, rate and weight;
    // false without state 0.
    static bool BindEntry(TrackGroup& layer, float x, const AnimationSetEntry& entry, bool reset, bool keep);
    // After a binding: states 1 to 7 that do not keep their weight lose it (with reset, also those that
    // kept it without keeping that), then the weights are normalised.
    static void SettleBoundWeights(TrackGroup& layer, bool reset);
};

// Sets the states' rates from the layer rate x: a single state takes x; a group's states all finish one
// cycle in the same time, their weighted mean length over x. A rate of 0, or a group whose weighted
// lengths sum to 0, stops every state.
void DistributeLayerRate(std::array<TrackState*, 8>& states, float x);

// A heap layer, registered; DestroyHeapLayer releases its states and frees it.
TrackGroup* CreateHeapLayer();
// Destroys a registered layer (its states' channel sets released when asked); the pointer is nulled in
// every case, also for null, all ones or an unregistered layer, which are otherwise left alone.
void DestroyHeapLayer(TrackGroup*& layer, bool releaseSets);
// Releases up to eight states (one without the group bit): their channel sets when asked, then the states.
void ReleaseLayerTrackStates(std::array<TrackState*, 8>& states, bool releaseSets);
bool IsRegisteredHeapLayer(const TrackGroup* layer);
std::size_t HeapLayerCount();

// The object's animation fields beside those the world code keeps in vur::ziz::AnimationState: the
// animation, part-binding and skeleton keys are its loadedValues, the bone objects, bone count and second
// bone list its part lists, the stored part visuals its animationVisuals, the single track state its
// trackState, the blend state its blendState; the reference transform is the object's attachmentOffset.
struct ObjectAnimationState {
    // Shared between the objects that use it, counted by users.
    SkeletonSource* skeletonSource = nullptr;
    std::uint8_t setUpDone = 0;
    // The channel set of single-animation mode, played by the single track state.
    ChannelSet* singleChannelSet = nullptr;
    // 1 when a bone object shows a visual of kind 1 or 8 without the visual's flag 0x40.
    std::uint8_t partMotion = 0;
    ChannelByteMap* defaultPartBinding = nullptr;
    ChannelByteMap* currentPartBinding = nullptr;
    // The object itself once its bones exist, else null.
    vur::ziz::GameObject* skeletonOwner = nullptr;
    AnimationSlots* slots = nullptr; // null in single-animation mode
    // 1 once the object took its use of the slots (when it joined a world); only that use is given back.
    std::uint8_t slotsHeld = 0;
    AnimationSet* currentSet = nullptr;
    TrackGroup mainLayer;
    std::uint8_t finished = 0;
    std::uint8_t requestVariant = 1;
    std::uint8_t layerFlags = 0;
    std::uint8_t pendingRequest = 0;   // 255 keeps the rate, other non-zero values become the main rate
    std::uint32_t transition = 0xFFFF; // low 16 bits the target animation index, 0xFFFF none
    std::uint16_t currentAnimation = 0xFFFF;
    std::uint8_t currentEntry = 0;
    std::uint8_t repeatsLeft = 0;
    std::uint16_t queuedAnimation = 0xFFFF;
    std::uint16_t startFrame = 0;
    float pendingElapsed = 0.0f;
    std::uint8_t started = 0;
    std::uint8_t restarted = 0; // set when an object reset restarts the main layer
    // World velocity of root motion, per second.
    Math::Vec3 rootVelocity;
    // Two stored positions that move with the object by the cross-fade pose's deltas while a cross-fade
    // is live.
    Math::Vec3 crossFadePositionA;
    Math::Vec3 crossFadePositionB;
    TrackGroup* crossFadeLayer = nullptr;
    World::TransformValue crossFadePose;
    std::int8_t crossFadeFlags = 0;
    std::array<TrackGroup*, 2> layerSlots{}; // layer indices 2 and 3; nothing fills them
    std::uint32_t notificationFlags = 0;
};

} // namespace Engine::Animation
