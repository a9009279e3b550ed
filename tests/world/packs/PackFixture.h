// World pack tests on a mounted main archive: the test writes world packs and list packs, the archive is
// mounted with the global resource loader on it, and a builder's super world takes the merged worlds.
// Everything the loads made, the pack state and the resource layer are reset before and after.
#pragma once

#include "ai/code/FunctionTable.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/Registers.h"
#include "ai/natives/Registration.h"
#include "archive/MainArchive.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "support/AiResources.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/ScriptMachineState.h"
#include "support/TempFolder.h"
#include "support/WorldBuilder.h"
#include "support/WorldPackWriters.h"
#include "world/containers/CurrentWorld.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/decode/ObjectResourceFixture.h"
#include "world/objects/GameObject.h"
#include "world/packs/PackState.h"
#include "world/packs/SessionRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

// Three worlds sharing one object and the list packs the tests load.
namespace PackKeys {
inline constexpr std::uint32_t W1 = 0x3A000001, W2 = 0x3A000002, W3 = 0x3A000003;
inline constexpr std::uint32_t Shared = 0x3A001001, OnlyW1 = 0x3A001002, OnlyW2 = 0x3A001003,
                               OnlyW3 = 0x3A001004;
inline constexpr std::uint32_t FirstPack = 0x3A000100, SecondPack = 0x3A000200, ThirdPack = 0x3A000300;
} // namespace PackKeys

// A script in a world pack, after the pack's objects: the AI resource at `base` names its model at base + 1,
// which lists the code blocks (key, assembler text) and the variables at base + 2.
struct PackScript {
    std::uint32_t base = 0;
    VariableSetWriter variables;
    std::vector<std::pair<std::uint32_t, std::string>> code;
};
inline void AppendScript(std::vector<std::uint8_t>& pack, const PackScript& script) {
    ScriptResources levels[3];
    std::vector<ModelItem> items;
    for (const auto& [key, text] : script.code) {
        items.push_back({key, ".ofc"});
        levels[2].Code(key, text);
    }
    items.push_back({script.base + 2, ".ova"});
    levels[0].Resource(script.base, script.base + 1);
    levels[1].Items(script.base + 1, items);
    levels[2].Variables(script.base + 2, script.variables);
    for (const ScriptResources& level : levels) {
        const std::vector<std::uint8_t> bytes = level.Pack().Take();
        pack.insert(pack.end(), bytes.begin(), bytes.end());
    }
}

// The script machine set up with every native of the running game for the scope; the handler tables, the
// registers and the function table go back at its end.
class PackScriptMachine {
public:
    PackScriptMachine() {
        Engine::AI::InitIdTables();
        Engine::AI::SetUpMachine();
        tables_.emplace();
        Engine::AI::Natives::RegisterAll();
    }
    ~PackScriptMachine() {
        Engine::AI::ClearCurrentObjectRegisters();
        Engine::AI::ClearFunctionTable();
    }
    PackScriptMachine(const PackScriptMachine&) = delete;
    PackScriptMachine& operator=(const PackScriptMachine&) = delete;

private:
    std::optional<HandlerTablesGuard> tables_;
};

class PackTest : public ::testing::Test {
protected:
    static constexpr int Game = 1;

    void SetUp() override {
        ResetResourceState(Game);
        ReleaseDecodedState();
        Engine::World::ResetPackState();
        ASSERT_TRUE(Engine::Log::Open());
        world.emplace(Game);
    }
    void TearDown() override {
        world.reset();
        ReleaseDecodedState();
        Engine::World::ResetPackState();
        Engine::World::PendingObjectKey() = 0;
        Engine::World::RestartRequested() = false;
        Engine::World::SetCurrentWorldKey(0);
        Engine::World::Session().firstStepPending = false;
        Engine::Log::Close();
        ResetResourceState();
    }

    // Writes and mounts the archive and creates the global loader on it.
    void Mount() {
        archive.Write(folder.Path(), Game);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        ASSERT_TRUE(Engine::Resource::CreateGameResourceLoader(vur::Archive::MainArchive().get()));
    }

    vur::ziz::WorldContainer& Super() { return world->World(); }
    // The super world's object of a resource key (null when it is not listed there).
    vur::ziz::GameObject* InSuper(std::uint32_t key) {
        for (const vur::ziz::ObjectEntry& entry : Super().objects)
            if (entry.IsValid() && entry.object->resourceKey == key)
                return entry.object;
        return nullptr;
    }
    static PackObject Object(std::uint32_t key) { return {key, GaoWriter(false, Game).Bytes()}; }
    // W1 {Shared, OnlyW1}, W2 {Shared, OnlyW2}, W3 {OnlyW3}; FirstPack [W1, W2], SecondPack [W2, W3],
    // ThirdPack [W3].
    void WriteThreeWorlds() {
        using namespace PackKeys;
        AddWorld(archive, W1, {Object(Shared), Object(OnlyW1)});
        AddWorld(archive, W2, {Object(Shared), Object(OnlyW2)});
        AddWorld(archive, W3, {Object(OnlyW3)});
        AddListPack(archive, FirstPack, WorldListWriter().World(W1).World(W2));
        AddListPack(archive, SecondPack, WorldListWriter().World(W2).World(W3));
        AddListPack(archive, ThirdPack, WorldListWriter().World(W3));
    }
    // The world count of the super world's object of a key (-1 when it is not there).
    std::int16_t WorldCount(std::uint32_t key) {
        vur::ziz::GameObject* object = InSuper(key);
        return object ? static_cast<std::int16_t>(object->bytes.worldCount) : -1;
    }

    TempFolder folder;
    MainArchiveWriter archive;
    std::optional<WorldBuilder> world;
};

} // namespace Karnwick::Testing
