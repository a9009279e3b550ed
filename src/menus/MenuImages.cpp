#include "menus/MenuImages.h"

#include <utility>

namespace Engine::Menu {
namespace {

MenuImageSource& InstalledImageSource() {
    static MenuImageSource source;
    return source;
}

} // namespace

std::uint64_t& ImageGeneration() {
    static std::uint64_t generation = 0;
    return generation;
}

const Resource::Textures::Texture* MenuImage(std::uint32_t id) {
    const MenuImageSource& source = InstalledImageSource();
    return source.menuImage ? source.menuImage(id) : nullptr;
}

const Resource::Textures::Texture* SavepointImage(std::uint32_t number) {
    const MenuImageSource& source = InstalledImageSource();
    return source.savepointImage ? source.savepointImage(number) : nullptr;
}

MenuImageSource SetMenuImageSourceForTesting(MenuImageSource source) {
    return std::exchange(InstalledImageSource(), std::move(source));
}

} // namespace Engine::Menu
