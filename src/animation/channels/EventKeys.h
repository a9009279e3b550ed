// Event keys (key kind 0x1000): most apply object state that the time-rewind recorder wrote (the AI
// instance, dynamics, attachment, chain and model-instance snapshots); the others start
// animations, change the world view's field of view, an object's time scale or the weight keys.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct ChannelState;
struct KeyRecord;

// 2 for a key with a recorded value, 16 for one with a recorded vector, else taken from the record: the
// bits 16 and up of a tagged record pointer, or the record's flags field; 0 without any.
std::uint32_t EventSubKind(const KeyRecord& key);

// Applies an event key of the current channel (animation/channels/SteppingContext.h) to the current object.
// Throws std::out_of_range for a field-of-view key naming a view other than 0.
void ApplyEventKey(KeyRecord& key, ChannelState& state);

// Applies the start-animation record that a recorded AI snapshot entry keeps, as a start-animation key
// whose time is t times the entry's recorded seconds. Nothing unless the entry has one.
void ReplayStartAnimationRecord(const KeyRecord& entry, vur::ziz::GameObject* object, float t);

// The third game's time keeper: the loaded object of resource key 0x82000238.
bool IsTimeKeeperObject(const vur::ziz::GameObject* object);

} // namespace Engine::Animation
