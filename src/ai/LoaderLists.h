// What the game resource loader needs of the script machine: the entries of its three script lists
// (model instances, loaded function sets, loaded data sets) and their release, the machine's tokens into
// loaded memory, its load-time token tables and current-object registers, its id tables and function
// descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::AI {

struct ModelInstance;
struct LoadedFunctionSet;
struct LoadedDataSet;

// Whether a model instance refers to a loaded function set.
bool RefersToFunctionSet(const ModelInstance* model);
// Frees a model instance without a function set (the purge does this directly).
void DestroyModelInstance(ModelInstance* model);
// Each does nothing unless the entry is in its loader list; otherwise releases it and removes it.
void ReleaseInstance(Resource::GameResourceLoader& loader, ModelInstance* model);
void ReleaseLoadedFunctionSet(Resource::GameResourceLoader& loader, LoadedFunctionSet* set);
void ReleaseLoadedDataSet(Resource::GameResourceLoader& loader, LoadedDataSet* set);

// Drops every pointer token that points inside [start, start + length).
void ForgetTokensInRange(const void* start, std::size_t length);
// Empties the load-time token tables.
void ClearLoadTimeTokens();
// Sets the interpreter's current-object registers to 0.
void ClearCurrentObjectRegisters();
// A native pointer's token, created on first use.
std::uint32_t TokenFromPointer(const void* pointer);

// Fills the machine's id tables.
void InitIdTables();
// The four node ids that the interpreter keeps working copies of (copied once per process).
struct NodeIdCopies {
    std::uint16_t ids[4] = {};
};
NodeIdCopies& InterpreterNodeIds();
std::uint16_t IdTableNodeId(int which);

// Registers one 88-byte function record of a ".ttt" item as a function descriptor.
void FunctionDescriptor(const std::uint8_t (&record)[88]);

} // namespace Engine::AI
