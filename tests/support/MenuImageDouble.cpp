/*
 * Swaps the menus' three image stores for empty ones and fills them with generated two-tone
 * textures. The stores are process-wide, so the double keeps the previous contents in its own
 * members until it is destroyed. Nested doubles must therefore end in reverse order, as scoped
 * objects do.
 */
#include "support/MenuImageDouble.h"

#include <cstring>
#include <memory>

namespace Karnwick::Testing {

Engine::Resource::Textures::Texture TwoToneTexture(std::uint32_t key, std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t top, std::uint32_t bottom) {
    Engine::Resource::Textures::Texture record;
    record.key = key;
    record.width = width;
    record.height = height;
    record.pixelKind = Engine::Resource::Textures::PixelsColour32;
    record.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Halving rounds down: of 5 rows, 0 and 1 get the top colour and 2 to 4 the bottom one. A
        // bottom of 0 means no second tone, so a transparent black lower half cannot be asked for.
        const std::uint32_t word = y < height / 2 || bottom == 0 ? top : bottom;
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(record.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4, &word, 4);
    }
    return record;
}

MenuImageDouble::MenuImageDouble() {
    // The members start empty, so one swap both saves the live store and clears it.
    menuImages_.swap(Engine::Menu::MenuImages());
    savepointImages_.swap(Engine::Menu::SavepointImages());
    packImages_.swap(Engine::Menu::PackImages());
    ++Engine::Menu::ImageGeneration();
}

MenuImageDouble::~MenuImageDouble() {
    // Swapping back leaves the added images in the members, which destroy them; references
    // returned by the Add methods end here.
    menuImages_.swap(Engine::Menu::MenuImages());
    savepointImages_.swap(Engine::Menu::SavepointImages());
    packImages_.swap(Engine::Menu::PackImages());
    ++Engine::Menu::ImageGeneration();
}

Engine::Resource::Textures::Texture& MenuImageDouble::AddMenuImage(std::uint32_t id, std::uint32_t width,
                                                                   std::uint32_t height, std::uint32_t top,
                                                                   std::uint32_t bottom) {
    auto& slot = Engine::Menu::MenuImages()[id];
    // Adding an id again destroys its earlier texture, and references to that one with it.
    slot = std::make_unique<Engine::Resource::Textures::Texture>(TwoToneTexture(0, width, height, top, bottom));
    return *slot;
}

Engine::Resource::Textures::Texture& MenuImageDouble::AddSavepointImage(std::uint32_t number, std::uint32_t width,
                                                                        std::uint32_t height, std::uint32_t top,
                                                                        std::uint32_t bottom) {
    auto& slot = Engine::Menu::SavepointImages()[number];
    slot = std::make_unique<Engine::Resource::Textures::Texture>(TwoToneTexture(0, width, height, top, bottom));
    return *slot;
}

Engine::Resource::Textures::Texture& MenuImageDouble::AddPackImage(std::uint32_t key, std::uint32_t width,
                                                                   std::uint32_t height, std::uint32_t top,
                                                                   std::uint32_t bottom) {
    auto& slot = Engine::Menu::PackImages()[key];
    slot = std::make_unique<Engine::Resource::Textures::Texture>(TwoToneTexture(key, width, height, top, bottom));
    return *slot;
}

} // namespace Karnwick::Testing
