/*
 * Starts catalog events as sounds and hands out their ids. PlayEventAt and PlayListEntry turn a
 * game call into a PlayRequest, after first offering streamed events to the sound slots. PlayEvent
 * checks the request, Start passes it to the scheduler and keeps a SoundEntry under the new id,
 * and Journal notes the result. CreateGameSoundTables builds the tables behind this and
 * ReleaseGameSound drops them; without them PlayEventAt and PlayListEntry refuse with -1, while
 * PlayEvent can still start a sound but journals nothing.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "world/components/framework/Modifier.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <chrono>
#include <memory>

namespace Engine::Audio {
namespace {

using SessionDetail::Record;

// The highest id that fits the signed 32-bit result. The counter is 64 bits wide, so it can step
// past this without wrapping, and Start then refuses instead of reusing ids.
constexpr std::int64_t LastSoundId = 0x7fffffff;

std::unique_ptr<Session::GameSoundState>& GameSound() {
    static std::unique_ptr<Session::GameSoundState> state;
    return state;
}

// Filled only for game 2; the scheduler's text callback drops its text while this is null.
std::unique_ptr<Session::MarkerBatches>& Markers() {
    static std::unique_ptr<Session::MarkerBatches> batches;
    return batches;
}

// "Audio event 0x%08X rejected (%d)": a repeat of the same event and status within a second of the
// last line is counted instead of logged, and the count goes out with the next line.
class RejectionLog {
public:
    // The second is measured from the last written line, not from the last repeat, so a steady
    // stream still logs. The same rejection at 0, 0.4, 0.8 and 1.2 s gives one line, two counted
    // repeats, then at 1.2 s the count of 2 and a new line.
    void Report(std::uint32_t eventId, std::int32_t status) {
        const auto now = std::chrono::steady_clock::now();
        if (logged_ && eventId == eventId_ && status == status_ && now - last_ < std::chrono::seconds(1)) {
            ++repeats_;
            return;
        }
        // The count belongs to the previous event and status, so it has to go out before the
        // members are overwritten below.
        if (repeats_ != 0)
            Log::WarnFormattedInts("Audio event 0x%08X rejected (%d) %d more times within a second", eventId_,
                                   status_, static_cast<int>(repeats_));
        Log::WarnFormattedInts("Audio event 0x%08X rejected (%d)", eventId, status);
        logged_ = true;
        eventId_ = eventId;
        status_ = status;
        repeats_ = 0;
        last_ = now;
    }

private:
    // Keeps the first report from being compared with the default values below.
    bool logged_ = false;
    std::uint32_t eventId_ = 0;
    std::int32_t status_ = 0;
    std::uint32_t repeats_ = 0;
    std::chrono::steady_clock::time_point last_;
};

RejectionLog& Rejections() {
    static RejectionLog log;
    return log;
}

Requests::Vector ToVector(const Math::Vec3& v) {
    return {v.x, v.y, v.z};
}

// The centre of the object's first sound-list volume (form 1 a box: the middle of its corners; form 2:
// its first three values); none without one.
std::optional<Math::Vec3> SoundListCentre(const vur::ziz::GameObject& object) {
    for (const World::Components::Modifier* modifier : object.modifiers) {
        // The kind decides the payload's type, so the cast below holds only for kind 15.
        if (!modifier || modifier->kind != 15 || !modifier->payload)
            continue;
        const auto& volume =
            static_cast<const World::Components::SpatialSoundController*>(modifier->payload.get())
                ->firstVolume;
        // Corners (0, 0, 0) and (4, 2, 6) give the centre (2, 1, 3). A volume of neither form is
        // passed over, and a later modifier may still supply the centre.
        if (volume.shape == 1)
            return Math::Vec3{(volume.values[0] + volume.values[3]) * 0.5f,
                              (volume.values[1] + volume.values[4]) * 0.5f,
                              (volume.values[2] + volume.values[5]) * 0.5f};
        if (volume.shape == 2)
            return Math::Vec3{volume.values[0], volume.values[1], volume.values[2]};
    }
    return std::nullopt;
}

// The offset of the attachment kind in the object's own axes: 1 the sound-list volume's centre, 2 the
// object's effect attachment point.
Math::Vec3 AttachmentOffset(const vur::ziz::GameObject& object, std::int32_t attachmentKind) {
    if (attachmentKind == 1)
        return SoundListCentre(object).value_or(Math::Vec3{});
    if (attachmentKind == 2) {
        const std::uint32_t token = World::Objects::TokenOf(&object);
        for (const Session::AttachmentPoint& point : Session::AttachmentPoints())
            if (point.token != 0 && point.token == token)
                return point.position;
    }
    return {};
}

// The spatial block: an object-bound sound is placed at its object, moved by the attachment's offset
// turned by the object's rotation; with the position feature it moves with the object's velocity (a
// sound without one takes the listener's, so it has no Doppler shift).
Requests::Placement ComputeSpatialParameters(Session::SoundKey key, std::int32_t category,
                                             std::int32_t attachmentKind, std::uint8_t attach) {
    Requests::Placement placement;
    // The region flag starts set: a placed voice is attenuated by its distance (a placed voice without
    // it is silent). The audible-region test that would clear it is not made.
    placement.distanceAttenuation = true;
    const vur::ziz::GameObject* object = key.kind == 1 ? World::Objects::LiveFromToken(key.value) : nullptr;
    // Without the category volume table an object-bound sound is still positional, but it gets
    // neither its object's position nor the offset. Category 0 gets the turned offset alone.
    const bool features = Session::CategoryVolumes() != nullptr;
    const bool position = features && category >= 1 && category <= 3;
    const bool offset = features && category >= 0 && category <= 3;
    // -1 matches no attachment kind, so the offset becomes zero and the sound sits at the object's
    // origin.
    if (attach == 0)
        attachmentKind = -1;
    if (!object)
        return placement;
    placement.positional = true;
    const Math::Transform::Value& world = object->worldTransform.matrix;
    Math::Vec3 place = position ? world.Translation() : Math::Vec3{};
    if (offset) {
        const Math::Vec3 p = AttachmentOffset(*object, attachmentKind);
        const Math::Vec3 x = world.Axis(0), y = world.Axis(1), z = world.Axis(2);
        // The offset is summed along the object's axes. With axes (0, 1, 0), (-1, 0, 0) and (0, 0,
        // 1), an offset of (2, 0, 0) moves the place by (0, 2, 0).
        place.x += p.x * x.x + p.y * y.x + p.z * z.x;
        place.y += p.x * x.y + p.y * y.y + p.z * z.y;
        place.z += p.x * x.z + p.y * y.z + p.z * z.z;
    }
    placement.position = ToVector(place);
    if (position)
        if (const std::optional<Math::Vec3> velocity = SessionDetail::MotionVelocity(object)) {
            placement.velocity = ToVector(*velocity);
            placement.ownVelocity = true;
        }
    return placement;
}

bool StartPaused(const Record& session) {
    return !Session::ApplicationActive() || session.debugPause || session.moviePause;
}

// In game 2 a failed start is not recorded, and a full journal is emptied together with the entry
// that found it full. In the other games a failure is recorded as -1, and a full journal takes no
// more entries.
void Journal(const Session::PlayRequest& request, std::uint32_t nodeType, std::int32_t result) {
    Session::GameSoundState* state = GameSound().get();
    if (!state || !request.journal || nodeType == 2 || nodeType == 3)
        return;
    auto& journal = state->journal;
    if (Core::CurrentGame() == 2) {
        if (result == -1)
            return;
        if (journal.size() >= Session::GameSoundState::MostJournalEntries) {
            journal.clear();
            return;
        }
    }
    if (journal.size() < Session::GameSoundState::MostJournalEntries)
        journal.push_back({result, Core::Clock::Data().gameMicros});
}

// The second and third game play a streamed event on the sound slots 29 and 28 (unless a channel entry is
// being started): the id the slots left, or -1; none for any other event.
std::optional<std::int32_t> PlayStreamedOnSlots(Session::GameSoundState& state, std::uint32_t eventId,
                                                std::int32_t parameter, const vur::ziz::GameObject* object) {
    // No value tells the caller to go on with an ordinary PlayEvent, whereas the -1 further down
    // is a final refusal.
    if (Core::CurrentGame() == 0 || state.startingChannel || !Session::IsStreamedEvent(eventId))
        return std::nullopt;
    // Cleared first, so that an id left by an earlier start is not returned when neither slot
    // starts anything.
    state.lastStarted = -1;
    Session::PlayOnSlot(29, static_cast<std::int32_t>(eventId), parameter, object);
    Session::PlayOnSlot(28, static_cast<std::int32_t>(eventId), parameter, object);
    return state.lastStarted < 0 ? -1 : state.lastStarted;
}

std::int32_t Start(Record& session, const Session::PlayRequest& request) {
    const std::optional<Assets::Catalog::EventReference> event = session.catalog->FindEvent(request.eventId);
    // The id limit is tested before the scheduler is touched, so no request can start that could
    // not be given an id.
    if (!event || SessionDetail::NextSoundId() > LastSoundId)
        return -1;
    const Session::SoundKey key = request.key.Resolved();
    if (key.kind == 1 && !World::Objects::LiveFromToken(key.value))
        return -1;
    // Stored before StartRequest, because the scheduler's callbacks receive only the owner key and
    // FindOwner resolves it through this table. A callback made during the start must already find
    // it.
    session.owners[key.OwnerKey()] = key.Storage();

    Session::SoundEntry entry;
    entry.key = key;
    entry.category = request.category;
    entry.attachmentKind = request.attachmentKind;
    entry.attach = request.attach;
    entry.fadeOverride = request.fadeOverride;
    const bool paused = StartPaused(session);

    const Session::ListenerFrame frame = Session::BuildListenerFrame();
    // The listener and the category level are refreshed first, so that the request starts from
    // current values.
    session.scheduler->SetListener(
        {ToVector(frame.position), ToVector(frame.velocity), ToVector(frame.forward), ToVector(frame.side)});
    session.scheduler->SetCategoryLevel(request.category, Session::CategoryVolumeDb(request.category));
    const Requests::PlayParameters parameters = SessionDetail::MakePlayParameters(entry, paused);
    const Requests::Scheduler::StartResult started =
        session.scheduler->StartRequest(*event, {key.OwnerKey(), request.category, 0}, parameters);
    // A zero handle counts as a failure even with status 0. No id is used up by a rejected start.
    if (started.status != 0 || started.handle == 0) {
        Rejections().Report(request.eventId, started.status);
        return -1;
    }
    const auto id = static_cast<std::int32_t>(SessionDetail::NextSoundId()++);
    // If the scheduler cannot describe the handle, the caller still gets the id, but no entry is
    // kept and Sounds does not list it.
    if (!session.scheduler->DescribeRequest(started.handle))
        return id;
    // The request was started with the earlier answer, so the pause state is read again and any
    // difference is applied to the request before the entry records it.
    const bool now = StartPaused(session);
    if (now != paused) {
        if (now)
            session.scheduler->PauseRequest(started.handle);
        else
            session.scheduler->ResumeRequest(started.handle, {0.0, 0});
    }
    entry.handle = started.handle;
    entry.paused = now;
    session.sounds.emplace(id, entry);
    return id;
}

} // namespace

// Starts at 1, so 0 is not handed out. Rebuilding or releasing the game sound tables leaves the
// counter alone, which keeps ids from repeating.
std::int64_t& SessionDetail::NextSoundId() {
    static std::int64_t next = 1;
    return next;
}

Requests::PlayParameters SessionDetail::MakePlayParameters(const Session::SoundEntry& description,
                                                           bool startPaused) {
    Requests::PlayParameters parameters;
    parameters.placement = ComputeSpatialParameters(description.key, description.category,
                                                    description.attachmentKind, description.attach);
    parameters.startPaused = startPaused;
    // Zero or a negative value means no override, and the parameter keeps its default.
    if (description.fadeOverride > 0.0f)
        parameters.fadeTimeOverride = static_cast<double>(description.fadeOverride);
    return parameters;
}

Session::GameSoundState* Session::GameSoundState::Current() {
    return GameSound().get();
}

Session::MarkerBatches* Session::MarkerBatches::Current() {
    return Markers().get();
}

// The state is set up while still local and then replaces the old one whole. The other tables are
// reset before the game is tested, so none survives a change of game: game 0 gets the music and
// the voice queue, game 1 neither, game 2 the marker batches and the voice queue.
bool Session::CreateGameSoundTables() {
    auto state = std::make_unique<GameSoundState>();
    state->extended = Core::CurrentGame() == 2;
    SessionDetail::SetUpChannels(*state, Core::CurrentGame());
    GameSound() = std::move(state);
    Markers().reset();
    if (Core::CurrentGame() == 2)
        Markers() = std::make_unique<MarkerBatches>();
    SessionDetail::FirstGameMusicStorage().reset();
    if (Core::CurrentGame() == 0)
        SessionDetail::FirstGameMusicStorage() = std::make_unique<FirstGameMusic>();
    SessionDetail::VoiceQueueStorage().reset();
    if (Core::CurrentGame() != 1) {
        auto queue = std::make_unique<VoiceQueue>();
        queue->firstGame = Core::CurrentGame() == 0;
        queue->lines.reserve(queue->MostLines());
        queue->messages.reserve(VoiceQueue::MostMessages);
        SessionDetail::VoiceQueueStorage() = std::move(queue);
    }
    return true;
}

void Session::ReleaseGameSound() {
    GameSound().reset();
    Markers().reset();
    SessionDetail::FirstGameMusicStorage().reset();
    SessionDetail::VoiceQueueStorage().reset();
}

// Does not look at soundsEnabled; PlayEventAt and PlayListEntry do that, so a direct call plays
// even with sounds off. Refusals before Start leave no journal entry.
std::int32_t Session::PlayEvent(const PlayRequest& request) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return -1;
    const GameSoundState* state = GameSound().get();
    // Id 0 is looked up like any other only when the state is extended, as it is for game 2.
    if ((!state || !state->extended) && request.eventId == 0)
        return -1;
    const std::optional<Assets::Catalog::EventReference> event = session->catalog->FindEvent(request.eventId);
    // The index is checked because the node type is read straight from the bank's events below.
    if (!event || !event->bank || event->index >= event->bank->events.size())
        return -1;
    const std::uint32_t nodeType = event->bank->events[event->index].nodeType;
    const std::int32_t result = Start(*session, request);
    Journal(request, nodeType, result);
    return result;
}

// The force flag overrides soundsEnabled and also keeps an ordinary sound out of the journal.
std::int32_t Session::PlayEventAt(const vur::ziz::GameObject* object, std::int32_t category,
                                  std::uint32_t eventId, bool force) {
    GameSoundState* state = GameSound().get();
    if (!state || !SessionDetail::Usable() || (!state->soundsEnabled && !force))
        return -1;
    if (const std::optional<std::int32_t> slotted = PlayStreamedOnSlots(*state, eventId, -1, object))
        return *slotted;
    PlayRequest request;
    request.eventId = eventId;
    // Any category but 0 and 1 plays as 2, yet only an original 2 is journaled: category 5 plays
    // as 2 and leaves no entry.
    request.category = category == 0 ? 0 : category == 1 ? 1 : 2;
    if (request.category != 0 && object)
        request.key = SoundKey::Object(World::Objects::TokenOf(object));
    request.journal = !force && category == 2 ? 1 : 0;
    return PlayEvent(request);
}

std::int32_t Session::PlayListEntry(const vur::ziz::GameObject* object, std::int32_t attachmentKind,
                                    std::int32_t listCategory, std::uint32_t eventId, bool force) {
    GameSoundState* state = GameSound().get();
    if (!state || !SessionDetail::Usable() || (!state->soundsEnabled && !force) || !KnowsEvent(eventId))
        return -1;
    if (const std::optional<std::int32_t> slotted =
            PlayStreamedOnSlots(*state, eventId, attachmentKind, object))
        return *slotted;
    // From here on the object serves only as the sound's key, so dropping it leaves the sound
    // unplaced. The slots above were given it regardless.
    if (listCategory == 0 || attachmentKind == -1)
        object = nullptr;
    PlayRequest request;
    request.eventId = eventId;
    request.category = listCategory == 0 ? 0 : listCategory == 1 ? 1 : 2;
    if (object)
        request.key = SoundKey::Object(World::Objects::TokenOf(object));
    request.attachmentKind = request.category == 0 ? -1 : attachmentKind;
    request.attach = 1;
    // In game 0 an entry of list category 2 is journaled with attachment kind 1 but not with -1;
    // the other games journal both.
    request.journal =
        !force && listCategory == 2 && (Core::CurrentGame() != 0 || attachmentKind != -1) ? 1 : 0;
    return PlayEvent(request);
}

// Returns a copy, so a caller may start sounds while going through it, but the entries do not
// follow later changes.
std::vector<std::pair<std::int32_t, Session::SoundEntry>> Session::Sounds() {
    const Record* session = SessionDetail::Usable();
    if (!session)
        return {};
    return {session->sounds.begin(), session->sounds.end()};
}

} // namespace Engine::Audio
