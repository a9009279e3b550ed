// The stepping context: the one process-wide record (main thread only) of what animation stepping is
// working on. Stepping is re-entrant (event keys start animations that step again, value programs run
// script natives that evaluate poses), so every level that changes a member puts it back before it
// returns, also when an exception passes (SavedStepping).
#pragma once

#include "core/math/Quaternion.h"
#include "world/objects/TransformValue.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct Channel;
struct ChannelSet;
struct ChannelState;
struct KeyRecord;
struct TrackState;

struct SteppingContext {
    vur::ziz::GameObject* animatedObject = nullptr; // the object whose animation plays
    vur::ziz::GameObject* currentObject = nullptr;  // the stepped channel's target, else the animated object
    TrackState* trackState = nullptr;
    ChannelSet* channelSet = nullptr;
    Channel* channel = nullptr;
    ChannelState* channelState = nullptr;
    KeyRecord* key = nullptr;
    // Where root keys write instead of the object's transform (an anchored object's reference transform).
    World::TransformValue* transformTarget = nullptr;
    // The seconds to advance; null means the clock's step time.
    float* stepTime = nullptr;
    float consumedTime = 0.0f;
    float restartRequest = 0.0f; // non-zero: the channel loop starts again at channel 0
    // While the limit is non-zero and the limit set is the set stepped (or null), only the first limit
    // channels are stepped.
    std::uint32_t channelLimit = 0;
    const ChannelSet* limitSet = nullptr;
    // Bones 0-31 and 32-63 whose channels do not act; null for none.
    const std::uint32_t* boneMask = nullptr;
    // On while a non-dominant track state is stepped: value programs run only on channels that ask to.
    bool guard = false;
    // Weight keys (event sub-kind 7): the key in force, the next one and the fraction of the first.
    const KeyRecord* weightKey = nullptr;
    const KeyRecord* nextWeightKey = nullptr;
    float weightFraction = 0.0f;
    // Root channels also write their evaluated position and rotation here when given.
    float* positionSink = nullptr;
    Math::Quaternion* rotationSink = nullptr;
    bool poseAfterAnchor = false;
    // Switches the rest of the system sets: rewind playback has started (its event keys restore state),
    // capture-marker keys copy transforms, and attached targets take their results in their local
    // transform.
    bool rewindEvents = false;
    bool captureEnabled = true;
    bool attachmentWrites = true;
    // 1 while the world update runs the value channels of objects.
    std::int32_t deferral = 0;
};

// Inline, as stepping asks for it per key: the record is constant-initialised, so no guard is tested.
inline SteppingContext& Context() {
    static constinit SteppingContext context;
    return context;
}

// The clock's step time (StepTime when the context points nowhere).
float& ClockStepTime();

// The step time the context points at (the clock's step time when it points nowhere).
inline float& StepTime() {
    float* stepTime = Context().stepTime;
    return stepTime ? *stepTime : ClockStepTime();
}

// The rewind recorder plays back (its state is 3, 4 or 5).
bool RewindPlayback();
// The recorder's time factor (1 without a recorder).
float RewindTimeFactor();

// Saves the members a stepping level changes (animated and current object, track state, set, channel,
// channel state, key, transform target and the step time's value) and puts them back on every exit.
class SavedStepping {
public:
    SavedStepping();
    ~SavedStepping();
    SavedStepping(const SavedStepping&) = delete;
    SavedStepping& operator=(const SavedStepping&) = delete;

private:
    SteppingContext saved_;
    float* stepTime_;
    float stepTimeValue_;
};

} // namespace Engine::Animation
