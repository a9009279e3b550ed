/*
 * Plays the recorded histories backwards onto the objects while a rewind runs, then hands the game
 * back to normal time. WorldStep turns the frame length into whole milliseconds, moves the rewind
 * clock back by them and passes them, negated, to PlaybackStep. That walks the registry and lets
 * PlayEntry step an entry's rings in a fixed order through the animation channel code. Once the
 * clock has reached mode 5, EndRewind sets the game clock first, because ResumeEntry measures the
 * remaining histories against it. Scripts run during the walk can change the registry, so entries
 * are reached by index and their objects checked for life before use.
 */
#include "ai/instances/Tracks.h"
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"
#include "ai/objects/ObjectEvents.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/EventKeys.h"
#include "animation/channels/RecordingChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/tracks/TrackState.h"
#include "audio/session/Session.h"
#include "collision/contacts/CollisionStep.h"
#include "collision/contacts/SweptMotion.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/RecorderSteps.h"
#include "world/update/PassJournal.h"
#include "world/view/ViewProjection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Engine::World::Rewind {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

constexpr std::uint32_t TimeKeeperKey = 0x82000238;

ObjectDestroyer destroyer = nullptr;

bool PlayingBack(int state) {
    return state >= 3 && state <= 5;
}

// Rings played before the player's local transform is re-derived, then the AI ring, then the rest.
constexpr std::uint32_t FirstRings[] = {Tracks::Parent,   Tracks::FieldOfView, Tracks::Position,
                                        Tracks::Rotation, Tracks::Scale,       Tracks::ChainDeformation};
constexpr std::uint32_t LastRings[] = {Tracks::Dynamics,     Tracks::Attachment,   Tracks::AnimationValues,
                                       Tracks::HangingChain, Tracks::SegmentChain, Tracks::ModelInstances};

// The speed at which the history plays back in this game.
float SpeedFactor(const Clock& clock) {
    switch (Core::CurrentGame()) {
    case 1: {
        if (clock.playbackFrame < 0)
            return 1.0f;
        // The frame being played back carries the time scale as float bits. An unset value of 0,
        // an infinity or a NaN falls back to normal speed, so that none of them reaches the step
        // calculation.
        const std::uint32_t bits = clock.frames[static_cast<std::size_t>(clock.playbackFrame)].value;
        const float scale = std::bit_cast<float>(bits);
        return bits != 0 && std::isfinite(scale) ? scale : 1.0f;
    }
    case 2:
        // The first live entry with this key decides the speed; an entry whose object has died is
        // passed over rather than dereferenced.
        for (const Entry& entry : clock.entries)
            if (entry.object && entry.object->resourceKey == TimeKeeperKey && EntryObjectLive(entry))
                return entry.object->scaleFactor;
        return 1.0f;
    default:
        return 1.0f;
    }
}

// Whole milliseconds, halves rounded up.
std::int64_t RoundedMilliseconds(double milliseconds) {
    // The cast truncates toward zero: 16.666 becomes 16.166, then 16, and gives 17, while 16.4
    // becomes 15.9, then 15, and gives 16.
    return static_cast<std::int64_t>(milliseconds - 0.5) + 1;
}

void StepRing(Entry& entry, HistoryRing& ring, float step) {
    if (!ring.channel || !ring.channelState || ring.Count() == 0)
        return;
    Animation::StepSingleChannel(entry.object, entry.channels.get(), *ring.channelState, *ring.channel,
                                 std::bit_cast<std::uint32_t>(step));
}

void StepTrack(Entry& entry, std::uint32_t flag, float step) {
    if (HistoryRing* ring = entry.Ring(flag))
        StepRing(entry, *ring, step);
}

// The key that the ring's playback stands on.
const ValueRecord* CurrentKey(const HistoryRing& ring) {
    if (!ring.channel || !ring.channelState || ring.Count() == 0)
        return nullptr;
    // The playback position is not itself an index into the key array, so it is mapped first. The
    // result points into the channel's own keys and must not outlive the channel set, which is why
    // Entry::Reset clears currentAiKey.
    const std::uint32_t mapped =
        Animation::MappedKeyIndex(*ring.channel, *ring.channelState, ring.channelState->keyIndex);
    return mapped < ring.channel->keys.size() ? &ring.channel->keys[mapped] : nullptr;
}

