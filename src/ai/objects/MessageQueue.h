// Messages to objects: a message goes into the object's inbox of five, or, when that is full or the
// sender asks for a delay, into the one global queue, from which the per-world AI pass delivers it once
// it is due. The queue follows the time rewind: a delivered message stays for some seconds (13 s in the
// first game, 10.5 s in the others) and is delivered again when game time goes back before its due time;
// going back before its valid-from time removes it. A queued message that cannot be delivered for more
// than 5 s after it is due is dropped.
//
// Every queue entry keeps its target's token beside the pointer and is followed only while the registry
// still holds that object under that token, so a message never reaches a freed object; entries whose
// target is gone are removed.
#pragma once

#include "ai/objects/MessageInbox.h"

#include <cstdint>
#include <list>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI {

struct QueuedMessage {
    vur::ziz::GameObject* target = nullptr;
    std::uint32_t targetToken = 0;
    Message message;
    std::int64_t dueMicros = 0;
    std::int64_t validFromMicros = 0;
    std::uint8_t delivered = 0;
    std::uint8_t removed = 0; // erased by the next purge
};

// The queue in its order (oldest first).
const std::list<QueuedMessage>& MessageQueue();
// Whether a dispatch walks the queue now.
bool MessageDispatchRunning();

// Into the object's inbox (the sender 0 becomes the current object's token): for an object whose AI is
// enabled, that is active (state bit 18) and has an inbox; a full inbox queues the message at once.
void DeliverMessage(vur::ziz::GameObject* object, const Message& message);
// Into the queue with a delay (game time, Clock::Data().gameMicros), for an object whose AI is enabled
// and that has an inbox. A negative delay in the later games makes the message due at once and valid back
// to that earlier time.
void QueueMessage(vur::ziz::GameObject* object, const Message& message, float delaySeconds);
// now + delay in microseconds, through a float of now and a double sum; the smallest 64-bit value when the
// sum leaves the 64-bit range.
std::int64_t MessageDueTime(std::int64_t nowMicros, float delaySeconds);

// Delivers the due messages (the first step of the per-world AI pass); nothing while one runs.
void DispatchMessages();
// Erases the entries marked removed.
void PurgeMessages();
// Clears the dispatch-running flag and purges (a dispatch left by an exception).
void EndMessageDispatch();
// Removes every entry for the object or whose subject token names it.
void CancelMessagesForObject(const vur::ziz::GameObject* object);
// Empties the queue (tests and teardown).
void ClearMessageQueue();

} // namespace Engine::AI
