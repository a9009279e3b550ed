/*
 * The typed lookups build on LoadedResource, which resolves the key through the loader and asks it
 * for the loaded object. They cast that untyped result first and then keep it if the loader owns
 * an object of that type at that address.
 */
#include "ai/code/LoadedResources.h"

#include "ai/code/CodeBlock.h"
#include "ai/instances/Instance.h"
#include "resources/GameResourceLoader.h"

namespace Engine::AI {

void* LoadedResource(std::uint32_t key, const Resource::GameResourceLoader* loader) {
    if (!loader)
        loader = Resource::GameResourceLoader::Instance();
    if (!loader)
        return nullptr;
    const std::optional<void*> loaded = loader->FindLoaded(loader->ResolveKey(key));
    return loaded ? *loaded : nullptr;
}

bool IsResource(const void* thing, std::uint32_t key) {
    return thing && LoadedResource(key) == thing;
}

CodeBlock* LoadedCodeBlock(const Resource::GameResourceLoader& loader, std::uint32_t key) {
    auto* block = static_cast<CodeBlock*>(LoadedResource(key, &loader));
    return block && loader.Owns(block) ? block : nullptr;
}

Instance* LoadedInstance(std::uint32_t key) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    auto* instance = static_cast<Instance*>(LoadedResource(key, loader));
    // Testing the instance first also covers a null loader: the lookup then gives null and the
    // loader is not dereferenced.
    return instance && loader->Owns(instance) ? instance : nullptr;
}

} // namespace Engine::AI
