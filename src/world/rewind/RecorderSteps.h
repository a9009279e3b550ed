// What the recorder's capture, registry and playback share: the present in game microseconds, key
// taking, and the recorded parts of an entry.
#pragma once

#include "world/rewind/Rewind.h"

#include <cstdint>

namespace Engine::World::Rewind {

// The track table: flag and snapshot kind in track order (transform tracks name their flag as kind).
struct TrackKind {
    std::uint32_t flag;
    int kind;
};
inline constexpr TrackKind TrackOrder[] = {
    {Tracks::Animation, 1},        {Tracks::ChannelGroup, 7},
    {Tracks::AnimationState, 8},   {Tracks::Parent, 9},
    {Tracks::FieldOfView, 17},     {Tracks::Position, 1},
    {Tracks::Rotation, 2},         {Tracks::Scale, 18},
    {Tracks::ChainDeformation, 6}, {Tracks::Ai, 2},
    {Tracks::Dynamics, 3},         {Tracks::Attachment, 4},
    {Tracks::AnimationValues, 0},  {Tracks::HangingChain, 5},
    {Tracks::SegmentChain, 19},    {Tracks::ModelInstances, 16},
};

inline bool IsTransformTrack(std::uint32_t flag) {
    return flag == Tracks::Position || flag == Tracks::Rotation;
}

// Game time now, in microseconds.
std::int64_t NowMicros();

// Whether the entry's object is still the registry's live object of its token.
bool EntryObjectLive(const Entry& entry);

// Closes the ring's newest key with the time since it and captures a new one of the ring's kind at now.
// Nothing when the entry has no ring for the flag.
void TakeKey(Entry& entry, std::uint32_t flag, std::int64_t now);
// Transform keys; with the entry's force flag the newest key is first repeated at now with duration 0,
// so that playback jumps across the change instead of interpolating.
void AppendTransformKey(Entry& entry, std::uint32_t flag, std::int64_t now);

// The object's parent as the entry remembers it: the parent while attached, else the marker.
std::uintptr_t ParentMarkerOf(const vur::ziz::GameObject& object);

// Every time of the entry set to the time given, and its playback sums cleared.
void SetEntryTimes(Entry& entry, std::int64_t time);

} // namespace Engine::World::Rewind
