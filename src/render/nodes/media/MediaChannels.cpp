/*
 * Moves media channels through opening, active, suspended and closing states, with a stack whose
 * top is the channel being ticked. OpenChannel, ResumeChannel and CloseChannel only set a
 * transitional state and start clock keys; TickChannel completes the transition in a later step,
 * once the keys have stopped. Parent links tie a channel to the one it opened over, which is
 * suspended, resumed or closed along with it. Tick drives it all, and the selected item's actions
 * can call back into opening, closing and selecting.
 */
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"

namespace Engine::AI::Media {
namespace {

// A range check only: the channel may be inactive or closed.
bool ValidChannel(std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < Manager().channels.size();
}

std::int32_t Top() {
    const std::vector<std::int32_t>& stack = Manager().channelStack;
    return stack.empty() ? -1 : stack.back();
}

bool IsTop(std::int32_t channel) {
    return !Manager().channelStack.empty() && Manager().channelStack.back() == channel;
}

// Each active item of the channel's selectable list, then of its others.
template <class F> void ForEachActiveItem(const Slot& channel, F f) {
    for (const std::vector<std::int32_t>* list : {&channel.selectable, &channel.others})
        for (const std::int32_t i : *list)
            if (Slot* item = ActiveItem(i))
                f(*item, i);
}

// False when there are no active items, so such a channel waits on its own keys alone.
bool AnyItemKeyRunning(const Slot& channel, std::int32_t key) {
    bool running = false;
    ForEachActiveItem(channel, [&](const Slot& item, std::int32_t) { running = running || item.ClockKeyRunning(key); });
    return running;
}

// TickChannel later waits for the channel's own key, not the items', before calling the parent
// Suspended.
void SuspendParent(Slot& parent) {
    parent.state = Suspending;
    UnhighlightItem(parent.selectedItem);
    ForEachActiveItem(parent, [](Slot& item, std::int32_t) { item.StartClockKey(ClockKey::Suspending); });
    parent.StartClockKey(ClockKey::Suspending);
}

void TickActive(std::int32_t index, Slot& c) {
    const Slot* parent = ActiveChannel(c.parent);
    // An active parent has to be fully suspended before this channel's items loop or act; a
    // channel without one goes ahead at once.
    if (parent && parent->state != Suspended)
        return;
    ForEachActiveItem(c, [](Slot& item, std::int32_t) {
        item.StopClockKey(ClockKey::InactiveLoop);
        item.StartClockKey(ClockKey::ActiveLoop);
    });
    if (const Slot* item = ActiveItem(c.selectedItem)) {
        // The list stays that of the item selected at the start, even if one of its actions
        // selects another item or begins closing the channel.
        for (std::size_t a = 0; a < item->actions.size(); ++a)
            RunAction(item->actions[a], index);
        return;
    }
    // The selected item is no longer active: move to a neighbour, or close the channel when
    // nothing selectable is left.
    const std::int32_t replacement = ReplacementSelection(index);
    if (replacement < 0)
        CloseChannel(index, 0, -1, 1);
    else
        SelectItem(index, replacement);
}

} // namespace

void HighlightItem(std::int32_t item) {
    Slot* i = ActiveItem(item);
    Slot* marker = i ? ActiveRenderNodeSlot(i->renderNodeSlot) : nullptr;
    // The mark on the render node slot lets the keys start only on a change, so repeated calls do
    // not restart the animation.
    if (!marker || marker->marked)
        return;
    marker->marked = true;
    i->StopClockKey(ClockKey::Unhighlighted);
    i->StartClockKey(ClockKey::Highlighted);
}

void UnhighlightItem(std::int32_t item) {
    Slot* i = ActiveItem(item);
    Slot* marker = i ? ActiveRenderNodeSlot(i->renderNodeSlot) : nullptr;
    if (!marker || !marker->marked)
        return;
    marker->marked = false;
    i->StopClockKey(ClockKey::Highlighted);
    i->StartClockKey(ClockKey::Unhighlighted);
}

void SelectItem(std::int32_t channel, std::int32_t item) {
    Slot* c = ActiveChannel(channel);
    if (!c || item == c->selectedItem || !ActiveItem(item))
        return;
    const std::int32_t old = c->selectedItem;
    c->selectedItem = item;
    // In a channel that is still opening only the index changes; TickChannel highlights the item
    // when the channel turns active.
    if (c->state == Active) {
        UnhighlightItem(old);
        HighlightItem(item);
    }
}

// Looks after the selected item first, then backwards from it: in a list 4, 7, 9 with 7 selected
// it tries 9, then 4. A selection not in the list starts the search at the end. Gives -1 when no
// candidate is active.
std::int32_t ReplacementSelection(std::int32_t channel) {
    const Slot* c = ActiveChannel(channel);
    if (!c)
        return -1;
    const std::vector<std::int32_t>& list = c->selectable;
    std::size_t at = list.size();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == c->selectedItem) {
            at = i;
            break;
        }
    if (at < list.size())
        for (std::size_t i = at + 1; i < list.size(); ++i)
            if (ActiveItem(list[i]))
                return list[i];
    for (std::size_t i = at; i-- > 0;)
        if (ActiveItem(list[i]))
            return list[i];
    return -1;
}

