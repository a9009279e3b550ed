// AI models and their loading: an AI resource names a model (an item list of ".ofc" code blocks, ".ttt"
// function tables and one ".ova" variable set) and the instance's own variables. Every reader here is a
// deserializer that reads its resource and queues the keys it names.
//
// AI resource: u32 model key, u32 own-variables key (0 or 0xFFFFFFFF: none).
// Model item list: 8-byte items {u32 key, 4-byte tag ".ofc", ".ova" or ".ttt" in any letter case}.
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::AI {

struct CodeBlock;
struct VariableSet;

struct Model {
    VariableSet* variableSet = nullptr;
    // One slot per ".ofc" item in list order; slots of skipped items stay null at the end.
    std::vector<CodeBlock*> codeBlocks;
    // 1 when made, one more for every instance that set its variables up from the model.
    std::int16_t useCount = 1;
    std::uint8_t prepared = 0;
    std::uint8_t disabled = 0; // while set, the model's instances run no tracks
};

// Deserializers. LoadModel makes the instance (Instance*) and queues its model and own variables;
// LoadModelItems makes the model (Model*) and queues its items.
void* LoadModel(Resource::GameResourceLoader& loader, std::uint32_t identity);
void* LoadModelItems(Resource::GameResourceLoader& loader, std::uint32_t identity);

// For a model in the loader's list: drops it and its code blocks from the loader's cache, releases its
// variable set, and frees each code block that no other model, variable set or instance still uses.
void ReleaseModel(Resource::GameResourceLoader& loader, Model* model);

// Frees a code block of the loader's list: its pending references, descriptors and tokens go with it.
void FreeCodeBlock(Resource::GameResourceLoader& loader, CodeBlock* block);

} // namespace Engine::AI
