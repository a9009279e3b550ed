#include "render/SharedNoiseTable.h"

namespace Engine::Render {

const std::uint16_t* SharedNoiseTable() {
    static const std::uint16_t table[SharedNoiseTableSize] = {};
    return table;
}

} // namespace Engine::Render
