/*
 * Reads the step time and the rewind state from the clock and the recorder, and restores the
 * stepping context when a SavedStepping scope ends. The constructor copies the whole context, but
 * the destructor puts back selected members, so changes to the others outlive the scope.
 */
#include "animation/channels/SteppingContext.h"

#include "core/Clock.h"
#include "world/rewind/Rewind.h"

namespace Engine::Animation {

float& ClockStepTime() {
    return Core::Clock::Data().gameFrameDelta;
}

bool RewindPlayback() {
    const World::Rewind::Clock* recorder = World::Rewind::Current();
    return recorder && recorder->state >= 3 && recorder->state <= 5;
}

float RewindTimeFactor() {
    const World::Rewind::Clock* recorder = World::Rewind::Current();
    return recorder ? recorder->scale : 1.0f;
}

// The address is kept beside the value, so the same float is restored even if the context's
// pointer was redirected meanwhile.
SavedStepping::SavedStepping() : saved_(Context()), stepTime_(&StepTime()), stepTimeValue_(*stepTime_) {}

SavedStepping::~SavedStepping() {
    SteppingContext& context = Context();
    context.animatedObject = saved_.animatedObject;
    context.currentObject = saved_.currentObject;
    context.trackState = saved_.trackState;
    context.channelSet = saved_.channelSet;
    context.channel = saved_.channel;
    context.channelState = saved_.channelState;
    context.key = saved_.key;
    context.transformTarget = saved_.transformTarget;
    context.stepTime = saved_.stepTime;
    *stepTime_ = stepTimeValue_;
}

} // namespace Engine::Animation