bool HistoryLeft(const Entry& entry) {
    // Both are microseconds. An entry registered at this very moment has age 0 and so no history
    // left: a spawned copy in that state is destroyed on the first playback step.
    return entry.playbackSums[0] < entry.age;
}

void SendRewindEvent(GameObject* object) {
    // The clock is fetched and its mode tested again at each call, because scripts run earlier in
    // the same walk may have changed either.
    const Clock* clock = Current();
    if (clock && PlayingBack(clock->state) && object)
        AI::SendObjectEvent(object, 7, false);
}

void RunAi(GameObject* object) {
    if (!object->aiInstance || object->animation.aiEnabled == 0)
        return;
    const AI::RegisterGuard registers;
    AI::Regs.currentObject = object;
    AI::Regs.selectedObject = object;
    AI::RunInstanceTracks(object->aiInstance);
}

// Takes a spawned copy out of its worlds and out of the game.
void DestroyCopy(GameObject* object) {
    SessionState& session = Session();
    if (object->homeWorld)
        object->homeWorld->RemoveObject(object);
    // The super world can be the object's home world too; the comparison keeps the object from
    // being removed from it twice.
    if (session.superWorld && session.superWorld != object->homeWorld)
        session.superWorld->RemoveObject(object);
    // This erases the entry by moving the last one into its slot, so a reference to the entry held
    // by the caller is no longer valid afterwards. It comes before the destruction so that the
    // registry holds no entry for a destroyed object.
    UnregisterObject(object);
    if (destroyer)
        destroyer(object);
    else
        DestroyObject(object, 0);
}

// An anchored object's animation starts its playing entry again, so that its anchor is taken afresh
// from the place the rewind left the object in.
void RestartAnchoredAnimation(GameObject& object) {
    // Both flags must be set; an animated object without an offset, or the reverse, is left alone.
    if ((object.flagWord & (Flags::Animated | Flags::FollowsOffset)) !=
        (Flags::Animated | Flags::FollowsOffset))
        return;
    Animation::ObjectAnimationState& play = object.animation.playback;
    if (Animation::HasAnimationSlots(object)) {
        if (!play.mainLayer.states[0])
            return;
        Animation::TrackGroup::Restart(play.mainLayer, play.mainLayer.rate, nullptr);
    } else if (object.animation.trackState) {
        Animation::ResetChannelStates(object.animation.trackState);
    } else {
        return;
    }
    // A step of zero length applies the restarted animation to the object without letting time
    // pass.
    Animation::StepObjectWithTime(&object, 0.0f);
}

// A collision resource's transform copy follows its object's world transform.
void CopyWorldMatrix(GameObject& object, std::uint32_t flags) {
    // One of the given flags is enough here, unlike the test for anchored animations, which asks
    // for both of its flags.
    if (!(object.flagWord & flags) || !object.shapeSet)
        return;
    World::TransformValue& copy = object.shapeSet->previousTransform;
    copy.matrix = object.worldTransform.matrix;
    copy.flags = object.worldTransform.flags;
    copy.classification = object.worldTransform.classification;
}

// The camera and the projection follow the view the rewind left behind.
void RefreshView(vur::ziz::WorldContainer& world) {
    world.CaptureCameraTransform();
    if (World::ViewProjection* projection = world.view.projection) {
        projection->fov = world.EffectiveFov();
        projection->Refresh();
    }
}

