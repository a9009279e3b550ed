// Messages between objects: building, sending (now, later, to everyone who listens), posting into the
// selected object's inbox, and reading, searching and removing what its inbox holds. The sender of a
// message built here is the running object. A message variable too small for a message is left alone.
#include "ai/natives/objects/ObjectNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "ai/objects/MessageInbox.h"
#include "ai/objects/MessageQueue.h"
#include "ai/objects/ObjectEvents.h"
#include "core/AppState.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"

#include <cstring>
#include <vector>

namespace Engine::AI::Natives {

namespace Adapt {
// Lets a native return a Message by value and have it pushed as a record. The specialization must
// stand before the table at the end, whose rows would otherwise instantiate the general template
// first.
template <> struct Result<Message> {
    static constexpr const char* word = "message";
    static void Push(const Message& v) { StackOps::PushPlain(Type::Record, &v); }
};
} // namespace Adapt

namespace {

using Objects::Live;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

using MessageVariable = RefArray<std::uint8_t>;
// Bounds the indexing of the inbox slots. The count stored in an inbox is compared with it before
// being relied on in several places below.
constexpr std::uint32_t InboxSize = 5;
// Objects that flag 0x2000 marks lose their status word's bit 14 (its second single byte) on a post.
constexpr std::uint32_t ClearsStatusOnPost = 0x2000;

// The one record 8070 builds into and the reads return when they have nothing else.
Message& StaticMessage() {
    // The single record is overwritten by the next build, removal or empty read. The natives
    // return it by value, so a result already handed out does not change with it.
    static Message message;
    return message;
}

// On false, out is left untouched. The bytes are copied, so a handler that changes the script's
// variable during delivery does not alter the message being delivered.
bool Read(const MessageVariable& variable, Message& out) {
    if (!variable.at || variable.room < sizeof(Message))
        return false;
    std::memcpy(&out, variable.at, sizeof out);
    return true;
}

// The object needs both the inbox flag and aiEnabled. Even then the stored pointer may be null, so
// callers test the result.
MessageInbox* InboxOf(const GameObject* o) {
    if (!o || !(o->flagWord & Flags::Inbox) || !o->animation.aiEnabled)
        return nullptr;
    return o->resourceSlots.inbox;
}

MessageInbox* SelectedInbox(const Selected& selected) {
    return InboxOf(Live(selected));
}

// Keeps the bit pattern, so -1 becomes 0xFFFFFFFF and script numbers can be compared with the
// unsigned message fields.
std::uint32_t Word(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

Message MakeMessage(std::int32_t id, std::int32_t d, std::int32_t e) {
    Message& m = StaticMessage();
    // Clearing first keeps fields of an earlier message out of this one. The parameter called id
    // lands in kind, while d becomes the message's id and e its argument.
    m = {};
    m.id = Word(d);
    m.argument = Word(e);
    m.kind = Word(id);
    return m;
}

void SendMessageTo(MessageVariable variable, Selected selected) {
    Message m;
    if (GameObject* o = Live(selected); o && Read(variable, m))
        DeliverMessage(o, m);
}

void SendMessageLater(MessageVariable variable, float delay, Selected selected) {
    Message m;
    if (GameObject* o = Live(selected); o && Read(variable, m))
        QueueMessage(o, m, delay);
}

void ClearMessage(MessageVariable variable) {
    if (variable.at && variable.room >= sizeof(Message))
        std::memset(variable.at, 0, sizeof(Message));
}

bool TakesBroadcasts(const GameObject& o) {
    constexpr std::uint32_t needed = Flags::Inbox | Flags::Scripted;
    // Both flags must be present, not just one, and the second status byte must be zero. That byte
    // contains bit 14, which PostFromRunning clears on objects marked with 0x2000.
    return o.state.active && (o.flagWord & needed) == needed && o.behaviour.single[1] == 0;
}

// The receivers are collected first: their message events may spawn or kill objects while the lists are
// walked. Each gets the message while it is still live.
void BroadcastMessage(MessageVariable variable) {
    Message m;
    if (!Read(variable, m))
        return;
    // Tokens are kept instead of pointers, because a pointer could dangle once an earlier
    // receiver's handler has run, while a token can be looked up again.
    std::vector<std::uint32_t> receivers;
    for (const World::SessionSlot& slot : World::Session().slots) {
        const vur::ziz::WorldContainer* world = World::Containers::FromToken(slot.worldToken);
        if (!slot.worldToken || !World::Containers::IsLive(world))
            continue;
        for (const vur::ziz::ObjectEntry& entry : world->objects)
            if (entry.IsValid() && World::Objects::IsLive(entry.object) && TakesBroadcasts(*entry.object))
                receivers.push_back(World::Objects::TokenOf(entry.object));
    }
    // Objects spawned during delivery are not in the list and get nothing. Only liveness is tested
    // again, so a receiver deactivated meanwhile still gets the message.
    for (const std::uint32_t token : receivers)
        if (GameObject* o = World::Objects::LiveFromToken(token))
            DeliverMessage(o, m);
}

void SendFullMessage(std::int32_t id, std::int32_t sender, std::int32_t a, Math::Vec3 first,
                     Math::Vec3 second, float b, float c, std::int32_t d, std::int32_t e, Selected selected) {
    GameObject* o = Live(selected);
    // Without a usable inbox nothing is built or delivered. Unlike the posting natives, this one
    // takes the sender from the script.
    if (!InboxOf(o))
        return;
    Message m;
    m.sender = Word(sender);
    m.subject = Word(a);
    std::memcpy(m.first, &first, sizeof m.first);
    std::memcpy(m.second, &second, sizeof m.second);
    m.numbers[0] = b;
    m.numbers[1] = c;
    m.id = Word(d);
    m.argument = Word(e);
    m.kind = Word(id);
    DeliverMessage(o, m);
}

void PostMessage(std::int32_t id, std::int32_t d, Selected selected) {
    Objects::PostFromRunning(selected, id, d, 0);
}

void PostMessageWithValues(std::int32_t id, std::int32_t d, std::int32_t e, Selected selected) {
    Objects::PostFromRunning(selected, id, d, e);
}

Message Emptied() {
    // Only the id is zeroed; the other fields keep what the last build or removal left, so the id
    // is what tells a script that nothing was there.
    StaticMessage().id = 0;
    return StaticMessage();
}

Message TakeLastMessage(Selected selected) {
    MessageInbox* inbox = SelectedInbox(selected);
    if (!inbox)
        return Emptied();
    // With a count of zero or above five there is no valid last slot, so slot 0 is returned with
    // its id zeroed and the count stays as it is.
    if (inbox->count == 0 || inbox->count > InboxSize) {
        inbox->slots[0].id = 0;
        return inbox->slots[0];
    }
    // The newest message leaves first: with a count of 3, slot 2 is returned and the count becomes
    // 2.
    return inbox->slots[--inbox->count];
}

void ClearMessages(Selected selected) {
    // Only the count is reset. The old contents stay in the slots until overwritten, so a reader
    // must go by the count.
    if (MessageInbox* inbox = SelectedInbox(selected))
        inbox->count = 0;
}

void AcceptMessages(Selected selected) {
    GameObject* o = Live(selected);
    // The flag goes through ApplyFlagChange instead of being written to flagWord directly, and an
    // object that already has it is skipped.
    if (o && !(o->flagWord & Flags::Inbox))
        o->ApplyFlagChange(o->flagWord | Flags::Inbox, 0xFFFFFFFFu);
}

std::int32_t CountMessages(Selected selected) {
    const MessageInbox* inbox = SelectedInbox(selected);
    return inbox ? static_cast<std::int32_t>(inbox->count) : 0;
}

// The sign is tested before the cast, which would turn -1 into a huge index. Both limits matter:
// with a count of 7, index 5 is below the count but past the last slot.
bool ValidIndex(const MessageInbox* inbox, std::int32_t index) {
    return inbox && index >= 0 && static_cast<std::uint32_t>(index) < inbox->count &&
           static_cast<std::uint32_t>(index) < InboxSize;
}

Message PeekMessage(std::int32_t index, Selected selected) {
    const MessageInbox* inbox = SelectedInbox(selected);
    return ValidIndex(inbox, index) ? inbox->slots[index] : Emptied();
}

Message RemoveMessage(std::int32_t index, Selected selected) {
    MessageInbox* inbox = SelectedInbox(selected);
    if (!ValidIndex(inbox, index))
        return {};
    Message& kept = StaticMessage();
    // Copied out before the shift below overwrites the slot.
    kept = inbox->slots[index];
    // Later messages move down by one, so their order is kept. With a count of 4 and index 1, slot
    // 2 goes to 1 and slot 3 to 2; the count becomes 3 and slot 3 is the one vacated.
    for (std::uint32_t i = static_cast<std::uint32_t>(index); i + 1 < inbox->count; ++i)
        inbox->slots[i] = inbox->slots[i + 1];
    --inbox->count;
    // When game 0 loses its last message, only the id of slot 0 is zeroed and its other fields
    // remain; otherwise the vacated slot is blanked completely.
    if (Core::CurrentGame() == 0 && inbox->count == 0)
        inbox->slots[0].id = 0;
    else
        inbox->slots[inbox->count] = {};
    return kept;
}

std::uint32_t Held(const MessageInbox& inbox) {
    return inbox.count < InboxSize ? inbox.count : InboxSize;
}

std::int32_t HasMessage(std::int32_t id, std::int32_t mask, Selected selected) {
    const MessageInbox* inbox = SelectedInbox(selected);
    if (!inbox)
        return 0;
    // The kind must be equal, but one shared bit between the id and the mask is enough: id 6
    // matches mask 2 and not mask 1. A mask of zero matches nothing.
    for (std::uint32_t i = 0; i < Held(*inbox); ++i)
        if (inbox->slots[i].kind == Word(id) && (inbox->slots[i].id & Word(mask)) != 0)
            return 1;
    return 0;
}

std::int32_t FindMessage(std::int32_t id, std::int32_t value, Selected selected) {
    const MessageInbox* inbox = SelectedInbox(selected);
    if (!inbox)
        return -1;
    // A value of -1 accepts any id. The first match is the earliest posted, and its index suits
    // PeekMessage and RemoveMessage until a removal shifts the slots.
    for (std::uint32_t i = 0; i < Held(*inbox); ++i)
        if (inbox->slots[i].kind == Word(id) && (value == -1 || inbox->slots[i].id == Word(value)))
            return static_cast<std::int32_t>(i);
    return -1;
}

// The natives that deliver or post at once use EventRow; SendMessageLater, which only queues, uses
// a plain Row.
constexpr NativeRow MessageTable[] = {
    Row<MakeMessage, Selection::Untouched>(8070, Game2),
    EventRow<SendMessageTo, Selection::Reset>(8050),
    Row<SendMessageLater, Selection::Reset>(8066),
    Row<ClearMessage, Selection::Untouched>(8063),
    EventRow<BroadcastMessage, Selection::Untouched>(8065),
    EventRow<SendFullMessage, Selection::Reset>(8056),
    EventRow<PostMessage, Selection::Reset>(8054),
    EventRow<PostMessageWithValues, Selection::Reset>(8067),
    Row<TakeLastMessage, Selection::Reset>(8051),
    Row<ClearMessages, Selection::Reset>(8052),
    Row<AcceptMessages, Selection::Reset>(8053),
    Row<CountMessages, Selection::Reset>(8060),
    Row<PeekMessage, Selection::Reset>(8058),
    Row<RemoveMessage, Selection::Reset>(8069),
    Row<HasMessage, Selection::Reset>(8057),
    Row<FindMessage, Selection::Reset>(8068),
};

} // namespace

namespace Objects {

// False means only that there is no usable inbox. True does not promise a stored message: an
// inactive object drops it, and a full inbox has it queued.
bool PostFromRunning(const Selected& selected, std::int32_t kind, std::int32_t id, std::int32_t argument) {
    GameObject* o = Live(selected);
    MessageInbox* inbox = InboxOf(o);
    if (!inbox)
        return false;
    if (!o->state.active)
        return true;
    Message m;
    m.sender = World::Objects::TokenOf(World::Objects::LivePointer(Regs.currentObject));
    m.id = Word(id);
    m.argument = Word(argument);
    m.kind = Word(kind);
    // Done before the inbox is checked for room, so a message that ends up queued clears the bit
    // too.
    if (o->flagWord & ClearsStatusOnPost)
        o->behaviour.packed &= static_cast<std::uint16_t>(~0x4000u);
    // With all five slots taken, the message goes to the queue with no delay instead of
    // overwriting one.
    if (inbox->count >= InboxSize) {
        QueueMessage(o, m, 0.0f);
        return true;
    }
    // The message is stored and counted before event 9 is sent, so the handler already finds it.
    // The object is not read after the event, since the handler may have freed it.
    inbox->slots[inbox->count++] = m;
    if (Core::CurrentGame() != 0)
        SendObjectEvent(o, 9, true);
    return true;
}

} // namespace Objects

NativeRows MessageRows() {
    return MessageTable;
}

} // namespace Engine::AI::Natives
