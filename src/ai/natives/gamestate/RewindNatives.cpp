// The scripts' controls of the time rewind (world/rewind/Rewind.h): starting a rewind from the last
// history frame, releasing it, the recording's stop, restart, pause and resume, the reserve, the speed and
// the recorder's mode. Without a recorder nothing changes and the reads give 0.
#include "ai/natives/gamestate/GameStateNativeRows.h"

#include "ai/machine/ValueTypes.h"
#include "ai/natives/Adapter.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <limits>

namespace Engine::AI::Natives {
namespace {

using World::Rewind::Clock;

constexpr int Idle = 0;
constexpr int Recording = 1;
constexpr int Rewinding = 3;
constexpr int Released = 4;
constexpr int Ending = 5;

std::int64_t GameMicros() {
    return Core::Clock::Data().gameMicros;
}

// The value channels of every recorded object: a channel not parked yet is parked at its first key, then
// every channel goes to its last key, so that the rewind starts from the end of what they played.
void ParkRecordedTracks(Clock& clock) {
    using Animation::ChannelStateFlags::Active;
    using Animation::ChannelStateFlags::Done;
    using Animation::ChannelStateFlags::Held;
    for (World::Rewind::Entry& entry : clock.entries) {
        vur::ziz::GameObject* object = World::Objects::LivePointer(entry.object);
        if (!object || !entry.Recorded() || !(object->flagWord & vur::ziz::ObjectFlags::AnimationValues) ||
            !Animation::TrackState::IsLive(object->animationValues))
            continue;
        for (Animation::ChannelState& channel : object->animationValues->channelStates)
            if (!(channel.flags & Active)) {
                channel.time = 0.0;
                channel.keyIndex = 0;
                channel.flags = static_cast<std::uint16_t>((channel.flags | Active) & ~(Held | Done));
            }
        Animation::TrackState::SetToEnd(object->animationValues);
    }
}

void StartRewind() {
    Clock* clock = World::Rewind::Current();
    if (!clock || clock->entries.empty() || clock->reserveMicros <= 0 || clock->state == Rewinding ||
        clock->state == Released || clock->state == Ending)
        return;
    // The recorder sets playback up from the frame it closes.
    World::Rewind::RecordFrame();
    World::Rewind::FrameRecord& frame = clock->frames[static_cast<std::size_t>(clock->playbackFrame)];
    const auto units = static_cast<std::int32_t>(frame.milliseconds);
    if (units < 0)
        return;
    clock->state = Rewinding;
    const std::int64_t cap = World::Rewind::ReserveCapMicros();
    if (clock->reserveMicros >= cap)
        clock->reserveMicros = static_cast<std::int64_t>(static_cast<double>(cap) -
                                                         (500000.0 - static_cast<double>(units) / 60.0));
    frame.milliseconds = 0;
    ParkRecordedTracks(*clock);
}

void ReleaseRewind() {
    if (Clock* clock = World::Rewind::Current(); clock && clock->state == Rewinding)
        clock->state = Released;
}

std::int32_t IsRewinding() {
    const Clock* clock = World::Rewind::Current();
    return clock && clock->state >= Rewinding && clock->state <= Ending ? 1 : 0;
}

void SetRewindSpeed(float speed) {
    if (Clock* clock = World::Rewind::Current())
        clock->scale = speed;
}

float GetRewindReserveFraction() {
    const Clock* clock = World::Rewind::Current();
    return clock ? static_cast<float>(clock->reserveMicros) /
                       static_cast<float>(World::Rewind::ReserveCapMicros())
                 : 0.0f;
}

void StopRewindRecording() {
    Clock* clock = World::Rewind::Current();
    if (!clock)
        return;
    World::Rewind::RecordFrame();
    clock->suspendedAtMicros = GameMicros();
    clock->state = Idle;
}

void RestartRewindRecording() {
    World::Rewind::StartRecording();
}

void PauseRewindRecording() {
    World::Rewind::Suspend();
}

void ResumeRewindRecording() {
    World::Rewind::ResumeClock();
}

void ResetRewindHistory() {
    World::Rewind::ResetHistory();
    if (Clock* clock = World::Rewind::Current()) {
        clock->forceCapture = true;
        clock->lastFrameMicros = GameMicros() + clock->keyUnit;
    }
}

// Seconds of reserve spent; a value that does not convert to microseconds spends nothing.
void SpendRewindReserve(float seconds) {
    Clock* clock = World::Rewind::Current();
    if (!clock)
        return;
    const std::int64_t spent = TruncToInt64OrZero(static_cast<double>(seconds) * 1'000'000.0);
    std::int64_t left = 0;
    if (__builtin_sub_overflow(clock->reserveMicros, spent, &left))
        left = std::numeric_limits<std::int64_t>::max();
    clock->reserveMicros = std::max<std::int64_t>(left, 0);
    if (clock->state == Recording) {
        clock->forceCapture = true;
        if (Core::CurrentGame() != 0)
            clock->lastFrameMicros = GameMicros();
    }
}

std::int32_t IsRewindRecording() {
    const Clock* clock = World::Rewind::Current();
    return clock && clock->state == Recording ? 1 : 0;
}

std::int32_t IsRewindEnding() {
    const Clock* clock = World::Rewind::Current();
    return clock && clock->state == Ending ? 1 : 0;
}

constexpr NativeRow RewindTable[] = {
    Row<StartRewind>(15750),
    Row<ReleaseRewind>(15752),
    Row<IsRewinding>(15753),
    Row<SetRewindSpeed>(15756),
    Row<GetRewindReserveFraction>(15757),
    Row<StopRewindRecording>(15785),
    Row<RestartRewindRecording>(15786),
    Row<PauseRewindRecording>(15787),
    Row<ResumeRewindRecording>(15788),
    Row<ResetRewindHistory>(15790),
    Row<SpendRewindReserve>(15791),
    Row<IsRewindRecording>(15793),
    Row<IsRewinding>(15794),
    Row<IsRewindEnding>(15795),
};

} // namespace

NativeRows RewindRows() {
    return RewindTable;
}

} // namespace Engine::AI::Natives
