// Process-wide script machine state that tests put back: the three handler tables and the pure natives'
// slots (for tests that register natives), and everything the engine core's set-up installs beside the
// machine's own set-up (the game's natives, the navigation natives' machine services, the registry's
// binding-break sender).
#pragma once

#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "navigation/ScriptMachineAccess.h"
#include "world/objects/ObjectRegistry.h"

#include <array>
#include <optional>

namespace Karnwick::Testing {

class HandlerTablesGuard {
public:
    HandlerTablesGuard()
        : operators_(Engine::AI::OperatorTable), library_(Engine::AI::LibraryTable),
          auxiliary_(Engine::AI::AuxiliaryTable), pure_(Engine::AI::PureLibrary) {}
    ~HandlerTablesGuard() {
        Engine::AI::OperatorTable = operators_;
        Engine::AI::LibraryTable = library_;
        Engine::AI::AuxiliaryTable = auxiliary_;
        Engine::AI::PureLibrary = pure_;
    }
    HandlerTablesGuard(const HandlerTablesGuard&) = delete;
    HandlerTablesGuard& operator=(const HandlerTablesGuard&) = delete;

private:
    std::array<Engine::AI::Handler, Engine::AI::OperatorSlotCount> operators_;
    std::array<Engine::AI::Handler, Engine::AI::LibrarySlotCount> library_;
    std::array<Engine::AI::Handler, Engine::AI::AuxiliarySlotCount> auxiliary_;
    std::array<Engine::AI::PureNative, Engine::AI::LibrarySlotCount> pure_;
};

// For tests that run the engine core's set-up: the machine's own set-up (once per process) is done
// first, so that only what the engine core adds to it is taken back.
class EngineCoreInstallsGuard {
public:
    EngineCoreInstallsGuard() : navigation_(Engine::Navigation::ScriptMachine::InstalledServices()) {
        Engine::AI::InitIdTables();
        Engine::AI::SetUpMachine();
        tables_.emplace();
    }
    ~EngineCoreInstallsGuard() {
        tables_.reset();
        Engine::Navigation::ScriptMachine::InstalledServices() = navigation_;
        Engine::World::Objects::SetBindingEventSender(nullptr);
    }
    EngineCoreInstallsGuard(const EngineCoreInstallsGuard&) = delete;
    EngineCoreInstallsGuard& operator=(const EngineCoreInstallsGuard&) = delete;

private:
    Engine::Navigation::ScriptMachine::Services navigation_;
    std::optional<HandlerTablesGuard> tables_;
};

} // namespace Karnwick::Testing
