/*
 * Runs each sound channel as a small stack whose last entry is the one meant to be heard. Pushing
 * an entry lets go of the sound it covers and starts the new one, and taking the top off can start
 * the entry below again, so covered entries keep what they need to replay. ReleaseEntry may keep
 * one fading sound per channel beside the stack. The channels share the current game state: the
 * count of busy channels, the lowered music level and the alternating music key.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include <algorithm>

namespace Engine::Audio {
namespace {

using Channel = Session::SoundChannel;

Session::GameSoundState* CurrentState() {
    return Session::GameSoundState::Current();
}

std::size_t MostEntries() {
    const Session::GameSoundState* state = CurrentState();
    return state && state->extended ? 4 : 3;
}

bool TrackedType(std::int32_t type) {
    const Session::GameSoundState* state = CurrentState();
    const Session::SoundType* record = state ? state->Type(type) : nullptr;
    return record && record->tracked;
}

bool Extended() {
    const Session::GameSoundState* state = CurrentState();
    return state && state->extended;
}

std::int32_t CategoryOf(std::int32_t type) {
    const Session::GameSoundState* state = CurrentState();
    const Session::SoundType* record = state ? state->Type(type) : nullptr;
    return record ? record->category : -1;
}

// The third game's dialogue channel (1) lowers the music while a type 3 or 4 plays on it.
bool Ducks(const Channel& channel, std::int32_t type) {
    return Extended() && channel.index == 1 && (type == 3 || type == 4);
}

// Starts the entry on the channel: its id goes into the entry and is the channel's current instance.
void StartTop(Channel& channel) {
    // The stack must not be empty here. A refused start leaves -1 in the entry, which stays on the
    // stack, and ReleaseEntry later skips it.
    Session::ChannelEntry& top = channel.entries.back();
    top.instance = Session::PlayChannelEntry(top.type, top.sound, top.parameter, top.key);
    channel.currentInstance = top.instance;
}

} // namespace

const Session::SoundType* Session::GameSoundState::Type(std::int32_t type) const {
    if (type < 0 || static_cast<std::size_t>(type) >= types.size())
        return nullptr;
    return &types[static_cast<std::size_t>(type)];
}

// A channel counts once for its stack, however deep, and once more while a release runs: three
// entries with 0.5 s of release left count 2.
std::size_t Session::GameSoundState::BusyCount() const {
    std::size_t busy = 0;
    for (const SoundChannel& channel : channels)
        busy += (channel.entries.empty() ? 0 : 1) + (channel.releaseLeft > 0.0f ? 1 : 0);
    return busy;
}

std::int32_t Session::PlayChannelEntry(std::int32_t type, std::int32_t sound, std::int32_t parameter,
                                       SoundKey key) {
    GameSoundState* state = CurrentState();
    const SoundType* record = state ? state->Type(type) : nullptr;
    if (!record || sound == (state->extended ? -1 : 0))
        return -1;
    PlayRequest request;
    request.eventId = static_cast<std::uint32_t>(sound);
    request.category = record->category;
    request.fadeOverride = record->fadeIn;
    request.attach = 1;
    if (state->extended) {
        // Category 0 swaps between keys 3 and 4. With the toggle off, type 5 gets key 3 and turns
        // it on; type 6 then also gets key 3, the one last handed out, while the next type 5 gets
        // key 4. Types 6 and 8 never flip the toggle.
        if (record->category == 0) {
            if (type == 6 || type == 8) {
                key = {state->musicKeyToggle ? 3u : 4u, 0};
            } else {
                key = {state->musicKeyToggle ? 4u : 3u, 0};
                state->musicKeyToggle = !state->musicKeyToggle;
            }
        }
        if (!state->soundsEnabled)
            return -1;
        request.key = key;
        request.attachmentKind = parameter;
        request.journal = record->category == 2 ? 1 : 0;
        return PlayEvent(request);
    }
    if (record->category == 0 || parameter == -1) {
        parameter = -1;
        key = {2, 0};
    }
    request.key = key;
    request.attachmentKind = parameter;
    // The flag is up only while PlayEvent runs, so code reached from that call can see that a
    // channel is starting the sound.
    state->startingChannel = true;
    const std::int32_t id = PlayEvent(request);
    state->startingChannel = false;
    return id;
}

void Session::RestoreDuckedMusic() {
    GameSoundState* state = CurrentState();
    if (!state || !state->ducked)
        return;
    if (CategoryVolumes() && HasScheduler())
        SetCategoryVolumeDb(0, state->savedMusicLevel, false);
    state->ducked = false;
}

void Session::SoundChannel::ReleaseEntry(const ChannelEntry& entry, bool force) {
    GameSoundState* state = CurrentState();
    const SoundType* record = state ? state->Type(entry.type) : nullptr;
    if (!record || entry.instance == -1 || (record->finishWhenSuperseded && !force) ||
        !IsSoundActive(entry.instance))
        return;
    const std::size_t busyLimit = state->extended ? 6 : 3;
    // The channel has one release place. With it free and fewer than 3 busy, a type 2 sound in the
    // first games fades there for 2 s; otherwise it is faded with -1 and not kept.
    if (record->release > 0.0f && releaseLeft <= 0.0f && state->BusyCount() < busyLimit) {
        release = entry;
        FadeOutSound(entry.instance, record->release);
        releaseLeft = record->release;
        return;
    }
    FadeOutSound(entry.instance, -1.0f);
}

bool Session::SoundChannel::Push(std::int32_t type, std::int32_t sound, std::int32_t parameter,
                                 SoundKey key) {
    GameSoundState* state = CurrentState();
    if (!state || entries.size() >= MostEntries())
        return false;
    // The level is saved only when not already lowered. From -10 dB a type 3 sets -14; saving
    // again at that point would make -14 the level restored later.
    if (Ducks(*this, type) && !state->ducked) {
        state->savedMusicLevel = CategoryVolumeDb(0);
        SetCategoryVolumeDb(0, state->savedMusicLevel - (type == 3 ? 4.0f : 6.0f), false);
        state->ducked = true;
    }
    if (state->extended && CategoryOf(type) == 0)
        key = {3, 0};
    entries.push_back({type, sound, parameter, key, -1});
    // The new entry is already on the stack and counted. Each pass ends a running release first,
    // and failing that drops the top with the lowest priority. With tops of priority 8, 2 and 3
    // elsewhere, a new type 10 on channel 2 has priority 0, so it is itself the victim and Push
    // returns false.
    if (!state->extended) {
        bool removed = false;
        while (state->BusyCount() >= 4 && !removed) {
            Channel* victim = nullptr;
            for (Channel& c : state->channels)
                if (c.releaseLeft > 0.0f) {
                    victim = &c;
                    break;
                }
            if (!victim) {
                std::int32_t lowest = 9;
                for (Channel& c : state->channels) {
                    const SoundType* top = state->Type(c.Top().type);
                    const std::int32_t priority = top ? top->priority : 9;
                    if (priority < lowest) {
                        lowest = priority;
                        victim = &c;
                    }
                }
            }
            if (!victim) {
                entries.pop_back();
                removed = true;
            } else if (victim->releaseLeft > 0.0f) {
                FadeOutSound(victim->release.instance, -1.0f);
                victim->releaseLeft = 0.0f;
            } else if (victim == this) {
                entries.pop_back();
                removed = true;
            } else {
                victim->TakeTop(false, true);
            }
        }
        if (removed) {
            // The entry underneath is the top again and is restarted only if its sound is no
            // longer active.
            if (!entries.empty() && !IsSoundActive(entries.back().instance))
                StartTop(*this);
            return false;
        }
    }
    if (entries.size() > 1)
        ReleaseEntry(entries[entries.size() - 2], false);
    StartTop(*this);
    if (TrackedType(type))
        changed = true;
    return true;
}

// Returns whether an entry was removed. Unless noReplay is set, the entry below starts as a new
// instance with its type's fade-in.
bool Session::SoundChannel::TakeTop(bool noReplay, bool force) {
    if (entries.empty())
        return false;
    const ChannelEntry top = entries.back();
    if (TrackedType(top.type))
        changed = true;
    if (Ducks(*this, top.type))
        RestoreDuckedMusic();
    ReleaseEntry(top, force);
    entries.pop_back();
    if (!entries.empty() && !noReplay)
        StartTop(*this);
    return true;
}

// Only the stack changes here: entries go at any depth, but no sound is faded out or started.
void Session::SoundChannel::RemoveType(std::int32_t type) {
    const std::size_t before = entries.size();
    std::erase_if(entries, [type](const ChannelEntry& e) { return e.type == type; });
    if (entries.size() != before && TrackedType(type))
        changed = true;
}

bool Session::SoundChannel::InsertBelowTop(std::int32_t type, std::int32_t sound, std::int32_t parameter,
                                           SoundKey key) {
    if (entries.size() >= MostEntries())
        return false;
    if (Extended() && CategoryOf(type) == 0)
        key = {3, 0};
    const ChannelEntry entry{type, sound, parameter, key, -1};
    const GameSoundState* state = CurrentState();
    // Extended games insert at the bottom, so A, B, C becomes X, A, B, C; the others insert just
    // under the top, so A, B becomes A, X, B. On an empty stack the entry becomes the top but is
    // not started.
    if (state && state->extended)
        entries.insert(entries.begin(), entry);
    else
        entries.insert(entries.empty() ? entries.end() : entries.end() - 1, entry);
    if (TrackedType(type))
        changed = true;
    return true;
}

// Rewrites entries in place without restarting their sounds. A match returns true even when
// nothing differed, but only a difference on a tracked type sets changed.
bool Session::SoundChannel::UpdateEntries(std::int32_t type, std::int32_t sound, std::int32_t parameter,
                                          SoundKey key) {
    bool matched = false, differed = false;
    for (ChannelEntry& entry : entries) {
        if (entry.type != type)
            continue;
        matched = true;
        differed = differed || entry.sound != sound || entry.parameter != parameter || !(entry.key == key);
        entry.sound = sound;
        entry.parameter = parameter;
        entry.key = key;
    }
    if (differed && TrackedType(type))
        changed = true;
    return matched;
}

// Empties from the top without replaying what lies below. A release begun here can outlast the
// entries, so the channel may still count as busy.
void Session::SoundChannel::Clear() {
    while (!entries.empty()) {
        const ChannelEntry top = entries.back();
        if (TrackedType(top.type))
            changed = true;
        if (Ducks(*this, top.type))
            RestoreDuckedMusic();
        ReleaseEntry(top, true);
        entries.pop_back();
    }
}

} // namespace Engine::Audio