// The rewind has ended: the game goes on from the rewind clock, and every history from here.
void EndRewind(Clock& clock) {
    Core::Clock::State& time = Core::Clock::Data();
    // This has to come first: ResumeEntry reads the present through NowMicros, which returns this
    // very field. Set later, the key times would be based on the time before the rewind.
    time.gameMicros = clock.clockMicros;
    time.gameSeconds = static_cast<float>(static_cast<double>(clock.clockMicros) * 1e-6);
    for (Entry& entry : clock.entries) {
        if (!entry.Recorded() || !EntryObjectLive(entry))
            continue;
        ResumeEntry(entry);
        // ResumeEntry takes the key position and the time within the key from these channel
        // states, so they may be reset only after it has run.
        Animation::ResetChannelStates(Animation::RecordingTrackState(entry.channels.get()));
    }
    clock.lastFrameMicros = clock.clockMicros;
    clock.suspendedAtMicros = clock.clockMicros;
    // From here on PlaybackClockMicros returns null and SendRewindEvent does nothing, so the
    // animation restarts below run as ordinary play and not as part of the rewind.
    clock.state = 0;
    // Restarting an animation can run the object's scripts, which may register or drop entries: the
    // registry is walked by index and every object looked up again.
    for (std::size_t i = 0; i < clock.entries.size(); ++i) {
        Entry& entry = clock.entries[i];
        if (entry.Recorded() && EntryObjectLive(entry))
            RestartAnchoredAnimation(*entry.object);
    }
    // A separate pass after the restarts, since a restart steps the animation and can move the
    // object whose matrix is copied.
    for (Entry& entry : clock.entries)
        if (entry.Recorded() && EntryObjectLive(entry))
            CopyWorldMatrix(*entry.object, Flags::ShapeInstance);
    // The bodies stand where the playback left them: their contacts are found again from there, and
    // fast bodies swept, before the game goes on.
    if (vur::ziz::WorldContainer* world = Session().currentWorld) {
        RefreshView(*world);
        NotePass("rewind end collision step");
        Collision::RunCollisionStep(*world);
        NotePass("rewind end sweep");
        Collision::SweepFastBodies(*world);
    }
}

} // namespace

void SetObjectDestroyer(ObjectDestroyer destroy) {
    destroyer = destroy;
}

void WorldStep() {
    Clock* clock = Current();
    // Mode 5 needs no case here: it is set further down and left again before this call returns.
    if (!clock || (clock->state != 3 && clock->state != 4))
        return;
    const int game = Core::CurrentGame();
    const float speed = SpeedFactor(*clock);
    const double stepMs = static_cast<double>(clock->stepMicros) / 1000.0;
    std::int64_t amount = RoundedMilliseconds(stepMs * speed * clock->scale);
    const std::int64_t plain = RoundedMilliseconds(stepMs * clock->scale);
    const std::int64_t reserveMs = clock->reserveMicros / 1000;
    if (clock->state == 4) {
        clock->state = 5;
        // With a stop requested, only the rest of the current frame is played, at most one step of
        // it: 9000 microseconds left give 9 ms, while 40000 are cut to a 17 ms step.
        amount = std::clamp<std::int64_t>(clock->frameRemainderMicros / 1000, 0, amount);
    } else if (reserveMs <= amount) {
        clock->state = 5;
        amount = std::max<std::int64_t>(reserveMs, 0);
    }
    clock->frameRemainderMicros -= amount * 1000;
    // The clamp keeps the modulo below from dividing by zero and the index inside the frame table.
    const std::uint32_t frames = std::clamp<std::uint32_t>(clock->frameCount, 1, LargestFrameTable);
    // Steps to older frames until the remainder is positive again. With 5 ms left and a 17 ms step
    // it stands at -12 ms; an older frame of 500 ms brings it to 488 ms. Index 0 wraps to the end
    // of the table, such as 20 with 21 frames.
    while (clock->frameRemainderMicros <= 0 && clock->playbackFrame >= 0 && clock->state != 5) {
        clock->playbackFrame = static_cast<std::int32_t>((clock->playbackFrame + frames - 1) % frames);
        const std::uint32_t ms = clock->frames[static_cast<std::size_t>(clock->playbackFrame)].milliseconds;
        // An empty frame record adds no time, so going on could circle the table without end.
        if (ms == 0)
            break;
        clock->frameRemainderMicros += static_cast<std::int64_t>(ms) * 1000;
    }
    clock->clockMicros -= amount * 1000;
    if (game != 0) {
        // Reserve and clock count real time; the history moves by the scaled amount.
        const std::int64_t correction = (amount - plain) * 1000;
        // At speed 2 a step of 16.666 ms gives amount 33 and plain 17, so the correction is 16 ms.
        // The clock has gone back 33 and gains 16, a net 17. The reserve gains its 16 now and
        // loses the 33 in PlaybackStep.
        clock->reserveMicros += correction;
        clock->clockMicros += correction;
    }
    clock->playbackScale = speed;
    clock->playbackStepMicros = amount * 1000;
    if (game != 0) {
        // The game clock's scaled time goes back with the history: the step it just took and the
        // rewind's own share.
        Core::Clock::State& time = Core::Clock::Data();
        const double back =
            (static_cast<double>(clock->scale) + 1.0) * static_cast<double>(time.thisStepMicros);
        // Rounding an infinity or a NaN to an integer has no defined result, so the game clock is
        // then left as it is.
        if (std::isfinite(back)) {
            time.gameMicros -= static_cast<std::int64_t>(std::llround(back));
            time.gameSeconds = static_cast<float>(static_cast<double>(time.gameMicros) * 1e-6);
        }
    }

    Animation::SteppingContext& context = Animation::Context();
    const bool events = context.rewindEvents;
    context.rewindEvents = true;
    PlaybackStep(-static_cast<float>(amount) / 1000.0f);
    // The extra step moves no time and takes nothing from the reserve, but it applies the keys at
    // the final position again, runs the AI of unrecorded entries and sends the rewind events once
    // more.
    if (game == 2 && clock->state == 5)
        PlaybackStep(0.0f);
    context.rewindEvents = events;

    if (clock->state == 5) {
        if (clock->entries.empty())
            clock->state = 0;
        else
            EndRewind(*clock);
        // The sound takes back what started after the time the world is set back to.
        Audio::Session::OnWorldRewound();
    }
}

