// The script machine under test: a fixture that builds the id map and the operator table, turns fatal
// machine errors into a FatalStop exception carrying the message, and puts the machine's process-wide
// state back afterwards (registers, stacks, function table, pending links, hooks, designated objects,
// game index).
#pragma once

#include "ai/code/CodeBlock.h"
#include "ai/code/FunctionTable.h"
#include "ai/code/PrepareCode.h"
#include "ai/instances/Instance.h"
#include "ai/machine/CallArguments.h"
#include "ai/machine/Calls.h"
#include "ai/machine/Fatal.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/Interpreter.h"
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"
#include "ai/machine/VmHooks.h"
#include "core/AppState.h"
#include "support/ScriptAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Karnwick::Testing {

struct FatalStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedHooks = Engine::AI::VmHooks();
        Engine::AI::VmHooks() = {};
        savedGame = Engine::Core::App().gameIndex;
        Engine::AI::InitIdTables();
        Engine::AI::SetUpMachine();
        Reset();
        Engine::AI::SetFatalExitForTesting([](const char* message) { throw FatalStop(message); });
    }
    void TearDown() override {
        Engine::AI::SetFatalExitForTesting(nullptr);
        Reset();
        Engine::AI::VmHooks() = savedHooks;
        Engine::Core::App().gameIndex = savedGame;
    }
    static void Reset() {
        Engine::AI::ClearFunctionTable();
        Engine::AI::ClearPendingLinks();
        Engine::AI::ClearCurrentObjectRegisters();
        Engine::AI::Designated = {};
        std::memset(Engine::AI::LocalsArena, 0, sizeof(Engine::AI::LocalsArena));
    }

    // Assembles, prepares and keeps a block (freed with the fixture).
    Engine::AI::CodeBlock& Prepared(std::string_view text, std::uint32_t functionId = 0) {
        blocks.push_back(Script::Block(text, functionId));
        Engine::AI::PrepareCode(*blocks.back());
        return *blocks.back();
    }
    // Prepared, then linked with the functions declared and prepared before.
    Engine::AI::CodeBlock& Linked(std::string_view text, std::uint32_t functionId = 0) {
        Engine::AI::CodeBlock& block = Prepared(text, functionId);
        Engine::AI::LinkLoadedFunctions();
        return block;
    }
    // Assembles and keeps a block without preparing it: its nodes are taken as kinds and type indexes.
    Engine::AI::CodeBlock& Raw(std::string_view text, std::uint32_t functionId = 0) {
        blocks.push_back(Script::Block(text, functionId));
        return *blocks.back();
    }
    // Registers a descriptor for a function id (as a ".ttt" record would).
    static void Declare(std::uint32_t functionId, std::uint32_t modelKey = 0, std::uint32_t fileKey = 0) {
        std::uint8_t record[88] = {};
        std::memcpy(record + 4, &functionId, 4);
        std::memcpy(record + 8, &modelKey, 4);
        std::memcpy(record + 12, &fileKey, 4);
        Engine::AI::RegisterFunctionRecord(record);
    }
    // Runs a block from its first node at top level (locals base 0, empty stack) on an instance.
    int Run(Engine::AI::CodeBlock& block, Engine::AI::Instance* instance = nullptr) {
        resume = block.nodes.empty() ? nullptr : block.nodes.data();
        Engine::AI::Regs.worldA = Engine::AI::Regs.worldB = instance;
        Engine::AI::Regs.valueCount = 0;
        return Engine::AI::RunNodes(&block, &resume, 0, 0, false);
    }
    // The message of the fatal machine error that running the block ends with ("" when none).
    std::string FatalOf(Engine::AI::CodeBlock& block, Engine::AI::Instance* instance = nullptr) {
        try {
            Run(block, instance);
        } catch (const FatalStop& stop) {
            return stop.what();
        }
        return "";
    }

    // What a top-level run left on the value stack: item i and its slot i (the run puts the slot top back
    // to 0 but leaves the items and their slots).
    static std::int32_t IntAt(int i) {
        std::int32_t v;
        std::memcpy(&v, Engine::AI::Stack.area + 32 * i, 4);
        return v;
    }
    static float FloatAt(int i) {
        float v;
        std::memcpy(&v, Engine::AI::Stack.area + 32 * i, 4);
        return v;
    }
    static std::uint32_t BitsAt(int i) { return static_cast<std::uint32_t>(IntAt(i)); }
    static std::uint16_t TypeAt(int i) { return Engine::AI::Stack.items[i].type; }
    static int Values() { return Engine::AI::Regs.valueCount; }

    std::vector<std::unique_ptr<Engine::AI::CodeBlock>> blocks;
    Engine::AI::Node* resume = nullptr;
    Engine::AI::VmHookSlots savedHooks;
    int savedGame = 0;
};

// A library native for the tests: selects another instance and object, as the select operator would.
inline Engine::AI::Instance* selectInstance = nullptr;
inline vur::ziz::GameObject* selectObject = nullptr;
inline Engine::AI::Node* SelectNative(Engine::AI::Node* node) {
    Engine::AI::Regs.worldB = selectInstance;
    Engine::AI::Regs.selectedObject = selectObject;
    return node + 1;
}

} // namespace Karnwick::Testing
