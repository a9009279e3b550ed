#include "support/MenuImageDouble.h"

#include <cstring>

namespace Karnwick::Testing {
namespace {

const Engine::Resource::Textures::Texture* FindImage(const std::map<std::uint32_t, Engine::Resource::Textures::Texture>& map,
                                                std::uint32_t id) {
    const auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}

} // namespace

Engine::Resource::Textures::Texture TwoToneTexture(std::uint32_t key, std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t top, std::uint32_t bottom) {
    Engine::Resource::Textures::Texture record;
    record.key = key;
    record.width = width;
    record.height = height;
    record.pixelKind = Engine::Resource::Textures::PixelsColour32;
    record.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t word = y < height / 2 || bottom == 0 ? top : bottom;
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(record.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4, &word, 4);
    }
    return record;
}

MenuImageDouble::MenuImageDouble() {
    previous_ = Engine::Menu::SetMenuImageSourceForTesting(
        {[this](std::uint32_t id) { return FindImage(menuImages_, id); },
         [this](std::uint32_t number) { return FindImage(savepointImages_, number); }});
    ++Engine::Menu::ImageGeneration();
}

MenuImageDouble::~MenuImageDouble() {
    Engine::Menu::SetMenuImageSourceForTesting(std::move(previous_));
    ++Engine::Menu::ImageGeneration();
}

Engine::Resource::Textures::Texture& MenuImageDouble::AddMenuImage(std::uint32_t id, std::uint32_t width,
                                                                   std::uint32_t height, std::uint32_t top,
                                                                   std::uint32_t bottom) {
    return menuImages_[id] = TwoToneTexture(0, width, height, top, bottom);
}

Engine::Resource::Textures::Texture& MenuImageDouble::AddSavepointImage(std::uint32_t number, std::uint32_t width,
                                                                        std::uint32_t height, std::uint32_t top,
                                                                        std::uint32_t bottom) {
    return savepointImages_[number] = TwoToneTexture(0, width, height, top, bottom);
}

} // namespace Karnwick::Testing
