// Voice messages as scripts use them: a message is declared with its line numbers and cancelled by id,
// its bank set is loaded, unloaded or switched to (first game), and its lines are queued for the selected
// object to speak. Every native acts only while the audio session is usable; a message is looked up by
// id, the first one found.
#include "ai/natives/Adapter.h"
#include "ai/natives/audio/AudioNativeRows.h"

#include "archive/CampaignOverlays.h"
#include "audio/session/Session.h"
#include "core/AppState.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Engine::AI::Natives {
namespace {

using Audio::Session;

Session::VoiceMessage* MessageWithId(std::int32_t id) {
    Session::VoiceQueue* queue = Session::VoiceQueue::Current();
    if (!Session::HasScheduler() || !queue)
        return nullptr;
    const auto found = std::find_if(queue->messages.begin(), queue->messages.end(),
                                    [id](const Session::VoiceMessage& m) {
                                        return m.number == static_cast<std::uint32_t>(id);
                                    });
    return found == queue->messages.end() ? nullptr : &*found;
}

bool Speakable(const Session::VoiceMessage& message) {
    return message.state == 0 || message.state == 4;
}

// The count is bounded by what the script's array holds.
void QueueVoiceMessage(std::int32_t id, std::int32_t count, RefArray<std::int32_t> numbers) {
    if (!Session::HasScheduler())
        return;
    if (count != 0 && !numbers.at)
        return;
    const std::uint32_t taken = std::min(static_cast<std::uint32_t>(std::max(count, 0)), numbers.count);
    std::vector<std::uint32_t> ids(taken);
    for (std::uint32_t i = 0; i < taken; ++i)
        ids[i] = static_cast<std::uint32_t>(numbers.Get(i));
    Session::QueueVoiceMessage(static_cast<std::uint32_t>(id), ids.data(), taken, false);
}

void CancelVoiceMessage(std::int32_t id) {
    if (Session::HasScheduler())
        Session::CancelVoiceMessage(static_cast<std::uint32_t>(id));
}

void SendVoiceMessageEvent(std::int32_t id, std::int32_t index, std::int32_t kind, float time,
                           Selected selected) {
    const Session::VoiceMessage* message = MessageWithId(id);
    if (!message || !Speakable(*message) || index < 0 || static_cast<std::size_t>(index) >= message->ids.size())
        return;
    const std::int32_t number = message->ids[static_cast<std::size_t>(index)];
    if (number != 0)
        Session::OnVoiceMessageEvent(selected.object, static_cast<std::uint32_t>(number), kind, time);
}

void StartVoiceMessage(std::int32_t id) {
    if (Session::VoiceMessage* message = MessageWithId(id); message && (message->state == 1 || message->state == 3))
        message->Play(true, false);
}

void StopVoiceMessage(std::int32_t id) {
    if (Session::VoiceMessage* message = MessageWithId(id); message && message->state == 4)
        message->Play(false, false);
}

// Every other loaded message is unloaded and this one loaded, the banks rebound once at the end.
void SwitchVoiceMessage(std::int32_t id) {
    Session::VoiceQueue* queue = Session::VoiceQueue::Current();
    if (!Session::HasScheduler() || !queue || !queue->firstGame)
        return;
    for (Session::VoiceMessage& message : queue->messages)
        if (message.state == 4 && message.number != static_cast<std::uint32_t>(id))
            message.Play(false, true);
    if (Session::VoiceMessage* message = MessageWithId(id); message && (message->state == 1 || message->state == 3))
        message->Play(true, true);
    Session::RebindBanks();
}

std::int32_t TestVoiceMessageState(std::int32_t id) {
    const Session::VoiceMessage* message = MessageWithId(id);
    return message && Speakable(*message) ? 1 : 0;
}

void VoiceMessageEvent(std::int32_t value, std::int32_t kind, float time, Selected selected) {
    if (Session::HasScheduler())
        Session::OnVoiceMessageEvent(selected.object, static_cast<std::uint32_t>(value), kind, time);
}

void VoiceMessageEventDropping(std::int32_t value, std::int32_t kind, float time, Dropped, Selected selected) {
    VoiceMessageEvent(value, kind, time, selected);
}

std::int32_t AreVoiceMessagesDone() {
    return Session::NoVoiceLinePending() ? 1 : 0;
}

void AdvanceVoiceMessages() {
    if (Session::HasScheduler())
        Session::AdvanceVoiceMessages();
}

// The third game's: outside its second campaign the queue holds and a playing line fades to 0.03.
void DuckVoiceMessage() {
    constexpr std::uint32_t SecondCampaign = 2;
    constexpr float DuckedVolume = 0.03f;
    Session::VoiceQueue* queue = Session::VoiceQueue::Current();
    if (Core::CurrentGame() != 2 || !Session::HasScheduler() || !queue)
        return;
    if (vur::Archive::CurrentCampaign() == SecondCampaign) {
        Session::AdvanceVoiceMessages();
        return;
    }
    queue->hold = true;
    if (Session::CurrentVoiceLineState() == 1)
        Session::SetSoundVolume(queue->lines[queue->current].instance, DuckedVolume);
}

constexpr NativeRow VoiceMessageTable[] = {
    Row<QueueVoiceMessage>(15843, Game0 | Game2),
    Row<CancelVoiceMessage>(15844, Game0 | Game2),
    Row<SendVoiceMessageEvent, Selection::Reset>(15845, Game0),
    Row<AreVoiceMessagesDone>(15846, Game0 | Game2),
    Row<StartVoiceMessage>(15847, Game0),
    Row<StopVoiceMessage>(15848, Game0),
    Row<SwitchVoiceMessage>(15849, Game0),
    Row<TestVoiceMessageState>(15850, Game0),
    Row<AdvanceVoiceMessages>(15851, Game0),
    Row<DuckVoiceMessage>(15851, LaterGames),
    Row<VoiceMessageEvent, Selection::Reset>(15853, Game0),
    Row<VoiceMessageEventDropping, Selection::Reset>(15853, Game2),
};

} // namespace

NativeRows VoiceMessageRows() {
    return VoiceMessageTable;
}

} // namespace Engine::AI::Natives
