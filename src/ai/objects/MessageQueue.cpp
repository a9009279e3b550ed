/*
 * Puts messages into object inboxes and holds those that must wait in one global list.
 * DeliverMessage fills a free slot or falls back to QueueMessage; DispatchMessages later walks the
 * list and calls DeliverMessage for entries that are due. During the walk entries are only flagged
 * as removed, and the purge at its end erases them.
 */
#include "ai/objects/MessageQueue.h"

#include "ai/machine/Registers.h"
#include "ai/objects/ObjectEvents.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>
#include <limits>

namespace Engine::AI {
namespace {

using vur::ziz::GameObject;
namespace Objects = World::Objects;

constexpr std::int64_t UndeliverableMicros = 5'000'000;
constexpr std::uint32_t InboxSlots = 5;

// The list type matters: appending to a std::list leaves the dispatch loop's iterator and entry
// reference valid.
struct QueueState {
    std::list<QueuedMessage> entries;
    bool dispatching = false;
};

QueueState& State() {
    static QueueState state;
    return state;
}

std::int64_t GameMicros() {
    return Core::Clock::Data().gameMicros;
}

// The entry's target while the registry still holds it under the entry's token.
GameObject* TargetOf(const QueuedMessage& entry) {
    if (entry.targetToken == 0 || !entry.target)
        return nullptr;
    // The stored pointer is only compared here, so a freed target is not dereferenced.
    return Objects::FromToken(entry.targetToken) == entry.target ? entry.target : nullptr;
}

// Weaker than the test in DeliverMessage: an inactive object can still have messages queued for
// it.
bool TakesMessages(const GameObject* object) {
    return object && object->animation.aiEnabled && object->resourceSlots.inbox;
}

// Leaves the dispatch-running flag and purges also when an exception leaves a delivery.
struct DispatchScope {
    DispatchScope() { State().dispatching = true; }
    ~DispatchScope() { EndMessageDispatch(); }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

} // namespace

const std::list<QueuedMessage>& MessageQueue() {
    return State().entries;
}

bool MessageDispatchRunning() {
    return State().dispatching;
}

// The float step rounds large times: 100,000,007 becomes 100,000,008, so a zero delay falls due 1
// microsecond after now. The negated range test also catches NaN, which gives the minimum.
std::int64_t MessageDueTime(std::int64_t nowMicros, float delaySeconds) {
    const double sum =
        static_cast<double>(static_cast<float>(nowMicros)) + static_cast<double>(delaySeconds) * 1e6;
    // 2^63 is exactly representable: the range is [-2^63, 2^63).
    if (!(sum >= -9223372036854775808.0 && sum < 9223372036854775808.0))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(sum);
}

void DeliverMessage(GameObject* object, const Message& message) {
    if (!TakesMessages(object) || !object->state.active || !(object->flagWord & vur::ziz::ObjectFlags::Inbox))
        return;
    if (object->flagWord & vur::ziz::ObjectFlags::Behaviour)
        object->behaviour.single[1] = 0; // awake
    // The sender is settled before the inbox check, because a queued copy is delivered later, when
    // another object may be current.
    Message delivered = message;
    if (delivered.sender == 0)
        delivered.sender = Objects::TokenOf(Regs.currentObject);
    MessageInbox& inbox = *object->resourceSlots.inbox;
    if (inbox.count >= InboxSlots) {
        QueueMessage(object, delivered, 0.0f);
        return;
    }
    // The message is stored before event 9 goes out, so a handler finds it in the inbox.
    inbox.slots[inbox.count++] = delivered;
    if (Core::CurrentGame() != 0)
        SendObjectEvent(object, 9, true);
}

void QueueMessage(GameObject* object, const Message& message, float delaySeconds) {
    if (!TakesMessages(object))
        return;
    const std::int64_t now = GameMicros();
    QueuedMessage entry;
    entry.target = object;
    entry.targetToken = Objects::TokenOf(object);
    entry.message = message;
    // With now at 20,000,000 and a delay of -2, game 0 gets due 18,000,000 and valid from
    // 20,000,000; the other games get the two values swapped.
    if (Core::CurrentGame() == 0 || !(delaySeconds < 0.0f)) {
        entry.dueMicros = MessageDueTime(now, delaySeconds);
        entry.validFromMicros = now;
    } else {
        entry.dueMicros = now;
        entry.validFromMicros = MessageDueTime(now, delaySeconds);
    }
    State().entries.push_back(entry);
}

void DispatchMessages() {
    QueueState& state = State();
    if (state.dispatching)
        return;
    const DispatchScope scope;
    const int game = Core::CurrentGame();
    const std::int64_t now = GameMicros();
    // At a game time of 20 s in game 0 the limit is 7 s: a delivered entry due before that is
    // dropped, a later one stays for a rewind.
    const std::int64_t keep = now - (game == 0 ? 13'000'000 : 10'500'000);
    // Deliveries run scripts that may queue more messages (appended, and walked in this pass too) or
    // cancel some (marked only while the dispatch runs).
    for (QueuedMessage& entry : state.entries) {
        if (entry.removed)
            continue;
        GameObject* target = TargetOf(entry);
        if (!target) {
            entry.removed = 1;
            continue;
        }
        // An excluded target's entries are left wholly alone: they are neither delivered nor
        // expired until the exclusion ends.
        if (game != 0 && target->state.excluded)
            continue;
        // Game time went back before the due time, so the message is armed to be delivered again.
        if (now < entry.dueMicros)
            entry.delivered = 0;
        if (now < entry.validFromMicros) {
            entry.removed = 1;
        } else if (now >= entry.dueMicros) {
            if (!entry.delivered) {
                const MessageInbox* inbox = target->resourceSlots.inbox;
                // Checking for room first keeps DeliverMessage from queueing a second copy of this
                // entry.
                if (inbox && inbox->count < InboxSlots) {
                    DeliverMessage(target, entry.message);
                    entry.delivered = 1;
                } else if (now - entry.dueMicros > UndeliverableMicros) {
                    entry.removed = 1;
                }
            } else if (entry.dueMicros < keep) {
                entry.removed = 1;
            }
        }
    }
}

void PurgeMessages() {
    // Must not run inside the dispatch loop, since it could erase the entry being walked.
    State().entries.remove_if([](const QueuedMessage& entry) { return entry.removed != 0; });
}

void EndMessageDispatch() {
    State().dispatching = false;
    PurgeMessages();
}

void CancelMessagesForObject(const GameObject* object) {
    if (!object)
        return;
    QueueState& state = State();
    // An entry also goes when its subject is the object, even if its target is another one.
    for (QueuedMessage& entry : state.entries)
        if (entry.target == object || Objects::FromToken(entry.message.subject) == object)
            entry.removed = 1;
    if (!state.dispatching)
        PurgeMessages();
}

void ClearMessageQueue() {
    // This erases at once, flagged or not, so it must not be called from within a dispatch.
    State().entries.clear();
}

} // namespace Engine::AI
