// Menu images and savepoint pictures for widget tests: while it lives the menus' image stores hold only
// what it adds (the image generation raised, so renderers do not reuse an earlier test's pictures); the
// previous stores come back afterwards. An id or number never added is missing.
//
//   MenuImageDouble images;
//   images.AddMenuImage(2, 8, 8, 0xFFFFFFFF);                   // solid white 8 x 8
//   images.AddMenuImage(3, 8, 8, 0xFFFF0000, 0xFF0000FF);        // top half red, bottom half blue rows
//   images.AddSavepointImage(7, 4, 4, 0xFF00FF00);
//   images.AddPackImage(0xAC0011EC, 4, 4, 0xFFD0A040);           // a menu pack texture by key
#pragma once

#include "menus/MenuImages.h"
#include "resources/textures/Texture.h"

#include <cstdint>

namespace Karnwick::Testing {

// A 32-bit record of w x h texels (rows stored first to last): the first h / 2 rows `top`, the rest
// `bottom`; words are 0xAARRGGBB.
Engine::Resource::Textures::Texture TwoToneTexture(std::uint32_t key, std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t top, std::uint32_t bottom);

class MenuImageDouble {
public:
    MenuImageDouble();
    ~MenuImageDouble();
    MenuImageDouble(const MenuImageDouble&) = delete;
    MenuImageDouble& operator=(const MenuImageDouble&) = delete;

    // Solid when bottom is 0 (the top colour everywhere).
    Engine::Resource::Textures::Texture& AddMenuImage(std::uint32_t id, std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t top, std::uint32_t bottom = 0);
    Engine::Resource::Textures::Texture& AddSavepointImage(std::uint32_t number, std::uint32_t width,
                                                           std::uint32_t height, std::uint32_t top,
                                                           std::uint32_t bottom = 0);
    // A texture of the menu packs under its key.
    Engine::Resource::Textures::Texture& AddPackImage(std::uint32_t key, std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t top, std::uint32_t bottom = 0);
    void RemoveMenuImage(std::uint32_t id) { Engine::Menu::MenuImages().erase(id); }

private:
    Engine::Menu::ImageStore menuImages_;
    Engine::Menu::ImageStore savepointImages_;
    Engine::Menu::ImageStore packImages_;
};

} // namespace Karnwick::Testing
