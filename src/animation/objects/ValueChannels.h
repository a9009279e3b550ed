// Value channels: the channel set an object with flag 0x2000000 plays on its own, apart from any single
// animation or blend layer. Its track state is the object's animation values record: the game-object
// decoder queues the set into it, the rewind recorder captures its channel states (kind 0), an AI reset
// puts them back, and the per-world update steps it once per world step (RunValuePrograms), so its value
// keys run their programs and its transform keys move the object.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct ChannelSet;
struct TrackState;

// A new animation values record with an empty channel set of its own (one use), for an object that gains
// flag 0x2000000.
TrackState* CreateModelInstanceState();

// Gives the object's animation values record back: its channel set loses a use and the state is destroyed
// (deferred while a stepping pass runs). Nothing without a record.
void ReleaseObjectAnimationValues(vur::ziz::GameObject* object);

// Sizes the record's channel states to its set's channels, zeroed, and rewinds them to their first keys
// (channels active as their set says); nothing for a record without a set, and a set without channels
// keeps the states as they are.
void ResetValueChannels(TrackState* record);

} // namespace Engine::Animation
