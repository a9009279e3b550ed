/*
 * Keeps the menus' region as one shared value, -1 until set.
 */
#include "menus/Menus.h"

namespace Engine::Menu {

int& Region() {
    static int region = -1;
    return region;
}

} // namespace Engine::Menu
