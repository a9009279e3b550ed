// The natives that make media records and link them. Records made here belong to the object the script
// called them on; the selection goes back to the running pair.
#include "ai/natives/media/MediaNativeRows.h"

#include "ai/machine/StackOps.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/Adapter.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "render/nodes/media/MediaManager.h"
#include "resources/GameResourceLoader.h"

#include <cstring>

namespace Engine::AI::Natives {

// A script variable that holds a message (13 words), or nothing for any other item.
struct MessageWords {
    // 13 words of 4 bytes, 52 bytes in all; they stay zero when no message was given.
    std::array<std::uint32_t, 13> words{};
    bool given = false;
};

namespace Adapt {
// Teaches the adapter to read a MessageWords parameter. It has to stand before the table, where
// Row is instantiated for NewMessageAction.
template <> struct Arg<MessageWords> {
    static constexpr const char* word = "ref any";
    static MessageWords Take(const Selected&) {
        // One item leaves the stack whatever its type, so a script that passes something else
        // still has a balanced stack.
        const StackOps::Taken taken = StackOps::Take();
        MessageWords m;
        // The item must be a record with at least 52 bytes of room, or the copy would read past
        // the variable's end.
        if (taken.item.type == Type::Record && taken.item.value && taken.item.room >= sizeof(m.words)) {
            std::memcpy(m.words.data(), taken.item.value, sizeof(m.words));
            m.given = true;
        }
        return m;
    }
};
} // namespace Adapt

namespace {

namespace M = Media;

// The string tables that name the first game's screen classes.
constexpr std::uint32_t FrontEndTexts = 0x0B00411F;
constexpr std::uint32_t StartPageTexts = 0x0B0041D2;

// Links are stored as an index or -1. Turning an unused index into -1 at once keeps the link from
// pointing at an unrelated record that takes the same index later. The two functions below do this
// for items and channels.
std::int32_t ActionOrNone(std::int32_t index) {
    return M::ActionInUse(index) ? index : -1;
}
std::int32_t ItemOrNone(std::int32_t index) {
    return M::ActiveItem(index) ? index : -1;
}
std::int32_t ChannelOrNone(std::int32_t index) {
    return M::ActiveChannel(index) ? index : -1;
}

// Exact, case-sensitive comparison. A missing name, loader or string counts as no match, so the
// callers need no null checks.
bool NameIs(const char* name, std::uint32_t table, std::uint32_t index) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    const char* text = loader ? loader->FindString(table, index) : nullptr;
    return name && text && std::strcmp(name, text) == 0;
}

// Maps a channel's name to the menu kind that OpenChannelMenu switches on. Games other than 0, and
// names that match no listed string, get 0.
std::int32_t ChannelKind(const char* name) {
    if (Core::CurrentGame() != 0)
        return 0;
    if (NameIs(name, FrontEndTexts, 10))
        return 4;
    if (NameIs(name, FrontEndTexts, 4))
        return 3;
    if (NameIs(name, StartPageTexts, 0))
        return 1;
    if (NameIs(name, FrontEndTexts, 0))
        return 2;
    return 0;
}

// Seconds to whole microseconds, cut off and not rounded: 1.5 becomes 1500000 and 0.25 becomes
// 250000. The 32-bit result has room for about 4294 seconds.
std::uint32_t Micros(float seconds) {
    return static_cast<std::uint32_t>(TruncToInt64OrZero(static_cast<double>(seconds * 1000000.0f)));
}

void ResetMediaOf(Selected caller) {
    M::ResetMedia(caller.object);
}

// The name serves only to find the kind; it is not stored in the channel here.
std::int32_t NewChannel(Selected caller, Text name) {
    const std::int32_t kind = ChannelKind(name.text);
    const std::int32_t channel = M::AllocateSlot(M::Pool::Channels, caller.object);
    M::Manager().channels[channel].kind = kind;
    return channel;
}

std::int32_t NewItem(Selected caller, Text) {
    return M::AllocateSlot(M::Pool::Items, caller.object);
}

std::int32_t NewRenderNodeSlot(Selected caller, Text) {
    return M::AllocateSlot(M::Pool::RenderNodeSlots, caller.object);
}

// Looks the action up without a check, so it is meant for an index AllocateAction has just
// returned. Fetch the reference after the allocation, not before, as a new record may move the
// storage.
M::Action& Made(std::int32_t index) {
    return M::Manager().actions[index];
}

std::int32_t NewGroupAction(Selected caller, Text, std::int32_t first, std::int32_t second) {
    // Both members are resolved before the allocation. Done afterwards, an unused index could turn
    // out to be the new group's own, and the group would then contain itself.
    const std::int32_t a = ActionOrNone(first);
    const std::int32_t b = second == -1 ? -1 : ActionOrNone(second);
    const std::int32_t index = M::AllocateAction(caller.object, M::Group);
    Made(index).members.push_back(a);
    // A second member of -1 adds no entry, while the first is stored even as -1. Example: first 3
    // in use with second -1 gives one member, 3; first 3 in use with second 9 unused gives two, 3
    // and -1.
    if (second != -1)
        Made(index).members.push_back(b);
    return index;
}

std::int32_t NewSelectAction(Selected caller, Text, std::int32_t item) {
    const std::int32_t target = ItemOrNone(item);
    const std::int32_t index = M::AllocateAction(caller.object, M::SelectTarget);
    Made(index).targetItem = target;
    return index;
}

// As in NewGroupAction, the link is resolved before the new record exists. A next channel of -1
// means none, and an inactive one ends up the same.
std::int32_t NewCloseAction(Selected caller, Text, std::int32_t cascade, std::int32_t next, std::int32_t reset) {
    const std::int32_t channel = next == -1 ? -1 : ChannelOrNone(next);
    const std::int32_t index = M::AllocateAction(caller.object, M::CloseTarget);
    M::Action& a = Made(index);
    a.cascade = static_cast<std::uint32_t>(cascade);
    a.channel = channel;
    a.reset = static_cast<std::uint32_t>(reset);
    return index;
}

std::int32_t NewOpenAction(Selected caller, Text, std::int32_t channel, std::int32_t reset, std::int32_t openType) {
    const std::int32_t target = ChannelOrNone(channel);
    const std::int32_t index = M::AllocateAction(caller.object, M::OpenTarget);
    M::Action& a = Made(index);
    a.channel = target;
    a.reset = static_cast<std::uint32_t>(reset);
    a.openType = openType;
    return index;
}

// The action is made even without a usable message; its message field then keeps what
// AllocateAction gave it.
std::int32_t NewMessageAction(Selected caller, Text, MessageWords message) {
    const std::int32_t index = M::AllocateAction(caller.object, M::SendMessage);
    if (message.given)
        Made(index).message = message.words;
    return index;
}

std::int32_t NewSoundAction(Selected caller, Text, std::int32_t attachKind, std::int32_t eventId) {
    // The event id is kept only in game 2 or when the audio session has a scheduler. Otherwise it
    // is stored as 0, but the action is still made and the script gets a valid index.
    const bool known = Core::CurrentGame() == 2 || Audio::Session::HasScheduler();
    const std::int32_t index = M::AllocateAction(caller.object, M::PlaySound);
    Made(index).attachKind = static_cast<std::uint32_t>(attachKind);
    Made(index).eventId = known ? static_cast<std::uint32_t>(eventId) : 0;
    return index;
}

// Makes an action of kind NoAction that does take up an index, so scripts can link to it like any
// other.
std::int32_t NewEmptyAction(Selected caller, Text, Dropped) {
    return M::AllocateAction(caller.object, M::NoAction);
}

std::int32_t NewClockEntry(Selected caller, Text, std::int32_t mode, Dropped, Dropped, float ramp, float delay,
                           float duration) {
    const std::int32_t index = M::AllocateClockEntry(caller.object);
    M::ClockEntry& entry = M::Manager().clockEntries[index];
    // Modes 0 and 1 are accepted alike and the mode is not stored here. For any other, the entry
    // is blanked before the mode is reported.
    if (mode != 0 && mode != 1) {
        entry = M::ClockEntry{};
        M::LogUnsupportedClockMode(mode, static_cast<std::size_t>(index));
    }
    entry.rampMicros = Micros(ramp);
    entry.delayMicros = Micros(delay);
    entry.durationMicros = Micros(duration);
    return index;
}

// An inactive channel is ignored. List 0 adds to the selectable items, list 1 to the others, and
// any other list number adds nothing.
void AddChannelItem(std::int32_t channel, std::int32_t item, std::int32_t list, std::int32_t makeDefault) {
    M::Slot* c = M::ActiveChannel(channel);
    if (!c)
        return;
    const std::int32_t v = ItemOrNone(item);
    if (list == 0) {
        c->selectable.push_back(v);
        // The first selectable item becomes the default by itself. Example: adding 4 and then 6,
        // both with makeDefault 0, leaves 4; with makeDefault 1 for 6 the default is 6. An
        // inactive item stored as -1 leaves the place open for the next one.
        if (makeDefault != 0 || c->defaultItem < 0)
            c->defaultItem = v;
    } else if (list == 1) {
        c->others.push_back(v);
    }
}

// Stricter than AddChannelItem and AddItemAction, which ignore an inactive record: here it is
// reported through LogInactiveSlot.
void AddChannelAction(std::int32_t channel, std::int32_t action) {
    M::Slot* c = M::ActiveChannel(channel);
    if (!c)
        M::LogInactiveSlot(channel);
    c->actions.push_back(ActionOrNone(action));
}

// Shared by channels and items, which are both slots; a null slot does nothing. An inactive entry
// is stored as -1, so the list still grows by one.
void AddClockKey(M::Slot* slot, std::int32_t entry, std::int32_t key) {
    if (slot)
        slot->clockKeys[key].push_back(M::ActiveClockEntry(entry) ? entry : -1);
}

void AddChannelClockKey(std::int32_t channel, std::int32_t entry, std::int32_t key) {
    AddClockKey(M::ActiveChannel(channel), entry, key);
}

void AddItemAction(std::int32_t item, std::int32_t action) {
    if (M::Slot* i = M::ActiveItem(item))
        i->actions.push_back(ActionOrNone(action));
}

void AddItemClockKey(std::int32_t item, std::int32_t entry, std::int32_t key) {
    AddClockKey(M::ActiveItem(item), entry, key);
}

// Replaces the item's link, since an item has one marker at most; an inactive slot clears it to
// -1. MarkItem follows this link later.
void SetItemRenderNodeSlot(std::int32_t item, std::int32_t slot) {
    if (M::Slot* i = M::ActiveItem(item))
        i->renderNodeSlot = M::ActiveRenderNodeSlot(slot) ? slot : -1;
}

void AddGroupMember(std::int32_t group, std::int32_t member) {
    M::Action* g = M::ActionInUse(group);
    if (!g)
        M::LogInactiveSlot(group);
    // Only actions of kind Group take members; for other kinds the call has no effect. The group
    // itself has to be in use.
    if (g->kind == M::Group)
        g->members.push_back(ActionOrNone(member));
}

void AddActionTrigger(std::int32_t action, std::int32_t trigger) {
    if (M::Action* a = M::ActionInUse(action))
        a->triggers.push_back(M::ActiveTrigger(trigger) ? trigger : -1);
}

// The trigger does nothing by itself until AddActionTrigger links its index to an action. The
// caller's object is its owner.
std::int32_t NewButtonTrigger(Selected caller, std::int32_t pad, std::int32_t button) {
    const std::int32_t index = M::AllocateTrigger(caller.object);
    M::Trigger& t = M::Manager().triggers[index];
    t.kind = M::Button;
    t.source = static_cast<std::uint32_t>(pad);
    t.code = static_cast<std::uint32_t>(button);
    return index;
}

// Like NewButtonTrigger, with a direction as well; the kind tells the two apart.
std::int32_t NewStickTrigger(Selected caller, std::int32_t source, std::int32_t code, std::int32_t direction) {
    const std::int32_t index = M::AllocateTrigger(caller.object);
    M::Trigger& t = M::Manager().triggers[index];
    t.kind = M::StickDirection;
    t.source = static_cast<std::uint32_t>(source);
    t.code = static_cast<std::uint32_t>(code);
    t.direction = static_cast<std::uint32_t>(direction);
    return index;
}

// The rows that take the calling object reset the selection. The linking rows work on indices
// alone and leave it as it is.
constexpr NativeRow MediaRecordTable[] = {
    Row<ResetMediaOf, Selection::Reset>(16100),
    Row<NewChannel, Selection::Reset>(16102),
    Row<NewItem, Selection::Reset>(16103),
    Row<NewRenderNodeSlot, Selection::Reset>(16105),
    Row<NewGroupAction, Selection::Reset>(16110),
    Row<NewSelectAction, Selection::Reset>(16111),
    Row<NewCloseAction, Selection::Reset>(16112),
    Row<NewOpenAction, Selection::Reset>(16113),
    Row<NewMessageAction, Selection::Reset>(16114),
    Row<NewSoundAction, Selection::Reset>(16115),
    Row<NewEmptyAction, Selection::Reset>(16116),
    Row<NewClockEntry, Selection::Reset>(16120),
    Row<AddChannelItem>(16132),
    Row<AddChannelAction>(16134),
    Row<AddChannelClockKey>(16135),
    Row<AddItemAction>(16140),
    Row<AddItemClockKey>(16141),
    Row<SetItemRenderNodeSlot>(16142),
    Row<AddGroupMember>(16149),
    Row<AddActionTrigger>(16150),
    Row<NewButtonTrigger, Selection::Reset>(16151),
    Row<NewStickTrigger, Selection::Reset>(16152),
};

} // namespace

NativeRows MediaRecordRows() {
    return MediaRecordTable;
}

} // namespace Engine::AI::Natives
