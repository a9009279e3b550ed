// The scripts' media manager: the screens (channels) that the AI scripts build out of items, render-node
// marker slots, actions, input triggers and clock entries, the pools that hold them and their release by
// owner. Scripts see every record as an index into its pool; a released record keeps its position and is
// taken again by the next allocation in the same pool, lowest index first. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI::Media {

using Object = vur::ziz::GameObject;

// Channel states.
enum ChannelState : std::uint32_t {
    Closed = 0,
    Opening = 1,
    Active = 2,
    Suspending = 3,
    Suspended = 4,
    Resuming = 5,
    Closing = 6,
};

// The clock keys the state machine starts and stops on channels and items.
namespace ClockKey {
inline constexpr std::int32_t Opening = 0;
inline constexpr std::int32_t Resuming = 1;
inline constexpr std::int32_t Suspending = 2;
inline constexpr std::int32_t Closing = 3;
inline constexpr std::int32_t Highlighted = 4;
inline constexpr std::int32_t Unhighlighted = 5;
inline constexpr std::int32_t ActiveLoop = 6;
inline constexpr std::int32_t InactiveLoop = 7;
} // namespace ClockKey

// A channel, an item or a render-node slot (which uses owner, active and marked only).
struct Slot {
    Object* owner = nullptr;
    // Channels of the first game: the screen class its name gave (0 none, 1 start page, 2 in-game menu,
    // 3 menu page 14, 4 save menu).
    std::int32_t kind = 0;
    bool active = false;
    std::vector<std::int32_t> actions;    // action indices (-1: an action not in use when added)
    std::vector<std::int32_t> selectable; // channels: selectable items, in order
    std::vector<std::int32_t> others;     // channels: items shown but not selectable
    std::int32_t defaultItem = -1;
    std::int32_t selectedItem = -1;
    std::int32_t renderNodeSlot = -1; // items: the marker of their highlight
    std::uint32_t state = Closed;
    std::int32_t parent = -1;
    std::int32_t nextChannel = -1;
    std::uint32_t reopenReset = 1;
    std::uint32_t cascade = 0;
    std::map<std::int32_t, std::vector<std::int32_t>> clockKeys; // clock entries by key
    bool marked = false;

    // Starts the idle active entries of the key at the media clock's time.
    void StartClockKey(std::int32_t key);
    // Stops the key's entries that run.
    void StopClockKey(std::int32_t key);
    bool ClockKeyRunning(std::int32_t key) const;
};

enum ActionKind : std::uint8_t {
    PlaySound = 0,
    NoAction = 1,
    Group = 2,
    SelectTarget = 3,
    CloseTarget = 4,
    OpenTarget = 5,
    SendMessage = 6,
};

struct Action {
    Object* owner = nullptr;
    std::uint8_t kind = 0;
    std::uint32_t attachKind = 0;
    std::uint32_t eventId = 0;
    std::int32_t targetItem = -1;
    std::int32_t channel = -1;
    std::uint32_t cascade = 0;
    std::uint32_t reset = 0;
    std::int32_t openType = 0;
    std::array<std::uint32_t, 13> message{};
    std::vector<std::int32_t> triggers; // the action runs in a tick in which one fired (always: none)
    std::vector<std::int32_t> members;  // groups: the actions they run, in order
    bool inUse = false;
    // Set while the action runs: a group that reaches itself again runs no second time.
    bool running = false;
};

enum TriggerKind : std::uint8_t { Button = 0, StickDirection = 1 };

struct Trigger {
    Object* owner = nullptr;
    std::uint8_t kind = Button;
    std::uint32_t source = 0;    // buttons: the pad; directions: the look-axes query's first argument
    std::uint32_t code = 0;      // buttons: the script button (low byte); directions: the second argument
    std::uint32_t direction = 0; // 0 up, 1 down, 2 left, 3 right
    bool active = false;
    std::uint32_t matched = 0;
    std::uint32_t fired = 0;
    std::uint32_t repeatState = 0; // directions: 0 idle, 1 first fire done, 2 repeating
    std::uint64_t lastFireNanos = 0;

    // Samples the button or direction for this tick; true when it fires.
    bool Tick();
};

enum ClockState : std::uint32_t { Idle = 0, Started = 1, Running = 2 };

struct ClockEntry {
    Object* owner = nullptr;
    std::uint32_t rampMicros = 0;
    std::uint32_t delayMicros = 0;
    std::uint32_t durationMicros = 0;
    std::uint32_t state = Idle;
    std::uint32_t startMicros = 0; // low 32 bits of the media clock when started
    bool active = false;
};

struct MediaManager {
    std::vector<Slot> channels;
    std::vector<std::int32_t> channelStack; // the top is the back
    std::vector<Trigger> triggers;
    std::vector<Action> actions;
    std::vector<std::int32_t> runningEntries; // in the order they started
    std::vector<Slot> renderNodeSlots;
    std::vector<Slot> items;
    std::vector<ClockEntry> clockEntries;
    std::uint64_t clockNowMicros = 0;
    // The clock tick's copy of runningEntries, kept so that a tick allocates nothing once warm.
    std::vector<std::int32_t> clockWalk;
};

MediaManager& Manager();

enum class Pool { Channels, Items, RenderNodeSlots };

// Takes the lowest free slot of the pool (or appends one), fresh, owned and active; its index.
std::int32_t AllocateSlot(Pool pool, Object* owner);
std::int32_t AllocateAction(Object* owner, std::uint8_t kind);
std::int32_t AllocateTrigger(Object* owner);
std::int32_t AllocateClockEntry(Object* owner);

// Removes the first occurrence of the clock entry from the running list.
void RemoveRunningEntry(std::int32_t index);

// Releases what the object made, or everything for null (every pool then empty).
void ResetMedia(const Object* owner);

// The record when the index names an active one (an action in use) of its pool, else null.
Slot* ActiveChannel(std::int32_t index);
Slot* ActiveItem(std::int32_t index);
Slot* ActiveRenderNodeSlot(std::int32_t index);
Action* ActionInUse(std::int32_t index);
Trigger* ActiveTrigger(std::int32_t index);
ClockEntry* ActiveClockEntry(std::int32_t index);

// Ends the program after "ai: cannot dereference inactive media pointer slot %d" at critical level.
[[noreturn]] void LogInactiveSlot(std::int32_t index);
// Ends the program after "ai: unsupported media clock entry mode %d (slot %zu)" at critical level.
[[noreturn]] void LogUnsupportedClockMode(std::int32_t mode, std::size_t index);

} // namespace Engine::AI::Media
