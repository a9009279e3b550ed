// The media manager's surroundings for tests: a wall clock and nanosecond ticks the test sets, script
// buttons and camera-look axes the test presses, objects with inboxes, and records made directly in the
// manager's pools. What it changes (the input snapshots, the
// clock's tick source and fields, the trigger ticks, the menus' script requests and controller, the game
// index) goes back when it ends; the manager is emptied with the world state (WorldBuilder) when the kit
// starts and ends.
//
//   MediaKit kit;
//   vur::ziz::GameObject& owner = kit.Receiver();
//   const int channel = MediaKit::Channel(&owner);
//   kit.SetWallMicros(750'000);
//   MediaKit::Tick();
#pragma once

#include "render/nodes/media/MediaManager.h"
#include "support/WorldBuilder.h"

#include <cstdint>
#include <memory>

namespace Karnwick::Testing {

class MediaKit {
public:
    explicit MediaKit(int game = 1);
    ~MediaKit();
    MediaKit(const MediaKit&) = delete;
    MediaKit& operator=(const MediaKit&) = delete;

    // Engine::Core::Clock::NowMicros reads this time.
    void SetWallMicros(std::uint64_t micros);
    std::uint64_t WallMicros() const;
    // The triggers' nanosecond ticks.
    void SetTicksNs(std::uint64_t ns);
    // The script button pressed in this step (its mapped action's bit; none for 16 to 31), or none.
    void PressButton(int scriptButton);
    void ReleaseButtons();
    // The camera-look axes of source 0, code 0 (the movement axes): x right, y forward.
    void SetLook(float x, float y);

    // A live object with an inbox that takes script messages.
    vur::ziz::GameObject& Receiver();
    static std::uint32_t InboxCount(const vur::ziz::GameObject& object);

    // Records made in the pools as the natives make them.
    static int Channel(vur::ziz::GameObject* owner = nullptr);
    // An item with a render-node marker slot of its own.
    static int Item(vur::ziz::GameObject* owner = nullptr);
    static int Entry(std::uint32_t rampMicros, std::uint32_t delayMicros, std::uint32_t durationMicros,
                     vur::ziz::GameObject* owner = nullptr);
    static int MessageAction(vur::ziz::GameObject* owner, std::uint32_t kind);
    // Adds the item to the channel's selectable list (the first becomes the default).
    static void Add(int channel, int item);
    static void AddKey(int slotIndex, bool channel, int key, int entry);

    static Engine::AI::Media::MediaManager& Media() { return Engine::AI::Media::Manager(); }
    static Engine::AI::Media::Slot& ChannelAt(int index) { return Media().channels.at(index); }
    static Engine::AI::Media::Slot& ItemAt(int index) { return Media().items.at(index); }
    // Whether the item's marker slot is marked (its highlight).
    static bool Highlighted(int item);
    static std::uint32_t StateOf(int channel) { return ChannelAt(channel).state; }

    // The media tick, times times.
    static void Tick(int times = 1);

    WorldBuilder& World() { return world_; }

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
    WorldBuilder world_;
    std::uint64_t wallMicros_ = 0;
};

} // namespace Karnwick::Testing
