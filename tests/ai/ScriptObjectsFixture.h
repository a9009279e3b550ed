// Script machine tests with game objects: a world of registered objects (support/WorldBuilder.h), a game
// resource loader installed as the global one that owns the tests' models, variable sets, instances and
// code blocks under their keys, the event gate open, and the clock, the settings, the message queue, the
// countdown table and the hook-facing globals put back afterwards.
//
//   AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 0), {.handlers = {{4, "var int 0\n ..."}}});
//   vur::ziz::GameObject& object = Scripted(script);
//   AI::SendObjectEvent(&object, 4, false);
#pragma once

#include "MachineFixture.h"

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/InstanceVariables.h"
#include "ai/machine/Machine.h"
#include "ai/natives/Countdowns.h"
#include "ai/objects/MessageQueue.h"
#include "core/Clock.h"
#include "core/config/Settings.h"
#include "debug/DebugTools.h"
#include "resources/GameResourceLoader.h"
#include "support/AiResources.h"
#include "support/ScriptMachineState.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

// Installs a handler in a library slot (by id) for its lifetime.
class LibrarySlotHandler {
public:
    LibrarySlotHandler(std::uint16_t id, Engine::AI::Handler handler)
        : id_(id), previous_(Engine::AI::SetLibrarySlot(Engine::AI::LibraryTableNumber,
                                                        Engine::AI::IdMapEntry(id), handler)) {}
    ~LibrarySlotHandler() {
        Engine::AI::SetLibrarySlot(Engine::AI::LibraryTableNumber, Engine::AI::IdMapEntry(id_), previous_);
    }
    LibrarySlotHandler(const LibrarySlotHandler&) = delete;
    LibrarySlotHandler& operator=(const LibrarySlotHandler&) = delete;

private:
    std::uint16_t id_;
    Engine::AI::Handler previous_;
};

// The code of a script: its track blocks and its event handlers by event index, as text.
struct ScriptCode {
    std::map<int, std::string> tracks;
    std::map<int, std::string> handlers;
    std::uint32_t handlerCount = 0; // 0: one past the highest handler given
};

class ScriptObjectsTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        world.emplace(game);
        previousLoader = Engine::Resource::GameResourceLoader::Instance();
        Engine::Resource::GameResourceLoader::Instance() = &loader;
        savedGate = Engine::AI::ScriptEventGate().exchange(true);
        savedClock = Engine::Core::Clock::Data();
        savedSettings = Engine::Config::CurrentSettings();
        Engine::AI::ClearMessageQueue();
        Engine::AI::Natives::CountdownTable().clear();
        Engine::Debug::OneHitKill() = false;
    }
    void TearDown() override {
        Engine::Debug::OneHitKill() = false;
        Engine::AI::Natives::CountdownTable().clear();
        Engine::AI::ClearMessageQueue();
        Engine::Config::CurrentSettings() = savedSettings;
        Engine::Core::Clock::Data() = savedClock;
        Engine::AI::ScriptEventGate().store(savedGate);
        world.reset();
        Engine::Resource::GameResourceLoader::Instance() = previousLoader;
        MachineTest::TearDown();
    }

    // A prepared code block owned by the loader under a key (a new key when 0).
    Engine::AI::CodeBlock* Code(std::string_view text, std::uint32_t key = 0, std::uint32_t functionId = 0) {
        Engine::AI::CodeBlock* block = loader.Adopt(Script::Block(text, functionId));
        if (!block->nodes.empty())
            block->nodes.front().flags |= Engine::AI::PreparedFlag;
        Engine::AI::PrepareCode(*block);
        loader.Register(key != 0 ? key : NextKey(), block);
        return block;
    }

    // A model with the variable set and code, and an instance of it set up and reset, all owned by the
    // loader (the model and the instance under keys of their own).
    Engine::AI::Instance& Script(const VariableSetWriter& variables, const ScriptCode& code = {},
                                 std::uint32_t modelKey = 0) {
        auto set = std::make_unique<Engine::AI::VariableSet>();
        Engine::AI::VariableKeys keys;
        Engine::AI::ParseVariables(variables.Build(), *set, keys, game);
        Engine::AI::VariableSet* adoptedSet = loader.Adopt(std::move(set));
        for (const auto& [track, text] : code.tracks)
            adoptedSet->tracks[static_cast<std::size_t>(track)] = Code(text);
        std::uint32_t handlerCount = code.handlerCount;
        for (const auto& [event, text] : code.handlers)
            handlerCount = std::max(handlerCount, static_cast<std::uint32_t>(event + 1));
        adoptedSet->handlerCount = handlerCount;
        adoptedSet->handlers.assign(handlerCount, nullptr);
        for (const auto& [event, text] : code.handlers)
            adoptedSet->handlers[static_cast<std::size_t>(event)] = Code(text);

        Engine::AI::Model* model = loader.Adopt(std::make_unique<Engine::AI::Model>());
        model->variableSet = adoptedSet;
        loader.Register(modelKey != 0 ? modelKey : NextKey(), model);
        return Instance(*model);
    }

    // Another instance of a model, set up and reset.
    Engine::AI::Instance& Instance(Engine::AI::Model& model) {
        Engine::AI::Instance* instance = loader.Adopt(Engine::AI::NewInstance());
        instance->loader = &loader;
        instance->model = &model;
        loader.Register(NextKey(), instance);
        Engine::AI::PrepareInstanceModel(instance);
        Engine::AI::ResetInstanceVariables(instance, false, nullptr);
        return *instance;
    }

    // A registered object running the instance: AI enabled, events enabled, active, with an inbox and
    // a behaviour block.
    vur::ziz::GameObject& Scripted(Engine::AI::Instance& instance, std::uint32_t flags = 0) {
        vur::ziz::GameObject& object =
            world
                ->Object(vur::ziz::ObjectFlags::Scripted | vur::ziz::ObjectFlags::Inbox |
                         vur::ziz::ObjectFlags::Behaviour | flags)
                .Get();
        object.aiInstance = &instance;
        object.animation.aiEnabled = 1;
        object.eventsEnabled = 1;
        object.state.active = 1;
        return object;
    }

    // An int or float instance variable by offset.
    static std::int32_t IntVar(const Engine::AI::Instance& instance, std::uint32_t offset) {
        std::int32_t v;
        std::memcpy(&v, instance.liveVariables.data() + offset, 4);
        return v;
    }
    static float FloatVar(const Engine::AI::Instance& instance, std::uint32_t offset) {
        float v;
        std::memcpy(&v, instance.liveVariables.data() + offset, 4);
        return v;
    }
    static void SetInt(Engine::AI::Instance& instance, std::uint32_t offset, std::int32_t v) {
        std::memcpy(instance.liveVariables.data() + offset, &v, 4);
    }
    static void SetFloat(Engine::AI::Instance& instance, std::uint32_t offset, float v) {
        std::memcpy(instance.liveVariables.data() + offset, &v, 4);
    }

    std::uint32_t NextKey() { return nextKey++; }

    int game = 1;
    std::optional<WorldBuilder> world;
    Engine::Resource::GameResourceLoader loader{nullptr};
    std::uint32_t nextKey = 0x7000000;

private:
    Engine::Resource::GameResourceLoader* previousLoader = nullptr;
    bool savedGate = false;
    Engine::Core::Clock::State savedClock;
    Engine::Config::Settings savedSettings;
};

} // namespace Karnwick::Testing