void OpenChannel(std::int32_t channel, bool reset, std::int32_t type, std::int32_t parentSpec) {
    Slot* c = ActiveChannel(channel);
    if (!c)
        LogInactiveSlot(channel);
    if (c->state != Closed)
        return;
    MediaManager& m = Manager();
    const std::int32_t top = Top();
    // With -2 the top channel becomes the parent only while Active; otherwise the new channel goes
    // on the stack with parent -1. Other values are stored as the parent without suspending or
    // closing it.
    Slot* parent = parentSpec == -2 ? ActiveChannel(top) : nullptr;
    if (parent && parent->state != Active)
        parent = nullptr;
    if (!parent) {
        c->parent = parentSpec == -2 ? -1 : parentSpec;
        m.channelStack.push_back(channel);
    } else {
        // Type 3 does not open the channel yet. It closes the top and its parents in turn, and
        // FinishClose opens this one at the end. With channel 3 over its parent 1 and channel 8
        // requested, 3 closes, then 1, then the stack is cleared and 8 opens.
        if (type == 3) {
            CloseChannel(top, 1, channel, reset ? 1 : 0);
            return;
        }
        c->parent = top;
        // The push must come before the parent is closed: no longer on top, the parent skips the
        // part of CloseChannel that would resume its own parent.
        m.channelStack.push_back(channel);
        if (type == 0)
            SuspendParent(*parent);
        else if (type == 1)
            CloseChannel(top, 0, -1, 1);
    }
    c->state = Opening;
    // Without a reset a reopened channel keeps its earlier selection.
    if (c->selectedItem < 0 || reset)
        c->selectedItem = c->defaultItem;
    if (!ActiveItem(c->selectedItem)) {
        c->selectedItem = ReplacementSelection(channel);
        // No keys are started, but the channel stays on the stack as Opening, so TickChannel can
        // make it active and TickActive then closes it.
        if (c->selectedItem < 0)
            return;
    }
    c->StartClockKey(ClockKey::Opening);
    ForEachActiveItem(*c, [](Slot& item, std::int32_t) {
        item.StartClockKey(ClockKey::ActiveLoop);
        item.StartClockKey(ClockKey::Opening);
    });
}

void ResumeChannel(std::int32_t channel) {
    Slot* c = ActiveChannel(channel);
    if (!c || c->state != Suspended)
        return;
    c->state = Resuming;
    ForEachActiveItem(*c, [](Slot& item, std::int32_t) { item.StartClockKey(ClockKey::Resuming); });
    HighlightItem(c->selectedItem);
    c->StartClockKey(ClockKey::Resuming);
}

