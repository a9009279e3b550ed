// The function table: one descriptor per script function id, filled from the 88-byte records of ".ttt"
// items (the first registration of an id wins), and the linking that binds function bodies and call
// nodes of prepared code to the descriptors.
//
// ".ttt": u32 count, then count records of 88 bytes: u32 (unused), u32 function id, u32 model key, u32 file
// key, 8 bytes (unused), 64 bytes carried into the descriptor.
#pragma once

#include "ai/machine/Node.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::AI {

struct CodeBlock;

inline constexpr std::int32_t FunctionTableCapacity = 8172;

struct FunctionDescriptor {
    std::uint32_t index = 0;
    std::uint32_t functionId = 0;
    std::uint32_t modelKey = 0;
    std::uint32_t fileKey = 0;
    Node* body = nullptr; // the function's header node; null until linked
    std::array<std::uint8_t, 64> carried{};
    CodeBlock* codeBlock = nullptr;
    // Frame-size cache of the calls (valid for one body start and function-end kind).
    struct CallCache {
        Node* bodyStart = nullptr;
        Node* endNode = nullptr;
        std::uint32_t localsSize = 0;
        std::uint8_t endKind = 0;
        // Whether the running game's constant hooks watch this function, and the game that answer is for
        // (-2: not asked yet).
        std::int8_t watchGame = -2;
        bool constantsWatched = false;
    } cache;
};

struct PendingNode {
    Node* node;
    CodeBlock* block;
};

struct FunctionTable {
    std::array<FunctionDescriptor*, FunctionTableCapacity> byIndex{};
    std::int32_t count = 0;
    std::vector<std::unique_ptr<FunctionDescriptor>> owned;
    std::unordered_map<std::uint32_t, FunctionDescriptor*> byId;
    std::vector<PendingNode> pendingBodies;
    std::vector<PendingNode> pendingCalls;
};

FunctionTable& Functions();

// Registers one record as the next descriptor unless its function id is registered already or the table
// is full.
void RegisterFunctionRecord(const std::uint8_t (&record)[88]);
// Deletes every descriptor and clears the call-descriptor stack.
void ClearFunctionTable();
// The descriptor of a function id, or null.
FunctionDescriptor* FindFunction(std::uint32_t functionId);

// Deserializer: passes each record of a ".ttt" item to the installed registrar; always null. A table whose
// records do not fit the resource passes nothing.
void* LoadFunctionTable(Resource::GameResourceLoader& loader, std::uint32_t identity);

// Binds the pending bodies and calls to descriptors, clears the call-descriptor stack, and writes the
// values of the pending references whose result slots are known into their places.
void LinkLoadedFunctions();

// Empties the pending bodies and calls and the pending references (the loader's purge).
void ClearPendingLinks();

// Before a code block is freed: unbinds the descriptors whose body lies in it (a call to them is then a
// fatal error) and drops its pending bodies and calls.
void ForgetCodeBlock(const CodeBlock* block);
void ForgetCodeBlocks(const std::unordered_set<const CodeBlock*>& blocks);

} // namespace Engine::AI
