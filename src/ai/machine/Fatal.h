// Fatal machine errors: a script fault the machine cannot go on from logs one "FATAL ai VM: " line with
// all of its registers, dumps the code that was running, and ends the program.
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>

namespace Engine::AI {

// Table numbers 2, 3 and 4 name the handler tables (ai/machine/IdMap.h); faults outside a table dispatch
// report table 0.
inline constexpr int NoTable = 0;

// Logs the report and the three dumps, flushes the log and aborts. Never returns.
[[noreturn]] void FatalVMError(int table, std::uint16_t slot, const Node* node, const char* message);

// Ends the program after a fatal line the caller logged itself (the tests' exit runs first when set).
[[noreturn]] void EndAfterFatalLine(const char* message);

// A fault of a node outside the handler tables: the node's value-type byte stands in the slot.
[[noreturn]] inline void FatalAtNode(const Node* node, const char* message) {
    FatalVMError(NoTable, node ? node->b : 0, node, message);
}

// The values the fatal line carries, gathered from the registers.
struct FatalReport {
    int table = 0;
    std::uint16_t slot = 0;
    std::int32_t id = -1;
    std::int32_t track = 0;
    std::uint32_t trackKey = 0;
    std::int32_t functionId = -1;
    std::uint32_t worldKey = 0;
    std::uint32_t modelKey = 0;
    std::uint32_t objectKey = 0;
    std::uint32_t objectToken = 0;
    std::int32_t valueCount = 0;
    std::int32_t arenaTop = 0;
    std::int32_t argCount = 0;
    std::int32_t argBytes = 0;
    const Node* node = nullptr;
};
FatalReport GatherFatalReport(int table, std::uint16_t slot, const Node* node);
// Logs the fatal line at error level ("unimplemented" for a null message).
void ReportFatal(const char* message, const FatalReport& report);

// The dumps, at info level.
void DumpNodeOwner(const Node* node);
void DumpNodeListing();
void DumpCallStack();

// Tests: a function run with the message in place of ending the program (it may throw to leave the
// failed run); null restores the abort. The log is then left open.
using FatalExit = void (*)(const char* message);
void SetFatalExitForTesting(FatalExit exit);

} // namespace Engine::AI
