#include "menus/MenuImages.h"

namespace Engine::Menu {

std::uint64_t& ImageGeneration() {
    static std::uint64_t generation = 0;
    return generation;
}

} // namespace Engine::Menu
