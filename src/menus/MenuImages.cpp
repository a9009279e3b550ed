/*
 * Keeps three image stores and a generation counter as function-local statics, created at first
 * use. The stores own the textures, so a pointer from a lookup holds only until its entry is
 * replaced or cleared.
 */
#include "menus/MenuImages.h"

#include "resources/textures/Texture.h"

namespace Engine::Menu {
namespace {

// Uses find because operator[] would insert an empty entry for an unknown key.
const Resource::Textures::Texture* FindStored(const ImageStore& store, std::uint32_t key) {
    const auto found = store.find(key);
    return found == store.end() ? nullptr : found->second.get();
}

} // namespace

ImageStore& MenuImages() {
    static ImageStore store;
    return store;
}

ImageStore& SavepointImages() {
    static ImageStore store;
    return store;
}

ImageStore& PackImages() {
    static ImageStore store;
    return store;
}

std::uint64_t& ImageGeneration() {
    static std::uint64_t generation = 0;
    return generation;
}

const Resource::Textures::Texture* MenuImage(std::uint32_t kind) {
    return FindStored(MenuImages(), kind);
}

const Resource::Textures::Texture* SavepointImage(std::uint32_t number) {
    return FindStored(SavepointImages(), number);
}

const Resource::Textures::Texture* PackImage(std::uint32_t key) {
    return FindStored(PackImages(), key);
}

} // namespace Engine::Menu