void PlaybackStep(float seconds) {
    Clock* clock = Current();
    if (!clock)
        return;
    // Going back means negative seconds, so the sign is turned: -0.017 gives 17000 microseconds,
    // which is added to the played-back sums.
    const auto moved = static_cast<std::int64_t>(std::llround(static_cast<double>(-seconds) * 1e6));
    clock->reserveMicros = std::max<std::int64_t>(clock->reserveMicros - moved, 0);
    std::vector<Entry>& entries = clock->entries;
    for (std::size_t i = 0; i < entries.size();) {
        Entry& entry = entries[i];
        if (!EntryObjectLive(entry)) {
            ++i;
            continue;
        }
        GameObject* object = entry.object;
        if (!entry.Recorded()) {
            // The index moves on before the tracks run, because they may add or remove entries and
            // leave the reference to this one dangling; it is not used again in this turn.
            ++i;
            // Its tracks may kill a spawned copy or unload its world: the event goes only to an object the
            // registry still holds under its token.
            const std::uint32_t token = Objects::TokenOf(object);
            RunAi(object);
            if (Objects::FromToken(token) == object)
                SendRewindEvent(object);
            continue;
        }
        if (HistoryLeft(entry)) {
            entry.playbackSums[0] += moved;
            entry.playbackSums[1] += 1;
            PlayEntry(entry, seconds);
            ++i;
        } else if (object->flagWord & Flags::SpawnedCopy) {
            DestroyCopy(object); // the entry is gone: the next one moved into its place
        } else {
            // An object that is not a spawned copy stays in the world when its history is used up,
            // in the state its last played step left.
            ++i;
        }
    }
    const bool copyMatrices = Core::CurrentGame() != 0;
    // A second pass, so that an attached object derives its local transform only after the
    // recorded histories, its parent's among them, have been stepped.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        if (!entry.Recorded() || !EntryObjectLive(entry))
            continue;
        GameObject* object = entry.object;
        if (object->flagWord & Flags::Attached)
            object->UpdateLocalFromWorld();
        if (copyMatrices)
            CopyWorldMatrix(*object, Flags::ShapeInstance | Flags::ShapeInstanceB);
        SendRewindEvent(object);
    }
}