void CloseChannel(std::int32_t channel, std::int32_t cascade, std::int32_t nextChannel, std::int32_t reopenReset) {
    Slot* c = ActiveChannel(channel);
    // Only an active channel can start closing, so a second call during the close changes nothing
    // and the first call's cascade and next channel stand.
    if (!c || c->state != Active)
        return;
    c->cascade = static_cast<std::uint32_t>(cascade);
    c->nextChannel = nextChannel;
    c->reopenReset = static_cast<std::uint32_t>(reopenReset);
    c->state = Closing;
    for (const std::vector<std::int32_t>* list : {&c->selectable, &c->others})
        for (const std::int32_t i : *list)
            UnhighlightItem(i);
    MediaManager& m = Manager();
    if (IsTop(channel)) {
        // The parent resumes while this channel is still closing. A cascade needs this too, as
        // FinishClose can pass the close on only to a parent that is Active again.
        if (ValidChannel(c->parent)) {
            ResumeChannel(c->parent);
        } else if (cascade == 0) {
            // Taken off for the moment to see what lies below. If 5 replaced 2 by an opening of
            // type 1, the stack is 2, 5 with 2 closed: both come off, 2 reopens with 5 as its
            // parent and its old selection, and ticking 2 also ticks 5 until it is closed.
            m.channelStack.pop_back();
            const std::int32_t below = Top();
            // A channel below that is closed reopens over this one, which then finishes its close as its
            // parent; any other stays, and this one goes back on top to finish its close.
            if (below >= 0 && ValidChannel(below) && m.channels[below].state == Closed) {
                m.channelStack.pop_back();
                OpenChannel(below, false, 0, channel);
            } else {
                m.channelStack.push_back(channel);
            }
        }
    }
    UnhighlightItem(c->selectedItem);
    c->StartClockKey(ClockKey::Closing);
}

// Returns true only in the call that completes the close; until then it changes nothing and is
// called again on later ticks.
bool FinishClose(std::int32_t channel, bool ready) {
    Slot* c = ActiveChannel(channel);
    if (!c)
        return false;
    if (c->ClockKeyRunning(ClockKey::Closing) || AnyItemKeyRunning(*c, ClockKey::Closing) || !ready)
        return false;
    MediaManager& m = Manager();
    if (IsTop(channel)) {
        // The channel must leave the stack before the cascade, so that CloseChannel finds the
        // parent on top.
        m.channelStack.pop_back();
        if (c->cascade != 0) {
            if (c->parent < 0) {
                // The cascade has reached a channel without a parent: the rest of the stack is
                // dropped and the next channel, if active, opens on an empty one.
                m.channelStack.clear();
                if (ActiveChannel(c->nextChannel))
                    OpenChannel(c->nextChannel, c->reopenReset != 0, 0, -2);
            } else if (ActiveChannel(c->parent)) {
                CloseChannel(c->parent, 1, c->nextChannel, static_cast<std::int32_t>(c->reopenReset));
            }
        }
    } else if (ValidChannel(Top())) {
        // A channel that reopened over this one takes its parent.
        m.channels[Top()].parent = c->parent;
    }
    // Reset last, since the cascade above still reads these values.
    c->reopenReset = 1;
    c->cascade = 0;
    c->state = Closed;
    c->nextChannel = -1;
    return true;
}

void TickChannel(std::int32_t channel) {
    Slot* c = ActiveChannel(channel);
    if (!c)
        return;
    bool ready = true;
    // A parent in transition is ticked first, through as many levels as needed. Even if it settles
    // in this call, ready stays false, so this channel finishes opening or closing on a later tick
    // at the earliest. Suspending and resuming do not wait for it.
    if (const Slot* parent = ActiveChannel(c->parent); parent && parent->state != Active && parent->state != Suspended) {
        TickChannel(c->parent);
        ready = false;
    }
    switch (c->state) {
    case Opening:
        if (ready && !c->ClockKeyRunning(ClockKey::Opening) && !AnyItemKeyRunning(*c, ClockKey::Opening)) {
            HighlightItem(c->selectedItem);
            c->state = Active;
        }
        break;
    case Active:
        TickActive(channel, *c);
        break;
    case Suspending:
        if (!c->ClockKeyRunning(ClockKey::Suspending))
            c->state = Suspended;
        break;
    case Resuming:
        if (!c->ClockKeyRunning(ClockKey::Resuming))
            c->state = Active;
        break;
    case Closing:
        FinishClose(channel, ready);
        break;
    default:
        break;
    }
}

// Triggers go first because the channels' actions read their matched and fired marks. Only the top
// channel is ticked directly; those below move only as its parents.
void Tick() {
    MediaManager& m = Manager();
    for (Trigger& trigger : m.triggers)
        if (trigger.active)
            trigger.Tick();
    if (!m.channelStack.empty()) {
        const std::int32_t top = m.channelStack.back();
        if (Slot* c = ActiveChannel(top)) {
            // A suspended channel on top has nothing above it to resume it, so it is resumed here.
            if (c->state == Suspended)
                ResumeChannel(top);
            TickChannel(top);
        } else {
            // An inactive channel is dropped from the top, one per tick.
            m.channelStack.pop_back();
        }
    }
    TickClock();
}

} // namespace Engine::AI::Media
