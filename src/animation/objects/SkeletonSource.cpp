/*
 * Turns an eight-byte resource into a record owned by one static list, and takes such a record out
 * again. The list holds unique pointers, so a record keeps its address while the list grows, and
 * callers can hold it raw.
 */
#include "animation/objects/SkeletonSource.h"

#include "animation/VectorGrowth.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/decode/WorldResource.h"

#include <algorithm>
#include <cstring>

namespace Engine::Animation {

std::vector<std::unique_ptr<SkeletonSource>>& LoadedSkeletonSources() {
    static std::vector<std::unique_ptr<SkeletonSource>> sources;
    return sources;
}

SkeletonSource* CreateSkeletonSource() {
    std::vector<std::unique_ptr<SkeletonSource>>& sources = LoadedSkeletonSources();
    ReserveOneMore(sources);
    sources.push_back(std::make_unique<SkeletonSource>());
    return sources.back().get();
}

} // namespace Engine::Animation

namespace Engine::Resource {

void* LoadSkeletonSource(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    // Checked before anything is registered, so a failed or short read leaves the list unchanged.
    if (!loader.ReadResource(identity, bytes) || bytes.size() < 8)
        return nullptr;
    std::uint32_t words[2];
    std::memcpy(words, bytes.data(), sizeof words);
    Animation::SkeletonSource* source = Animation::CreateSkeletonSource();
    source->loader = &loader;
    source->value = words[1];
    // The queue receives the address of the record's own slot, so the record must already exist
    // here.
    Requests::Enqueue(words[0], &source->container, LoadWorldResource);
    return source;
}

void DestroyLoadedRecord(Animation::SkeletonSource* record) {
    if (!record)
        return;
    auto& sources = Animation::LoadedSkeletonSources();
    // Compares addresses without dereferencing record; its loader is read only after the list is
    // known to hold it.
    const auto found = std::find_if(sources.begin(), sources.end(),
                                    [record](const auto& owned) { return owned.get() == record; });
    if (found == sources.end())
        return;
    if (record->loader)
        record->loader->Unregister(record);
    // Frees the record, so Unregister has to come first.
    sources.erase(found);
}

} // namespace Engine::Resource
