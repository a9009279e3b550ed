/*
 * Plays voice lines one after another from a queue and follows the bank sets that voice messages
 * need. OnVoiceMessageEvent adds lines, and StepVoiceLines starts the current one when its time
 * has come, moves on once its sound has ended and prunes old ones. CurrentVoiceLineState steers
 * both. Lines before the current index are finished but stay for some seconds, so that
 * RewindVoiceLines can go back to them. The first game plays a line as an event of its own, the
 * third through a slot, and the two also differ in how they treat failed starts and rewinding.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cstdio>

namespace Engine::Audio {
namespace {

using Queue = Session::VoiceQueue;
using Line = Session::VoiceLine;

constexpr float LineFade = 0.03f;

float Now() {
    return static_cast<float>(Core::Clock::GameSeconds());
}

// Starts the line: the first game plays its sound as a voice at the speaker, the third game on its
// dialogue slot (15).
bool StartLine(Queue& queue, Line& line) {
    if (!queue.firstGame) {
        Session::GameSoundState* state = Session::GameSoundState::Current();
        if (!state || !state->extended || !SessionDetail::Usable())
            return false;
        // Cleared so that the value read after the call can't be the instance of an earlier sound.
        state->lastStarted = -1;
        // The speaker may be gone since the line was queued; the line then plays without an object
        // key.
        const vur::ziz::GameObject* speaker = World::Objects::LiveFromToken(line.speaker);
        if (Session::PlayOnSlotExtended(15, static_cast<std::int32_t>(line.sound), -1,
                                        speaker ? Session::SoundKey::Object(line.speaker)
                                                : Session::SoundKey{}) == 0)
            return false;
        line.instance = state->lastStarted;
        // RewindVoiceLines compares this with the game time to see whether the line's start was
        // undone.
        line.started = Now();
        return line.instance != -1;
    }
    line.instance = -1;
    const Session::GameSoundState* state = Session::GameSoundState::Current();
    if (state && SessionDetail::Usable() && state->soundsEnabled) {
        Session::PlayRequest request;
        request.eventId = line.sound;
        request.category = 1;
        if (line.speaker != 0 && World::Objects::LiveFromToken(line.speaker))
            request.key = Session::SoundKey::Object(line.speaker);
        line.instance = Session::PlayEvent(request);
    }
    if (Session::FirstGameMusic* music = Session::FirstGameMusic::Current())
        music->voiceLinePlaying = true;
    return line.instance != -1;
}

// A streamed line waits while the first game's music uses more than one layer.
bool HeldByMusic(const Line& line) {
    return Session::IsStreamedEvent(line.sound) && Session::PlayingMusicLayers() > 1;
}

std::string MessageBankSet(std::uint32_t number) {
    char name[16];
    // Number 42 gives "VM_00042". Larger numbers use more digits, and the longest, with ten, takes
    // 14 characters with the terminator.
    std::snprintf(name, sizeof name, "VM_%05u", number);
    return name;
}

} // namespace

Session::VoiceQueue* Session::VoiceQueue::Current() {
    return SessionDetail::VoiceQueueStorage().get();
}

std::unique_ptr<Session::VoiceQueue>& SessionDetail::VoiceQueueStorage() {
    // Made empty on first use, so VoiceQueue::Current returns null until an owner puts a queue in.
    static std::unique_ptr<Queue> queue;
    return queue;
}

// Removes the speaker's lines in place and keeps the order of the rest. With speakers A, B, A, C
// and current 2, erasing A leaves B, C and current 1: the line after the erased current one takes
// its place. Token 0 stands for no speaker and erases nothing.
void Session::VoiceQueue::EraseSpeaker(std::uint32_t token) {
    if (token == 0)
        return;
    std::size_t kept = 0;
    // The original index is kept because current itself shrinks during the loop.
    const std::size_t before = current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].speaker == token) {
            if (i < before && current > 0)
                --current;
            continue;
        }
        lines[kept++] = lines[i];
    }
    lines.resize(kept);
}

// Asks for the message's bank set to be loaded or unloaded and leaves the message in a waiting
// state, 2 or 3, which StepVoiceLines completes once the set reports the change.
void Session::VoiceMessage::Play(bool load, bool keepBinding) {
    const std::string name = MessageBankSet(number);
    const std::int32_t loading = load ? 2 : 3;
    SessionDetail::Record* session = SessionDetail::Usable();
    const std::vector<std::string>* names = session ? &session->bankSets : nullptr;
    const auto found =
        names ? std::find(names->begin(), names->end(), name) : std::vector<std::string>::const_iterator{};
    if (!session || found == names->end()) {
        bankSet = 0;
        state = loading;
        return;
    }
    const std::uint32_t current = session->catalog->BankSetState(name);
    using Status = Assets::BankSetStatus;
    // No request is made if the set is already in the wanted state or on its way there.
    const bool ask = load ? current != static_cast<std::uint32_t>(Status::Loading) &&
                                current != static_cast<std::uint32_t>(Status::Loaded)
                          : current != static_cast<std::uint32_t>(Status::Unloading) &&
                                current != static_cast<std::uint32_t>(Status::Unloaded);
    if (ask && !session->catalog->LoadBankSet(name, load)) {
        bankSet = 0;
        state = loading;
        return;
    }
    // Positions are stored from 1, so that 0 can stand for no bank set.
    bankSet = static_cast<std::uint32_t>(found - names->begin() + 1);
    if (!keepBinding)
        RebindBanks();
    state = loading;
}

void Session::QueueVoiceMessage(std::uint32_t number, const std::uint32_t* ids, std::uint32_t count,
                                bool mode) {
    Queue* queue = VoiceQueue::Current();
    // A message is dropped silently if there is no queue, the list is full or ids are announced
    // without a pointer. A null pointer with a count of 0 is accepted.
    if (!queue || queue->messages.size() >= VoiceQueue::MostMessages || (count > 0 && !ids))
        return;
    VoiceMessage message;
    message.number = number;
    message.ids.assign(ids, ids + count);
    // State 0 is usable at once; state 1, which the first game alone can get here, has to go
    // through a load first.
    message.state = queue->firstGame && mode ? 1 : 0;
    queue->messages.push_back(std::move(message));
}

void Session::CancelVoiceMessage(std::uint32_t number) {
    Queue* queue = VoiceQueue::Current();
    if (!queue)
        return;
    auto& messages = queue->messages;
    // The first message with the number goes and the last one fills its place, so the order of
    // messages is not kept.
    const auto it = std::find_if(messages.begin(), messages.end(),
                                 [number](const VoiceMessage& m) { return m.number == number; });
    if (it == messages.end())
        return;
    *it = std::move(messages.back());
    messages.pop_back();
}

// Returns 0 without a current line, 1 while it plays, 2 when it can start, 3 while it has to wait
// and 4 when its sound has ended. It changes nothing, so callers ask again after altering the
// queue.
std::int32_t Session::CurrentVoiceLineState() {
    const Queue* queue = VoiceQueue::Current();
    if (!queue || queue->current >= queue->lines.size())
        return 0;
    const Line& line = queue->lines[queue->current];
    if (line.instance != -1)
        return IsSoundActive(line.instance) ? 1 : 4;
    // The comparison is strict: a line whose start equals the present time still waits.
    if (!(Now() > line.start))
        return 3;
    if (queue->firstGame && HeldByMusic(line))
        return 3;
    const GameSoundState* state = GameSoundState::Current();
    if (!queue->firstGame && state && state->extended && state->channels.size() > 1 &&
        state->channels[1].Top().type == 4)
        return 3; // a long dialogue holds the queue
    return 2;
}

void Session::ResizeVoiceLines(std::size_t count) {
    if (Queue* queue = VoiceQueue::Current())
        queue->lines.resize(count);
}

// Skips what is queued. Of three lines with the second current, a playing one is faded and kept,
// so that the step can see it end, and the third is dropped; if the second isn't playing, it goes
// too.
void Session::AdvanceVoiceMessages() {
    Queue* queue = VoiceQueue::Current();
    const std::int32_t state = CurrentVoiceLineState();
    if (!queue || state == 0)
        return;
    if (state == 1) {
        FadeOutSound(queue->lines[queue->current].instance, LineFade);
        ResizeVoiceLines(queue->current + 1);
    } else {
        ResizeVoiceLines(queue->current);
    }
}

// Mode 0 adds the line at the end. Mode 1 fades the playing line and puts the new one next. Modes
// 2 and 3 drop the waiting lines first; 2 also fades the playing one, while 3 lets it finish.
void Session::OnVoiceMessageEvent(const vur::ziz::GameObject* speaker, std::uint32_t sound, std::int32_t mode,
                                  float delaySeconds) {
    Queue* queue = VoiceQueue::Current();
    if (!queue || mode < 0 || mode > 3)
        return;
    const std::int32_t state = CurrentVoiceLineState();
    bool playing = false;
    if (mode == 2 || mode == 3) {
        if (state == 1) {
            if (mode == 2)
                FadeOutSound(queue->lines[queue->current].instance, LineFade);
            ResizeVoiceLines(queue->current + 1);
        } else if (state != 0) {
            ResizeVoiceLines(queue->current);
        }
        // Asked again because the resize may have removed the current line.
        playing = CurrentVoiceLineState() == 1;
    } else {
        playing = state == 1;
        if (mode == 1 && playing)
            FadeOutSound(queue->lines[queue->current].instance, LineFade);
    }
    // With no line left to play, the finished ones are cleared and the new line becomes the
    // current one at index 0.
    if (queue->current >= queue->lines.size()) {
        queue->lines.clear();
        queue->current = 0;
    }
    if (queue->lines.size() >= queue->MostLines())
        return;
    const float now = Now();
    // Mode 1 inserts behind a playing line, or before the current one if that hasn't started. With
    // current 1 playing among four lines, the new line gets index 2 and the old 2 and 3 move up.
    const std::size_t at = mode == 1 ? queue->current + (playing ? 1 : 0) : queue->lines.size();
    for (std::size_t i = at; i < queue->lines.size(); ++i)
        queue->lines[i].start = now;
    Line line;
    line.speaker = World::Objects::TokenOf(speaker);
    line.sound = sound;
    line.start = now + delaySeconds;
    line.delay = delaySeconds;
    line.queued = now;
    queue->lines.insert(queue->lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, queue->lines.size())),
                        line);
}

void Session::StepVoiceLines() {
    Queue* queue = VoiceQueue::Current();
    if (!queue)
        return;
    SessionDetail::Record* session = SessionDetail::Usable();
    // Stands before the hold and pause checks, so bank sets that finish loading meanwhile are
    // still noticed.
    if (queue->firstGame && session)
        for (VoiceMessage& message : queue->messages) {
            const std::uint32_t state = BankSetStateAt(static_cast<std::int32_t>(message.bankSet));
            if (message.state == 2 && state == 3)
                message.state = 4;
            else if (message.state == 3 && state == 1)
                message.state = 1;
        }
    if (queue->hold)
        return;
    // During a pause the queue stands still, and a silenced line is not taken for an ended one.
    if (const SessionDetail::Record* any = SessionDetail::Global().get())
        if (!ApplicationActive() || any->debugPause || any->moviePause || any->categorySuspend[1] != 0)
            return;
    const float now = Now();
    std::int32_t state = CurrentVoiceLineState();
    if (state == 2) {
        // After a failed start the third game gives the line up, while the first game leaves it
        // current and tries again on the next step.
        if (!StartLine(*queue, queue->lines[queue->current]) && !queue->firstGame)
            ++queue->current;
    } else if (state == 4) {
        queue->lines[queue->current].instance = -1;
        ++queue->current;
        if (queue->firstGame)
            if (FirstGameMusic* music = FirstGameMusic::Current())
                music->voiceLinePlaying = false;
        if (queue->current < queue->lines.size()) {
            Line& next = queue->lines[queue->current];
            // The delay counts from the end of the previous line: with a delay of 0.5 and an end
            // at 20.0, the next line may start after 20.5.
            next.start = next.delay + now;
            if (CurrentVoiceLineState() == 2 && !StartLine(*queue, next) && !queue->firstGame)
                ++queue->current;
        }
    }
    const float oldest = now - (queue->firstGame ? 13.0f : 10.5f);
    std::size_t prune = 0;
    // The lines are counted here but erased from the front, which relies on finished lines
    // standing oldest first. The count can't exceed current, so the subtraction below doesn't
    // wrap: current 3 with two pruned becomes 1.
    for (std::size_t i = 0; i < queue->current && i < queue->lines.size(); ++i)
        if ((queue->firstGame ? queue->lines[i].queued : queue->lines[i].start) < oldest)
            ++prune;
    queue->lines.erase(queue->lines.begin(), queue->lines.begin() + static_cast<std::ptrdiff_t>(prune));
    queue->current -= prune;
}

void Session::RewindVoiceLines() {
    Queue* queue = VoiceQueue::Current();
    if (!queue)
        return;
    const float now = static_cast<float>(static_cast<double>(Core::Clock::Data().gameMicros) * 0.000001);
    auto& lines = queue->lines;
    if (queue->firstGame) {
        // Lines queued after the rewound time have not happened yet.
        lines.erase(
            std::remove_if(lines.begin(), lines.end(), [now](const Line& l) { return l.queued > now; }),
            lines.end());
        // Holds if the loop finds every remaining line finished: the index then stands past the
        // end.
        queue->current = lines.size();
        const SessionDetail::Record* session = SessionDetail::Usable();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Line& line = lines[i];
            if (line.start > now) {
                queue->current = i;
                break;
            }
            double duration = 0.0;
            // An unknown event leaves the duration at 0 and an unknown length gives -1; both make
            // a line that was due count as finished.
            if (session)
                if (const auto event = session->catalog->FindEvent(line.sound))
                    duration = session->scheduler->NodeItemDuration(*event).value_or(-1.0);
            // A line is started again if less than 80 % of it had passed. With a start at 10 and a
            // duration of 5, that is before 14; later it counts as heard.
            if (now < line.start + 0.8 * duration) {
                queue->current = i;
                if (!HeldByMusic(line))
                    StartLine(*queue, line);
                break;
            }
        }
        return;
    }
    queue->hold = false;
    // Nothing else is needed unless the current line began after the rewound time; otherwise it
    // keeps playing.
    if (queue->current >= lines.size() || lines[queue->current].instance == -1 ||
        !(lines[queue->current].started > now))
        return;
    // Going backwards keeps an erase from shifting lines still to be visited, and leaves the
    // earliest undone line as the current one. At time 10, a line started at 8 stays finished, one
    // started at 11 becomes current without an instance, and one queued at 12 is erased.
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].queued > now) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < queue->current)
                --queue->current;
        } else if (lines[i].started > now) {
            lines[i].instance = -1;
            queue->current = i;
        }
    }
    queue->current = std::min(queue->current, lines.size());
    PlayOnSlot(16, -1, -1, nullptr);
}

void Session::ClearVoiceQueue() {
    if (Queue* queue = VoiceQueue::Current()) {
        queue->lines.clear();
        queue->messages.clear();
        queue->current = 0;
        queue->hold = false;
    }
}

bool Session::IsVoiceMessageUsable(std::uint32_t number) {
    const Queue* queue = VoiceQueue::Current();
    if (!queue)
        return false;
    return std::any_of(queue->messages.begin(), queue->messages.end(), [number](const VoiceMessage& m) {
        return m.number == number && (m.state == 0 || m.state == 4);
    });
}

// Without a usable session or a queue nothing counts as pending. A line that still waits for its
// start does.
bool Session::NoVoiceLinePending() {
    const Queue* queue = VoiceQueue::Current();
    return !SessionDetail::Usable() || !queue || queue->current >= queue->lines.size();
}

} // namespace Engine::Audio
