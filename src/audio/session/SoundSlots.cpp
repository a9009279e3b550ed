/*
 * Turns slot numbers into actions on stacks of sounds, one stack for each channel, where the top
 * entry is the one that matters for transitions and for detecting the end of a sound. PlayOnSlot
 * looks up the slot's row, brings the channels up to date with a zero-length step, then runs the
 * row's action over the first one or four channels. StepGameSound moves the timers on, takes off
 * ended tops and records snapshots of the stacks. When the game time has gone back, the step drops
 * the later snapshots and restores the newest one left. All of it works on the current game sound
 * state, whose channels and tables SetUpChannels has to fill first.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::Audio {
namespace {

using SlotChannel = Session::SoundChannel;
using SlotState = Session::GameSoundState;

// A type without a record counts as untracked, so RestoreChannelSnapshot takes it off the top of a
// restored stack.
bool TrackedIn(const SlotState& state, std::int32_t type) {
    const Session::SoundType* record = state.Type(type);
    return record && record->tracked;
}

// Leaves out instance and parameter: the same sound under another instance number still counts as
// the same top.
bool SameTop(const Session::ChannelEntry& a, const Session::ChannelEntry& b) {
    return a.type == b.type && a.sound == b.sound && a.key == b.key;
}

// The query action: the progress of channel 0's type-6 top, else of channel 2's type-9 top, in
// microseconds; -1 without either.
std::int32_t QueryProgress(const SlotState& state) {
    std::int32_t instance = -1;
    if (!state.channels.empty() && state.channels[0].Top().type == 6)
        instance = state.channels[0].Top().instance;
    else if (state.channels.size() > 2 && state.channels[2].Top().type == 9)
        instance = state.channels[2].Top().instance;
    else
        return -1;
    // A progress of 1.5 gives 1'500'000; the 32-bit result has room for about 2147 seconds.
    return static_cast<std::int32_t>(static_cast<double>(Session::QuerySoundProgress(instance)) *
                                     1'000'000.0);
}

// One channel of a play action: the transition of the new type against the channel's top; false stops
// the channel loop.
bool PlayOnChannel(SlotState& state, SlotChannel& channel, std::int32_t type, std::int32_t sound,
                   std::int32_t parameter, Session::SoundKey key) {
    const Session::ChannelEntry top = channel.Top();
    // The request is already met when the same sound is on top. While holdTime runs, a different
    // sound of the same type is swallowed as well. True lets the loop go on to the next channel.
    if (top.type == type && (top.sound == sound || channel.holdTime > 0.0f))
        return true;
    // PlayOnSlot has returned already if the type has no record, so a new caller must make the
    // same check before this dereference.
    const Session::SoundType& record = *state.Type(type);
    // A type whose channel number lies outside the list has no stack, so it is played directly. No
    // channel is its own then, and cases 2, 4, 5 and 6 below leave the stacks alone.
    if (record.channel < 0 || static_cast<std::size_t>(record.channel) >= state.channels.size())
        channel.currentInstance = Session::PlayChannelEntry(type, sound, parameter, key);
    const bool own = record.channel == channel.index;
    switch (Session::TransitionOperation(Core::CurrentGame(), top.type, type)) {
    case 0:
        return false;
    // The older entry of the type goes first, so that the type doesn't stand in the stack twice
    // once it is pushed on top.
    case 2:
        if (own) {
            channel.RemoveType(type);
            channel.Push(type, sound, parameter, key);
            channel.holdTime = 0.0f;
        }
        break;
    // Not limited to the type's own channel: a new type can take the top off another channel
    // without putting anything there.
    case 3:
        channel.TakeTop(false, true);
        channel.RemoveType(type);
        break;
    case 4:
        if (own) {
            channel.TakeTop(true, false);
            channel.RemoveType(type);
            channel.Push(type, sound, parameter, key);
            channel.holdTime = 0.0f;
        }
        break;
    // The present top stays in front; the new entry waits beneath it.
    case 5:
        if (own) {
            channel.RemoveType(type);
            channel.InsertBelowTop(type, sound, parameter, key);
        }
        break;
    // Like case 5, but entries that UpdateEntries could change in place are kept instead of adding
    // one.
    case 6:
        if (own && !channel.UpdateEntries(type, sound, parameter, key))
            channel.InsertBelowTop(type, sound, parameter, key);
        break;
    default:
        break;
    }
    return true;
}

// The third game's idle ambience: after 90 s of an idle channel 2 (and nothing blocking it) the
// ambience plays (slot 21); it stops (slot 23) when something blocks it or after 120 s.
void StepAmbience(SlotState& state, SlotChannel& channel, float seconds) {
    const std::int32_t top = channel.Top().type;
    // A top of type 0 counts as idle, the same as an empty stack.
    if (channel.entries.empty() || top == 0) {
        channel.idleTime += seconds;
        channel.ambienceTime = 0.0f;
    } else {
        // Any other top starts the 90 s wait afresh, and ambienceTime grows only while the
        // ambience type 9 is on top.
        channel.idleTime = 0.0f;
        channel.ambienceTime = top == 9 ? channel.ambienceTime + seconds : 0.0f;
    }
    // The timers are kept for each channel, but channel 2 alone acts on them, and a zero-length
    // step starts or stops nothing.
    if (channel.index != 2 || seconds <= 0.0f)
        return;
    // The idle time is reset before playing, so an attempt that starts nothing is repeated after
    // another 90 s and not on the next step.
    if (channel.idleTime > 90.0f && state.ambienceBlocks == 0) {
        channel.idleTime = 0.0f;
        Session::PlayOnSlot(21, -1, -1, nullptr);
    } else if ((channel.ambienceTime > 0.0f && state.ambienceBlocks >= 1) ||
               (channel.ambienceTime > 120.0f && state.lastSound[9] != -1)) {
        channel.ambienceTime = 0.0f;
        Session::PlayOnSlot(23, -1, -1, nullptr);
    }
}

// The channel part of the step (second and third game): timers, ended tops taken off, and the snapshot
// history following the game time.
void StepChannels(SlotState& state, float seconds) {
    // Rewinding and suspension freeze the stacks together with the history; otherwise sounds
    // silenced meanwhile could be taken for ended and recorded that way.
    if (SessionDetail::Rewinding() || state.suspended)
        return;
    for (SlotChannel& channel : state.channels) {
        if (channel.holdTime > 0.0f)
            channel.holdTime = std::max(0.0f, channel.holdTime - seconds);
        if (channel.releaseLeft > 0.0f)
            channel.releaseLeft = std::max(0.0f, channel.releaseLeft - seconds);
        // Only the top is checked, once per step; an ended entry beneath it is dealt with after it
        // has become the top.
        if (!channel.entries.empty() && !Session::IsSoundActive(channel.entries.back().instance))
            channel.TakeTop(false, false);
        if (state.extended)
            StepAmbience(state, channel, seconds);
        state.anyChanged = state.anyChanged || channel.changed;
        channel.changed = false;
    }
    // The zero-length step of PlayOnSlot ends here. anyChanged stays set, so the change is
    // recorded by the next step that has a duration.
    if (seconds <= 0.0f)
        return;
    const std::int64_t now = Core::Clock::Data().gameMicros;
    bool dropped = false;
    // Snapshots later than the game time belong to a future that was rewound. With snapshots at 2,
    // 5 and 8 s and the time at 6 s, the last is dropped and the one of 5 s restored.
    while (!state.snapshots.empty() && state.snapshots.back().gameMicros > now) {
        state.snapshots.pop_back();
        dropped = true;
    }
    if (dropped)
        Session::RestoreChannelSnapshot();
    // The second snapshot is tested, not the first, so that one from before the 7 s window
    // survives to describe its start. At 10 s with snapshots at 1, 2 and 6 s, the first goes and
    // the one of 2 s stays.
    while (state.snapshots.size() > 1 && state.snapshots[1].gameMicros < now - 7'000'000)
        state.snapshots.pop_front();
    if (state.anyChanged || state.snapshots.empty())
        Session::SaveChannelSnapshot();
    state.anyChanged = false;
}

} // namespace

void SessionDetail::SetUpChannels(Session::GameSoundState& state, int game) {
    state.channels.assign(game == 2 ? 5 : 4, Session::SoundChannel{});
    for (std::size_t i = 0; i < state.channels.size(); ++i) {
        state.channels[i].index = static_cast<std::int32_t>(i);
        state.channels[i].extended = game == 2;
    }
    state.types = Session::SoundTypes(game);
    state.slots = Session::SlotDefinitions(game);
    // The filler is each game's mark for "no sound yet": PlayOnSlot tests for 0, the ambience step
    // for -1.
    state.lastSound.fill(game == 2 ? -1 : 0);
}

void Session::SaveChannelSnapshot() {
    SlotState* state = GameSoundState::Current();
    // A full history takes no further snapshot; room comes from the pruning and dropping in
    // StepChannels or from DropChannelSnapshot.
    if (!state || state->snapshots.size() >= (state->extended ? 9u : 7u))
        return;
    ChannelSnapshot snapshot;
    for (const SoundChannel& channel : state->channels)
        snapshot.stacks.push_back(channel.entries);
    if (state->extended) {
        for (std::int32_t c = 0; c < 4; ++c)
            snapshot.levels[static_cast<std::size_t>(c)] = CategoryVolumeDb(c);
        snapshot.ducked = state->ducked;
    }
    snapshot.gameMicros = Core::Clock::Data().gameMicros;
    state->snapshots.push_back(std::move(snapshot));
}

void Session::DropChannelSnapshot() {
    if (SlotState* state = GameSoundState::Current(); state && !state->snapshots.empty())
        state->snapshots.pop_back();
}

// Puts the newest snapshot back without removing it from the history. With an empty history the
// channels end up empty and their old tops are released.
void Session::RestoreChannelSnapshot() {
    SlotState* state = GameSoundState::Current();
    if (!state)
        return;
    const ChannelSnapshot snapshot = state->snapshots.empty() ? ChannelSnapshot{} : state->snapshots.back();
    for (std::size_t i = 0; i < state->channels.size(); ++i) {
        SoundChannel& channel = state->channels[i];
        // Kept before the stack is overwritten, since the old sound must still be compared and
        // released below.
        const ChannelEntry old = channel.Top();
        channel.holdTime = 0.0f;
        channel.entries = i < snapshot.stacks.size() ? snapshot.stacks[i] : std::vector<ChannelEntry>{};
        // Untracked sounds are not brought back: they are peeled off until a tracked entry is on
        // top or the stack is empty.
        while (!channel.entries.empty() && !TrackedIn(*state, channel.entries.back().type)) {
            const std::int32_t type = channel.entries.back().type;
            if (state->extended && channel.index == 1 && (type == 3 || type == 4))
                RestoreDuckedMusic();
            channel.ReleaseEntry(channel.entries.back(), true);
            channel.entries.pop_back();
        }
        // A sound that is on top before and after keeps playing without a restart.
        if (SameTop(old, channel.Top()))
            continue;
        channel.ReleaseEntry(old, true);
        if (!channel.entries.empty()) {
            ChannelEntry& top = channel.entries.back();
            // The instance number stored in the snapshot belongs to an earlier start, so it is
            // replaced by that of the new one.
            top.instance = PlayChannelEntry(top.type, top.sound, top.parameter, top.key);
            channel.currentInstance = top.instance;
        }
    }
    if (state->extended) {
        for (const std::int32_t c : {1, 0, 2, 3})
            SetCategoryVolumeDb(c, snapshot.levels[static_cast<std::size_t>(c)], false);
        state->ducked = snapshot.ducked;
    }
}

// Gives 0 when the request is refused or starts nothing, 1 on success, and the progress or -1 for
// the query action.
std::int32_t Session::PlayOnSlot(std::int32_t slot, std::int32_t sound, std::int32_t parameter,
                                 const vur::ziz::GameObject* object) {
    SlotState* state = GameSoundState::Current();
    if (!state)
        return 0;
    // Cleared first because a value present at the end is taken as the answer of this call.
    state->queryResult.reset();
    if (state->extended)
        return PlayOnSlotExtended(slot, sound, parameter,
                                  {object ? 1u : 0u, object ? World::Objects::TokenOf(object) : 0u});
    if (slot < 0 || static_cast<std::size_t>(slot) >= state->slots.size())
        return 0;
    const SlotDefinition row = state->slots[static_cast<std::size_t>(slot)];
    const SoundType* record = state->Type(row.type);
    if (row.action == 0 || !record || (SessionDetail::Rewinding() && !row.duringRewind))
        return 0;
    if (slot == 5)
        state->lastSound[4] = 0;
    std::int32_t& last = state->lastSound[static_cast<std::size_t>(row.type)];
    // Sound 0 stands for the type's remembered sound. With 42 remembered, a play with 0 plays 42,
    // while an update with 0 forgets it and returns 1, after which a play with 0 returns 0.
    if (sound == 0 && row.action == 1) {
        if (last == 0)
            return 0;
        sound = last;
    } else if (sound == 0 && row.action == 3) {
        last = 0;
        return 1;
    } else if (row.action == 1 || row.action == 3) {
        last = sound;
    }
    // Takes off tops that have ended, so the transitions below are not judged against a finished
    // sound.
    StepGameSound(0.0f);
    // A streamed event of a channel-5 type goes to slots 29 and 28 instead, and the second call
    // gives the result. This stands before soundsEnabled is changed, so the inner calls save and
    // restore the caller's setting.
    if (row.action == 1 && record->channel == 5 && IsStreamedEvent(static_cast<std::uint32_t>(sound))) {
        PlayOnSlot(29, sound, parameter, object);
        return PlayOnSlot(28, sound, parameter, object);
    }
    if (record->noParameter)
        parameter = -1;
    const SoundKey key = object ? SoundKey::Object(World::Objects::TokenOf(object)) : SoundKey{};
    // Mode 1 reaches channel 0, mode 2 the first four, and other modes none.
    const std::size_t count = row.channelMode == 1 ? 1 : row.channelMode == 2 ? 4 : 0;
    const bool enabled = state->soundsEnabled;
    // Sounds are switched on for the length of the loop and set back after it; a return added in
    // between would leave them on.
    state->soundsEnabled = true;
    state->lastStarted = -1;
    bool started = false;
    for (std::size_t c = 0; c < count && c < state->channels.size(); ++c) {
        SoundChannel& channel = state->channels[c];
        // Reset so that a value other than -1 after the action means that this call started
        // something here.
        channel.currentInstance = -1;
        const bool own = record->channel == channel.index;
        bool go = true;
        switch (row.action) {
        case 1:
            go = PlayOnChannel(*state, channel, row.type, sound, parameter, key);
            break;
        case 2:
            if (own) {
                if (channel.Top().type == row.type)
                    channel.TakeTop(false, true);
                channel.RemoveType(row.type);
            }
            break;
        case 3:
            if (own)
                channel.UpdateEntries(row.type, sound, parameter, key);
            break;
        case 5:
            // The snapshot must be saved before the first channel is cleared, and once only, since
            // later rounds would record emptied stacks. Suspending then keeps the step from
            // changing the history until action 6.
            if (c == 0) {
                SaveChannelSnapshot();
                state->suspended = true;
            }
            channel.Clear();
            break;
        case 4:
            channel.Clear();
            break;
        case 6:
            // The restore covers all channels at once, so it runs in the first round alone; the
            // snapshot has then served its purpose and is dropped.
            if (c == 0) {
                state->suspended = false;
                RestoreChannelSnapshot();
                if (!state->snapshots.empty())
                    DropChannelSnapshot();
            }
            break;
        case 7:
            state->queryResult = QueryProgress(*state);
            break;
        default:
            break;
        }
        if (channel.currentInstance != -1) {
            state->lastStarted = channel.currentInstance;
            started = true;
        }
        if (!go)
            break;
    }
    state->soundsEnabled = enabled;
    if (state->queryResult)
        return *state->queryResult;
    if (row.action == 2)
        return 1;
    return started ? 1 : 0;
}

void Session::StepGameSound(float seconds) {
    if (!SessionDetail::Usable())
        return;
    if (Core::CurrentGame() == 0) {
        SessionDetail::StepFirstGameMusic();
        return;
    }
    if (SlotState* state = GameSoundState::Current())
        StepChannels(*state, seconds);
}

} // namespace Engine::Audio