void PlayEntry(Entry& entry, float seconds) {
    const Clock* clock = Current();
    GameObject* object = entry.object;
    if (!clock || !object || !entry.channels)
        return;
    // Channel time runs in units of 60 ms, so -0.017 seconds become about -0.283. ResumeEntry
    // converts back by dividing by the frame length of 16.666666: 0.283 gives about 17000
    // microseconds.
    const float step = seconds * 1000.0f / 60.0f;
    Animation::SavedStepping saved;
    if (object->flagWord & Flags::FollowsOffset)
        Animation::Context().transformTarget = &object->attachmentOffset;

    StepTrack(entry, Tracks::ChannelGroup, step);
    // The AI ring is stepped further down, so currentAiKey is still the key found by the step
    // before. On an entry's first playback step there may be none, and the animation ring is then
    // stepped as usual.
    const bool replayPart = Core::CurrentGame() == 0 && clock->state == 5 && entry.Ring(Tracks::Ai) &&
                            entry.currentAiKey && entry.Ring(Tracks::Animation);
    if (replayPart)
        Animation::ReplayStartAnimationRecord(*entry.currentAiKey, object, clock->stepMilliseconds);
    else
        StepTrack(entry, Tracks::Animation, step);
    StepTrack(entry, Tracks::AnimationState, step);
    for (std::uint32_t flag : FirstRings)
        StepTrack(entry, flag, step);
    if (Objects::LiveFromToken(AI::Designated.slot[0]) == object)
        object->UpdateLocalFromWorld();
    if (HistoryRing* ai = entry.Ring(Tracks::Ai)) {
        StepRing(entry, *ai, step);
        entry.currentAiKey = CurrentKey(*ai);
    }
    for (std::uint32_t flag : LastRings)
        StepTrack(entry, flag, step);
}

void ResumeEntry(Entry& entry) {
    const Clock* clock = Current();
    const std::int64_t now = NowMicros();
    const float frameLength = clock ? clock->stepMilliseconds : 16.666666f;
    for (HistoryRing& ring : entry.rings) {
        if (!ring.channelState || ring.Count() == 0)
            continue;
        const std::uint16_t position = ring.channelState->keyIndex;
        // Keys newer than the playback position belong to a future that was undone and are
        // dropped: at position 40 of 90 keys, 41 remain.
        ring.channel->keyCount =
            std::min<std::uint16_t>(static_cast<std::uint16_t>(position + 1), ring.Count());
        const auto played = static_cast<std::int64_t>(ring.channelState->time / frameLength * 1e6);
        // The remaining newest key is dated back by the time already spent in it, so that the next
        // key taken closes it with its full duration and not just the part after the rewind.
        const std::int64_t since = now - played;
        if (SnapshotEntry* last = ring.Last())
            last->keyTime = since;
        switch (ring.track) {
        case Tracks::Animation:
            entry.lastTransformTime = since;
            break;
        case Tracks::AnimationState:
            entry.lastKind8Time = since;
            break;
        case Tracks::Parent:
            entry.lastKind9Time = since;
            break;
        case Tracks::FieldOfView:
            entry.lastFovTime = since;
            break;
        default:
            break;
        }
    }
    // The entry's key time follows its 100 ms rings; without them, the transform rings.
    HistoryRing* keys = nullptr;
    for (std::uint32_t flag :
         {Tracks::ChainDeformation, Tracks::ChannelGroup, Tracks::Position, Tracks::Rotation})
        if (!keys)
            keys = entry.Ring(flag);
    if (keys && keys->channelState && keys->Count() != 0)
        entry.lastKeyTime = now - static_cast<std::int64_t>(keys->channelState->time / frameLength * 1e6);
    else
        entry.lastKeyTime = std::min(entry.lastKeyTime, now);
    // What was played back no longer counts as history: an age of 5 seconds with 2 played leaves
    // 3. The sums then start from zero for the next rewind.
    entry.age = std::max<std::int64_t>(entry.age - entry.playbackSums[0], 0);
    entry.playbackSums[0] = entry.playbackSums[1] = 0;
}

void RestoreDynamicsSnapshot(GameObject& object, std::span<const std::uint8_t> record) {
    Dynamics::State* dynamics = object.dynamics;
    // The length is checked before the first read, so a short record changes nothing instead of
    // restoring half of the state.
    if (!dynamics || record.size() < 65)
        return;
    // The fields are copied bytewise because a byte record gives no promise of alignment for
    // floats or vectors.
    auto read = [&](std::size_t at, auto& out) { std::memcpy(&out, record.data() + at, sizeof out); };
    read(4, dynamics->recordFlags);
    read(8, dynamics->momentum);
    read(20, dynamics->inverseMass);
    read(24, dynamics->horizontalLimit);
    read(28, dynamics->verticalLimit);
    read(32, dynamics->totalForce);
    read(44, dynamics->stopPoint);
}

} // namespace Engine::World::Rewind
