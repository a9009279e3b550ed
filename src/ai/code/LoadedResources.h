// Resources by key as the script machine looks them up: the loaded object that the game resource loader
// holds for a key (after the campaign overlay's redirection), and typed forms that answer only when the
// object is of the asked kind.
#pragma once

#include <cstdint>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::AI {

struct CodeBlock;
struct Instance;

// The loaded object of a key in the loader (the global one when none is given); null when nothing is
// loaded for it, or without a loader.
void* LoadedResource(std::uint32_t key, const Resource::GameResourceLoader* loader = nullptr);
// Whether something is the loaded object of a key: false for null and when nothing is loaded for it.
bool IsResource(const void* thing, std::uint32_t key);
// The loaded code block of a key, when the loaded object is one of the loader's code blocks.
CodeBlock* LoadedCodeBlock(const Resource::GameResourceLoader& loader, std::uint32_t key);
// The global loader's AI instance of a key, when the loaded object is one of its instances.
Instance* LoadedInstance(std::uint32_t key);

} // namespace Engine::AI
