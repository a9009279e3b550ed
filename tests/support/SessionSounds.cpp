/*
 * Writes a bank and its sound files for the given events, opens a session on them, and builds a
 * history of the sounds that session starts. The history is polled: Played() copies entries of the
 * session's list it has not seen yet, so End and Close call it before they make sounds leave that
 * list. A test that runs updates itself needs the same order. The session is reached through
 * static calls, so it is shared with the code under test.
 */
#include "support/SessionSounds.h"

#include "audio/requests/Scheduler.h"
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"
#include "support/AudioAssetKit.h"
#include "support/AudioBankWriter.h"
#include "support/EventGraphKit.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Karnwick::Testing {
namespace {

using Engine::Audio::Session;

// The key-level node the held events switch to; an id no caller plays.
constexpr std::uint32_t HeldTarget = 0x7FFFFFF1u;

} // namespace

SessionSounds::SessionSounds(int game, std::vector<std::uint32_t> events,
                             const std::vector<std::uint32_t>& streamed)
    : kit_(game), events_(std::move(events)) {
    AudioBankWriter bank(game);
    std::uint32_t items = 0;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        if (std::find(streamed.begin(), streamed.end(), events_[i]) != streamed.end()) {
            // Short names, which every format's name field takes.
            const std::string file = "t" + std::to_string(items) + ".raw";
            // The number advances for streamed events alone, so files stay consecutive: with the
            // first and third of three events streamed, they are t0.raw and t1.raw.
            AddStreamedTone(bank, events_[i], items++, file);
            kit_.Folder().Sound("sound/" + file, PcmTone(440.0, 44000, StreamedToneFrames));
        } else {
            bank.Event(HoldSwitch(events_[i], 1));
        }
        // The shared target goes in once, after the first event, or alone below when there are no
        // events, so the bank always has a node.
        if (i == 0)
            bank.Event(KeyLevelNode(HeldTarget, 0.0f));
    }
    if (events_.empty())
        bank.Event(KeyLevelNode(HeldTarget, 0.0f));
    // Three-character bank names, which every format takes.
    kit_.Project().BankSet("all", {"hld"});
    kit_.Folder().Sound("sound/hld.sb0", bank.Build().bytes);
    kit_.WriteFolder();
    ready_ = Open();
}

SessionSounds::~SessionSounds() = default;

bool SessionSounds::Open() {
    // Bank sets load only if the start succeeded. The folder was written by the constructor, so
    // reopening after Close needs no new files.
    ready_ = kit_.Start() && kit_.LoadBankSets({"all"});
    return ready_;
}

void SessionSounds::Close() {
    Played();
    Session::Destroy();
    ready_ = false;
}

const std::vector<SessionSounds::Started>& SessionSounds::Played() {
    const Engine::Audio::Requests::Scheduler* scheduler = Engine::Audio::Requests::Scheduler::Current();
    for (const auto& [id, entry] : Session::Sounds()) {
        // The instance id is the identity here: a sound whose id is already in the history is not
        // added again.
        const bool known = std::any_of(played_.begin(), played_.end(),
                                       [id = id](const Started& s) { return s.id == id; });
        if (known)
            continue;
        Started started;
        started.id = id;
        // The event id comes from the live request, so it stays 0 when there is no scheduler or
        // the request can't be described.
        if (scheduler)
            if (const auto description = scheduler->DescribeRequest(entry.handle))
                started.eventId = description->rootEventId;
        started.token = entry.key.kind == 1 ? entry.key.value : 0;
        started.category = entry.category;
        played_.push_back(started);
    }
    return played_;
}

std::vector<std::uint32_t> SessionSounds::Events() {
    std::vector<std::uint32_t> events;
    for (const Started& s : Played())
        events.push_back(s.eventId);
    return events;
}

void SessionSounds::End(std::int32_t id) {
    // Recorded first, because the zero-length fade and the update that follows make the session
    // forget the sound.
    Played();
    Session::FadeOutSound(id, 0.0f);
    Session::UpdateRequests(0.0);
}

bool SessionSounds::Fading(std::int32_t id) {
    const Engine::Audio::Requests::Scheduler* scheduler = Engine::Audio::Requests::Scheduler::Current();
    for (const auto& [sound, entry] : Session::Sounds())
        if (sound == id && scheduler) {
            const auto it = scheduler->requests.find(entry.handle);
            // A request the scheduler no longer has counts as ended, not fading.
            return it != scheduler->requests.end() && (it->second.fadingOut || it->second.stopRequested);
        }
    return false;
}

std::int32_t SessionSounds::PlayAs(std::int32_t id) {
    std::int64_t& next = Engine::Audio::SessionDetail::NextSoundId();
    const std::int64_t saved = next;
    // The counter is lent out for one play: if it stood at 12, PlayAs(500) starts sound 500 and
    // the next ordinary sound still gets 12.
    next = id;
    Session::PlayRequest request;
    request.eventId = events_.empty() ? 0 : events_.front();
    const std::int32_t started = Session::PlayEvent(request);
    next = saved;
    Played();
    return started;
}

} // namespace Karnwick::Testing
