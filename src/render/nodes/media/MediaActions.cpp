/*
 * Runs media actions: RunAction checks that the action is idle and its triggers allow it, marks it
 * running, then plays a sound, messages the owner, opens, closes or selects in a channel, or runs
 * a group's members through itself. The running mark is what ends a group that leads back to
 * itself.
 */
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"

#include "ai/objects/MessageInbox.h"
#include "audio/session/Session.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <bit>

namespace Engine::AI::Media {
namespace {

// An action without triggers may run whenever it is reached; otherwise one trigger that is active,
// matched and fired is enough.
bool TriggerFired(const Action& action) {
    if (action.triggers.empty())
        return true;
    for (const std::int32_t t : action.triggers)
        if (const Trigger* trigger = ActiveTrigger(t); trigger && trigger->matched && trigger->fired)
            return true;
    return false;
}

// Media records outlive objects: an owner no longer live receives nothing.
void SendToOwner(const Action& action) {
    vur::ziz::GameObject* owner = World::Objects::LivePointer(action.owner);
    if (!owner || !(owner->flagWord & vur::ziz::ObjectFlags::Inbox))
        return;
    MessageInbox* inbox = owner->resourceSlots.inbox;
    // The inbox takes five messages; when it is full the new one is dropped.
    if (!inbox || inbox->count > 4)
        return;
    inbox->slots[inbox->count] = std::bit_cast<Message>(action.message);
    ++inbox->count;
}

void PlayAtOwner(const Action& action) {
    if (!Audio::Session::HasScheduler())
        return;
    const vur::ziz::GameObject* owner = World::Objects::LivePointer(action.owner);
    // An action with no owner still plays, with a null object, but one whose owner is gone stays
    // silent.
    if (action.owner && !owner)
        return;
    Audio::Session::PlayEventAt(owner, action.attachKind, action.eventId, false);
}

// Clears the running mark however the action leaves.
struct RunningMark {
    explicit RunningMark(std::int32_t index) : index(index) { ActionInUse(index)->running = true; }
    ~RunningMark() {
        // The action is looked up again because running it may have taken it out of use.
        if (Action* a = ActionInUse(index))
            a->running = false;
    }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
    std::int32_t index;
};

} // namespace

void RunAction(std::int32_t index, std::int32_t channel) {
    Action* action = ActionInUse(index);
    if (!action || action->running || !TriggerFired(*action))
        return;
    RunningMark mark(index);
    switch (action->kind) {
    case PlaySound:
        PlayAtOwner(*action);
        break;
    case Group:
        // Members are still held to their own triggers and running marks.
        for (std::size_t m = 0; m < action->members.size(); ++m)
            RunAction(action->members[m], channel);
        break;
    case SelectTarget:
        SelectItem(channel, action->targetItem);
        break;
    case CloseTarget:
        CloseChannel(channel, static_cast<std::int32_t>(action->cascade), action->channel,
                     static_cast<std::int32_t>(action->reset));
        break;
    case OpenTarget:
        // -2 makes the channel on top of the stack the parent, if that one is active.
        OpenChannel(action->channel, action->reset != 0, action->openType, -2);
        break;
    case SendMessage:
        SendToOwner(*action);
        break;
    default:
        break;
    }
}

} // namespace Engine::AI::Media
