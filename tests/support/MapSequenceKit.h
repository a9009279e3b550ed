// The map sequence's surroundings for tests: the map texts 0..36 ("map 0" .. "map 36") in a loaded string
// table, a player object whose home world has a chosen name, the map screen's open and close hooks, the
// chapter and title variant; the map screen record, the hooks, the player, the chapter, the title variant,
// the screen texts and their groups are put back when the kit ends. While it lives the working folder is
// a fresh one of its own (the map movies go below it), and the log, when open, is reopened there (empty)
// after each native.
//
//   MapSequenceKit kit("020_Start");
//   kit.Open({1, 2});              // natives 19000 and 19004 (marker indexes 1 and 2: movies 1 and 2)
#pragma once

#include "core/NavMap.h"
#include "core/RuntimeHooks.h"
#include "resources/GameResourceLoader.h"
#include "support/NativeHarness.h"
#include "support/WorldBuilder.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Karnwick::Testing {

class MapSequenceKit {
public:
    explicit MapSequenceKit(std::string_view worldName, int game = 1);
    ~MapSequenceKit();
    MapSequenceKit(const MapSequenceKit&) = delete;
    MapSequenceKit& operator=(const MapSequenceKit&) = delete;

    // The text the string table holds at an index.
    static std::string Text(int index) { return "map " + std::to_string(index); }
    // Renames the player's world; "" takes the player away.
    void SetWorld(std::string_view name);
    // Opens the map screen through its native and adds markers by their native's index (1 and 2 are map
    // movies 1 and 2); the highlight of each is 1 when listed in highlighted.
    void Open(std::initializer_list<std::int32_t> markers, std::initializer_list<std::int32_t> highlighted = {});
    // Closes it through the stopping native.
    void Stop();
    NativeHarness& Natives() { return natives_; }

private:
    void Call(std::uint16_t id, std::initializer_list<NativeArg> args);

    NativeHarness natives_;
    WorldBuilder world_;
    vur::ziz::GameObject* player_ = nullptr;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Engine::Resource::GameResourceLoader* savedLoader_ = nullptr;
    Engine::Core::RuntimeHooks savedHooks_;
    Engine::Core::MapScreen savedScreen_;
    std::uint32_t savedPlayer_ = 0;
    std::int32_t savedChapter_ = 0;
    std::int32_t savedVariant_ = 0;
};

} // namespace Karnwick::Testing
