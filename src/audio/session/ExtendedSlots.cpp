/*
 * Plays, stops and manages sounds through numbered slots on a game sound state marked as extended.
 * PlayOnSlotExtended looks up the slot's row, whose action selects the work, from starting a sound
 * to saving channels or resetting everything. Streamed events and action 2 pass through
 * DispatchExtendedSlot, which picks channels by the row's channel mode and calls ApplyExtendedSlot
 * on each; other events go straight to PlayEvent. The channels, their snapshots, the last sound
 * for each type and lastStarted are shared through the one GameSoundState.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "ai/natives/NativeState.h"
#include "audio/requests/Scheduler.h"
#include "core/AppState.h"
#include "world/rewind/Rewind.h"

#include <cmath>

namespace Engine::Audio {
namespace {

using ExtendedState = Session::GameSoundState;

// Callers may pass this for no sound; PlayOnSlotExtended turns it into -1, the value its later
// tests look for.
constexpr std::int32_t NoSound = 0x0FFFFFFF;

// Counts states 3 and 4 only, whereas SessionDetail::Rewinding() also counts 5.
bool RewindRuns() {
    const World::Rewind::Clock* clock = World::Rewind::Current();
    return clock && (clock->state == 3 || clock->state == 4);
}

// The channels a row acts on: all five, the type's own, or the weakest of channels 0 to 3 (a releasing
// channel counts 1, else its top's priority; channel 0 at most 9; a choice of channel 0 whose top has
// priority 9 or more is none).
std::vector<std::size_t> ChosenChannels(const ExtendedState& state, const Session::SlotDefinition& row) {
    std::vector<std::size_t> chosen;
    const Session::SoundType* type = state.Type(row.type);
    if (row.channelMode == 2) {
        for (std::size_t c = 0; c < state.channels.size(); ++c)
            chosen.push_back(c);
    } else if (row.channelMode == 3) {
        // A type assigned outside channels 0 to 4, such as to channel 6, gets no channel in this
        // mode.
        if (type && type->channel >= 0 && type->channel < 5)
            chosen.push_back(static_cast<std::size_t>(type->channel));
    } else if (row.channelMode == 4 && state.channels.size() >= 4) {
        const auto priority = [&state](std::size_t c) {
            const Session::SoundType* top = state.Type(state.channels[c].Top().type);
            return top ? top->priority : 0;
        };
        const auto strength = [&](std::size_t c) {
            if (state.channels[c].releaseLeft > 0.0f)
                return 1;
            return c == 0 ? std::min(priority(0), 9) : priority(c);
        };
        // Ties keep the lower channel. With top priorities 12, 5, 5 and 7 and nothing releasing,
        // the strengths are 9, 5, 5 and 7, and channel 1 is chosen.
        std::size_t candidate = strength(0) <= strength(1) ? 0 : 1;
        for (const std::size_t c : {std::size_t{2}, std::size_t{3}})
            if (strength(c) < strength(candidate))
                candidate = c;
        // The cap can make channel 0 the weakest although its top is strong: with priorities 12,
        // 10, 11 and 10 it wins at 9, and then nothing is chosen.
        if (!(candidate == 0 && priority(0) >= 9))
            chosen.push_back(candidate);
    }
    return chosen;
}

std::int32_t DispatchExtendedSlot(ExtendedState& state, std::int32_t slot, std::int32_t sound,
                                  std::int32_t parameter, Session::SoundKey key) {
    const Session::SlotDefinition row = state.slots[static_cast<std::size_t>(slot)];
    // Type 11 ignores the caller's key, so its entries share one fixed key.
    if (row.type == 11)
        key = {2, 0};
    const bool enabled = state.soundsEnabled;
    // Forced on for the loop and put back after it, so the loop must not be left by a return.
    state.soundsEnabled = true;
    state.lastStarted = -1;
    std::int32_t result = 1;
    for (const std::size_t c : ChosenChannels(state, row)) {
        Session::SoundChannel& channel = state.channels[c];
        // A channel that refuses leaves the result alone, while one that accepts without a current
        // instance turns it to 0. If several channels start a sound, lastStarted keeps the last
        // one's instance.
        if (!channel.ApplyExtendedSlot(slot, sound, parameter, key))
            continue;
        if (channel.currentInstance != -1)
            state.lastStarted = channel.currentInstance;
        else
            result = 0;
    }
    state.soundsEnabled = enabled;
    // Action 2 takes sounds away, so the lack of a new instance is no failure.
    return row.action == 2 ? 1 : result;
}

// Every entry with exactly the key, in every channel and snapshot, becomes an empty entry.
void ForgetKey(ExtendedState& state, Session::SoundKey key) {
    // Entries are blanked and not erased, so the stacks keep their size and the other entries
    // their positions.
    const Session::ChannelEntry empty{0, -1, -1, {}, -1};
    for (Session::SoundChannel& channel : state.channels)
        for (Session::ChannelEntry& entry : channel.entries)
            if (entry.key == key)
                entry = empty;
    for (Session::ChannelSnapshot& snapshot : state.snapshots)
        for (auto& stack : snapshot.stacks)
            for (Session::ChannelEntry& entry : stack)
                if (entry.key == key)
                    entry = empty;
}

void ResetGameSound(ExtendedState& state) {
    Session::FadeOutAllCategories(0.0f, 0);
    for (Session::SoundChannel& channel : state.channels) {
        // The index must survive the replacement, because ApplyExtendedSlot compares it with the
        // type's own channel.
        const std::int32_t index = channel.index;
        channel = Session::SoundChannel{};
        channel.index = index;
        channel.extended = true;
        channel.release = {0, 0, -1, {}, -1};
    }
    state.lastSound.fill(-1);
    state.snapshots.clear();
    state.journal.clear();
    state.anyChanged = state.suspended = false;
    state.ambienceBlocks = 0;
    state.lastStarted = -1;
    // Must be on before RefreshMusic() below, which starts no music while sounds are disabled.
    state.soundsEnabled = true;
    Session::ClearVoiceQueue();
    AI::Natives::ObjectSoundValues::Current().Clear();
    Session::ResumeSounds(0, std::nullopt, 0.0f);
    Session::RefreshMusic();
    Session::RestoreDuckedMusic();
}

} // namespace

// Applies one slot row to this channel. False means that the channel refused the sound. True
// covers both a change and nothing to do; currentInstance, set to -1 at the start, lets the caller
// tell whether a sound came of it.
bool Session::SoundChannel::ApplyExtendedSlot(std::int32_t slot, std::int32_t sound, std::int32_t parameter,
                                              SoundKey key) {
    GameSoundState* state = GameSoundState::Current();
    currentInstance = -1;
    if (!state)
        return true;
    const SlotDefinition row = state->slots[static_cast<std::size_t>(slot)];
    const SoundType* type = state->Type(row.type);
    const ChannelEntry top = Top();
    if (row.action == 2) {
        if (top.type == row.type)
            TakeTop(false, true);
        return true;
    }
    if (row.action != 1 || !type)
        return true;
    // Repeated calls do not restart a sound: the top stays if it has the same type, sound and key,
    // or the same type and a running hold time. A type with noParameter ignores the key.
    if (top.type == row.type &&
        ((top.sound == sound && (type->noParameter || top.key == key)) || holdTime > 0.0f))
        return true;
    const bool own = type->channel == index;
    // The operation follows from the top's type and the new type: 0 refuses, 2 pushes, 3 removes
    // the top, 4 replaces it, 5 inserts below it, and 6 inserts only if no entry could be updated.
    // Operations 4 to 6 change a channel only if it is the type's own.
    switch (TransitionOperation(2, top.type, row.type)) {
    case 0:
        return false;
    case 2: {
        const bool pushed = Push(row.type, sound, parameter, key);
        holdTime = 1.0f;
        return pushed;
    }
    case 3:
        TakeTop(false, true);
        return true;
    case 4:
        if (own) {
            TakeTop(true, row.type != 6 && row.type != 8);
            Push(row.type, sound, parameter, key);
            holdTime = 1.0f;
        }
        return true;
    case 5:
        if (own)
            InsertBelowTop(row.type, sound, parameter, key);
        return true;
    case 6:
        if (own && !UpdateEntries(row.type, sound, parameter, key))
            InsertBelowTop(row.type, sound, parameter, key);
        return true;
    default:
        return true;
    }
}

// The result is 1 or 0, except for action 7, which returns a progress value or -1.
std::int32_t Session::PlayOnSlotExtended(std::int32_t slot, std::int32_t sound, std::int32_t parameter,
                                         SoundKey key) {
    GameSoundState* state = GameSoundState::Current();
    if (!state || !state->extended)
        return 0;
    // Slot 0 does nothing and gives 1; a negative slot or one past the table gives 0. Past this
    // point slot is a valid index.
    if (slot < 1 || static_cast<std::size_t>(slot) >= state->slots.size())
        return slot == 0 ? 1 : 0;
    if (sound == NoSound)
        sound = -1;
    const SlotDefinition row = state->slots[static_cast<std::size_t>(slot)];
    // A row not meant for rewinds is skipped while one runs, yet the caller still gets 1.
    if (RewindRuns() && !row.duringRewind)
        return 1;
    const SoundType* type = state->Type(row.type);
    if (row.action < 1 || row.action > 10 || !type)
        return 0;
    // Taken only after the type was found, since row.type serves as an index here.
    std::int32_t& last = state->lastSound[static_cast<std::size_t>(row.type)];
    switch (row.action) {
    case 1: {
        // Without a sound the type's last one is used, which action 8 stores; if there is none,
        // nothing starts.
        if (sound == -1) {
            if (last == -1)
                return 0;
            sound = last;
        }
        if (IsStreamedEvent(static_cast<std::uint32_t>(sound))) {
            StepGameSound(0.0f);
            // Channel 6 is not among the five channels, so a streamed event of such a type goes
            // through slot 3's row.
            return DispatchExtendedSlot(*state, type->channel == 6 ? 3 : slot, sound, parameter, key);
        }
        state->lastStarted = -1;
        const ChannelEntry dialogue = state->channels.size() > 1 ? state->channels[1].Top() : ChannelEntry{};
        // While a type 3 entry with this key tops channel 1, an event with the same upper 16 bits
        // is refused: 0x00120003 does not start over 0x00120001.
        if (dialogue.type == 3 && dialogue.key == key &&
            (static_cast<std::uint32_t>(dialogue.sound) >> 16) == (static_cast<std::uint32_t>(sound) >> 16))
            return 0;
        if (!state->soundsEnabled && !row.duringRewind)
            return 0;
        PlayRequest request;
        request.eventId = static_cast<std::uint32_t>(sound);
        request.category = type->category;
        request.key = key;
        request.attachmentKind = type->noParameter ? -1 : parameter;
        request.fadeOverride = type->release;
        request.attach = 1;
        // Journaled only for category 2, and not for rows that also run during a rewind.
        request.journal = !row.duringRewind && type->category == 2 ? 1 : 0;
        state->lastStarted = PlayEvent(request);
        return state->lastStarted != -1 ? 1 : 0;
    }
    case 2:
        StepGameSound(0.0f);
        return DispatchExtendedSlot(*state, slot, sound, parameter, key);
    case 4:
        if (slot == 30) {
            // On slot 30, sound is a 1-based category and parameter a fade in tenths: sound 2 with
            // parameter 5 fades category 1 with 0.5. Other sound values change nothing but still
            // give 1.
            if (sound >= 1 && sound <= 3)
                FadeOutCategory(static_cast<std::uint32_t>(sound - 1), static_cast<float>(parameter) / 10.0f);
            return 1;
        }
        for (SoundChannel& channel : state->channels)
            channel.Clear();
        if (sound == -1)
            AdvanceVoiceMessages();
        FadeOutAllCategories(0.3f, 0);
        RestoreDuckedMusic();
        return 1;
    case 5:
        // The snapshot has to be taken before the channels are cleared, or there would be nothing
        // to restore. Channel 4 is not cleared.
        SaveChannelSnapshot();
        state->suspended = true;
        for (std::size_t c = 0; c < 4 && c < state->channels.size(); ++c)
            state->channels[c].Clear();
        return 1;
    case 6:
        state->suspended = false;
        RestoreChannelSnapshot();
        // Dropped once restored, so that a later resume does not bring it back; the test covers a
        // resume with no snapshot.
        if (!state->snapshots.empty())
            DropChannelSnapshot();
        return 1;
    case 7: {
        if (state->channels.size() < 2 || state->channels[1].Top().type != 4)
            return -1;
        const double progress =
            static_cast<double>(QuerySoundProgress(state->channels[1].Top().instance)) * 1e6;
        // Checked before the cast, because converting a double outside the integer's range is
        // undefined. A progress of 2147 gives 2147000000, while 2148 no longer fits and gives 0.
        if (!std::isfinite(progress) || progress >= 2147483648.0 || progress <= -2147483649.0)
            return 0;
        return static_cast<std::int32_t>(progress);
    }
    case 8:
        last = sound;
        return 1;
    case 9: {
        const SoundKey owner = key.Resolved();
        // Sounds are released by the resolved owner, while ForgetKey compares the key as passed.
        // Category 0, the music, is left playing.
        if (Requests::Scheduler* scheduler = Requests::Scheduler::Current())
            for (const std::int32_t category : {1, 2, 3})
                scheduler->ReleaseObject({owner.OwnerKey(), category, 0});
        ForgetKey(*state, key);
        return 1;
    }
    case 10:
        // On slot 31 sound is a signed change to the count: 1 adds a block and -1 takes one away.
        if (slot == 31)
            state->ambienceBlocks += sound;
        else
            ResetGameSound(*state);
        return 1;
    default:
        return 0;
    }
}

} // namespace Engine::Audio
