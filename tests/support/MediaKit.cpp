/*
 * Runs the media manager on input and clocks that the test sets, with records placed in its pools
 * by hand. The constructor saves the input, clock and menu state, installs both tick sources and
 * ticks the media clock once at zero; the destructor undoes this. The tick sources are free
 * functions reading file-wide values, so two kits alive together would share one time. Channel,
 * Item, Entry and MessageAction return pool indexes, Add and AddKey join them, and Tick runs the
 * manager over the result.
 */
#include "support/MediaKit.h"

#include "ai/natives/ScriptButtons.h"
#include "ai/objects/MessageInbox.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "input/ActionState.h"
#include "menus/Menus.h"
#include "menus/ScriptMenus.h"
#include "render/nodes/media/MediaTick.h"
#include "world/objects/ObjectRegistry.h"

#include <utility>

namespace Karnwick::Testing {
namespace {

namespace M = Engine::AI::Media;
namespace Input = Engine::Input;

std::uint64_t wallTicks = 0;
std::uint64_t triggerTicks = 0;

std::uint64_t WallTicks() {
    return wallTicks;
}
std::uint64_t TriggerTicks() {
    return triggerTicks;
}

constexpr std::uint32_t InboxFlag = vur::ziz::ObjectFlags::Inbox;

} // namespace

// Held through a pointer, so the header needs none of the input, clock and menu headers these
// types come from.
struct MediaKit::Saved {
    Input::InputSnapshot current;
    Input::InputSnapshot replay;
    std::int32_t stepDepth = 0;
    Engine::Core::Clock::State clock;
    Engine::Menu::ScriptRequest requests;
    Engine::Menu::ControllerState menus;
};

MediaKit::MediaKit(int game) : saved_(std::make_unique<Saved>()), world_(game) {
    Input::ActionState& actions = Input::GlobalActionState();
    saved_->current = actions.current;
    saved_->replay = actions.replay;
    saved_->stepDepth = actions.stepDepth;
    actions.current = Input::InputSnapshot{};
    actions.stepDepth = 0;
    saved_->clock = Engine::Core::Clock::Data();
    saved_->requests = Engine::Menu::ScriptRequests();
    saved_->menus = std::move(Engine::Menu::Controller());
    // A moved-from controller has no promised contents, so a fresh one is assigned for the test to
    // start from.
    Engine::Menu::Controller() = Engine::Menu::ControllerState{};
    Engine::Core::Clock::Data().startTicks = 0;
    Engine::Core::Clock::SetTickSourceForTesting(WallTicks);
    M::SetTriggerTicksForTesting(TriggerTicks);
    // The tick values outlive a kit, so both are set back to 0 before the media clock takes its
    // first reading.
    SetWallMicros(0);
    SetTicksNs(0);
    M::TickClock(); // the media clock at 0: entries started before the first tick start there
}

MediaKit::~MediaKit() {
    Input::ActionState& actions = Input::GlobalActionState();
    actions.current = saved_->current;
    actions.replay = saved_->replay;
    actions.stepDepth = saved_->stepDepth;
    M::SetTriggerTicksForTesting(nullptr);
    Engine::Core::Clock::SetTickSourceForTesting(nullptr);
    Engine::Core::Clock::Data() = saved_->clock;
    Engine::Menu::ScriptRequests() = saved_->requests;
    Engine::Menu::Controller() = std::move(saved_->menus);
}

void MediaKit::SetWallMicros(std::uint64_t micros) {
    wallMicros_ = micros;
    // The wall source counts nanoseconds: 750'000 microseconds become 750'000'000 ticks.
    wallTicks = micros * 1000;
}

std::uint64_t MediaKit::WallMicros() const {
    return wallMicros_;
}

void MediaKit::SetTicksNs(std::uint64_t ns) {
    triggerTicks = ns;
}

void MediaKit::PressButton(int scriptButton) {
    const std::int32_t action = Engine::AI::Natives::ScriptButtonAction(static_cast<std::uint32_t>(scriptButton));
    // The whole pressed word is replaced, so a second call releases the first button, and a button
    // without an action (negative) leaves none pressed.
    Input::GlobalActionState().current.pressed = action < 0 ? 0 : Input::ActionBit(static_cast<std::size_t>(action));
}

void MediaKit::ReleaseButtons() {
    Input::GlobalActionState().current.pressed = 0;
}

void MediaKit::SetLook(float x, float y) {
    Input::InputSnapshot& s = Input::GlobalActionState().current;
    s.values.fill(0.0f);
    s.held = 0;
    s.values[static_cast<std::size_t>(x >= 0 ? Input::Action::MoveRight : Input::Action::MoveLeft)] = x >= 0 ? x : -x;
    s.values[static_cast<std::size_t>(y >= 0 ? Input::Action::MoveForward : Input::Action::MoveBack)] = y >= 0 ? y : -y;
}

vur::ziz::GameObject& MediaKit::Receiver() {
    vur::ziz::GameObject& o = world_.Object().Enter();
    o.ApplyFlagChange(o.flagWord | InboxFlag, 0xFFFFFFFFu); // the flag brings the inbox
    o.animation.aiEnabled = 1;
    o.state.active = 1;
    return o;
}

// An object without an inbox counts as having no messages.
std::uint32_t MediaKit::InboxCount(const vur::ziz::GameObject& object) {
    return object.resourceSlots.inbox ? object.resourceSlots.inbox->count : 0;
}

int MediaKit::Channel(vur::ziz::GameObject* owner) {
    return M::AllocateSlot(M::Pool::Channels, owner);
}

// Takes a slot from each of two pools and links them by index; Highlighted later follows that
// link.
int MediaKit::Item(vur::ziz::GameObject* owner) {
    const int item = M::AllocateSlot(M::Pool::Items, owner);
    const int marker = M::AllocateSlot(M::Pool::RenderNodeSlots, owner);
    Media().items[item].renderNodeSlot = marker;
    return item;
}

int MediaKit::Entry(std::uint32_t rampMicros, std::uint32_t delayMicros, std::uint32_t durationMicros,
                    vur::ziz::GameObject* owner) {
    const int entry = M::AllocateClockEntry(owner);
    M::ClockEntry& e = Media().clockEntries[entry];
    e.rampMicros = rampMicros;
    e.delayMicros = delayMicros;
    e.durationMicros = durationMicros;
    return entry;
}

int MediaKit::MessageAction(vur::ziz::GameObject* owner, std::uint32_t kind) {
    const int action = M::AllocateAction(owner, M::SendMessage);
    Media().actions[action].message[12] = kind; // the message's kind word
    return action;
}

void MediaKit::Add(int channel, int item) {
    M::Slot& c = ChannelAt(channel);
    c.selectable.push_back(item);
    // A negative defaultItem means none is chosen yet, so later items do not displace the first.
    if (c.defaultItem < 0)
        c.defaultItem = item;
}

// channel decides which pool slotIndex refers to. Entries are appended, so one key can hold
// several, in the order added.
void MediaKit::AddKey(int slotIndex, bool channel, int key, int entry) {
    (channel ? ChannelAt(slotIndex) : ItemAt(slotIndex)).clockKeys[key].push_back(entry);
}

// An inactive item or an inactive marker slot gives false, the same answer as an unmarked one.
bool MediaKit::Highlighted(int item) {
    const M::Slot* i = M::ActiveItem(item);
    const M::Slot* marker = i ? M::ActiveRenderNodeSlot(i->renderNodeSlot) : nullptr;
    return marker && marker->marked;
}

// The kit's clocks stand still between rounds: Tick(3) runs three ticks at one time, so call
// SetWallMicros between single ticks to let time pass.
void MediaKit::Tick(int times) {
    for (int i = 0; i < times; ++i)
        M::Tick();
}

} // namespace Karnwick::Testing
