/*
 * Replaces the global state around the map screen with the test's own and drives the screen
 * through its natives. The constructor saves the old values, then installs the string table,
 * hooks, blank screen record and player; the destructor puts them back. Open and Stop go through
 * Call, which looks after the log.
 */
#include "support/MapSequenceKit.h"

#include "ai/machine/ValueTypes.h"
#include "ai/natives/NativeState.h"
#include "ai/natives/frontend/FrontendNativeRows.h"
#include "ai/natives/gamestate/GameValues.h"
#include "core/Log.h"
#include "support/StringTableFake.h"
#include "ui/ScreenText.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <vector>

namespace Karnwick::Testing {

// Members initialise in declaration order, so the saved values are those found after the harness
// and the world were built.
MapSequenceKit::MapSequenceKit(std::string_view worldName, int game)
    : world_(game), savedLoader_(Engine::Resource::GameResourceLoader::Instance()),
      savedHooks_(Engine::Core::Hooks()), savedScreen_(Engine::Core::MapScreenRecord()),
      savedPlayer_(Engine::AI::Designated.slot[0]), savedChapter_(Engine::AI::Natives::TransitionValue),
      savedVariant_(Engine::AI::Natives::TitleVariant()) {
    std::vector<std::string> texts;
    for (int i = 0; i <= 36; ++i)
        texts.push_back(Text(i));
    AddStringTable(loader_, 0x7E0000AA, texts);
    Engine::Resource::GameResourceLoader::Instance() = &loader_;
    Engine::Core::Hooks().mapScreenOpened = Engine::AI::Natives::MapScreenOpened;
    Engine::Core::Hooks().mapScreenClosed = Engine::AI::Natives::MapScreenClosed;
    Engine::Core::MapScreenRecord() = Engine::Core::MapScreen{};
    player_ = &world_.Object(0).Enter().Get();
    SetWorld(worldName);
}

// This body runs before the members are destroyed, so the global loader pointer has left loader_
// by the time loader_ goes.
MapSequenceKit::~MapSequenceKit() {
    Engine::Text::ScreenText::Clear();
    Engine::Text::ScreenTextGroup::ResetGroups();
    Engine::AI::Natives::TitleVariant() = savedVariant_;
    Engine::AI::Natives::TransitionValue = savedChapter_;
    Engine::AI::Designated.slot[0] = savedPlayer_;
    Engine::Core::MapScreenRecord() = savedScreen_;
    Engine::Core::Hooks() = savedHooks_;
    Engine::Resource::GameResourceLoader::Instance() = savedLoader_;
}

void MapSequenceKit::SetWorld(std::string_view name) {
    char(&stored)[sizeof player_->homeWorld->name] = player_->homeWorld->name;
    // Clearing the whole array first leaves nothing of a longer earlier name, and copying at most
    // size - 1 characters keeps the terminator.
    std::fill(std::begin(stored), std::end(stored), '\0');
    std::copy_n(name.data(), std::min(name.size(), sizeof stored - 1), stored);
    // An empty name only clears the designated slot; player_ is kept, so a later call with a name
    // brings the same player back.
    Engine::AI::Designated.slot[0] = name.empty() ? 0 : Engine::World::Objects::TokenOf(player_);
}

void MapSequenceKit::Call(std::uint16_t id, std::initializer_list<NativeArg> args) {
    const bool logOpen = Engine::Log::IsOpen();
    natives_.Call(1, id, args);
    if (logOpen)
        Engine::Log::Open();
}

// Open({1, 2}, {2}) calls 19000, then 19004 with (1, 0) and (2, 1). A highlighted number that is
// not among the markers has no effect.
void MapSequenceKit::Open(std::initializer_list<std::int32_t> markers, std::initializer_list<std::int32_t> highlighted) {
    Call(19000, {});
    for (const std::int32_t marker : markers) {
        const bool highlight = std::find(highlighted.begin(), highlighted.end(), marker) != highlighted.end();
        Call(19004, {Int(marker), Int(highlight ? 1 : 0)});
    }
}

void MapSequenceKit::Stop() {
    Call(19001, {});
}

} // namespace Karnwick::Testing
