/*
 * Fills two static tables from a generator started at 1, taking only bits 16 to 23 of a state.
 * SharedNoiseTable builds its table once, while BuildNoiseTable1024 rewrites its array on every
 * call.
 */
#include "render/SharedNoiseTable.h"

#include "core/Random.h"

#include <array>

namespace Engine::Render {
namespace {

// Bits 16 to 23 of a generator state.
std::uint32_t HighByte(std::uint32_t state) {
    return (state >> 16) & 0xFFu;
}

std::array<std::uint16_t, SharedNoiseTableSize> BuildSharedNoise() {
    std::array<std::uint16_t, SharedNoiseTableSize> table{};
    std::uint32_t s = 1;
    // Discards 9983 states before the first texel; changing the count shifts the whole table.
    for (int i = 0; i < 9983; ++i)
        s = Core::AdvanceRandom(s);
    for (std::uint16_t& value : table) {
        const std::uint32_t low = Core::AdvanceRandom(s);
        s = Core::AdvanceRandom(low);
        value = static_cast<std::uint16_t>(HighByte(s) << 8 | HighByte(low));
    }
    return table;
}

} // namespace

const std::uint16_t* SharedNoiseTable() {
    static const std::array<std::uint16_t, SharedNoiseTableSize> table = BuildSharedNoise();
    return table.data();
}

const float* BuildNoiseTable1024() {
    static std::array<float, FloatNoiseTableSize> table;
    table.fill(0.0f);
    std::uint32_t s = 1;
    for (std::uint32_t j = 0; j < FloatNoiseTableSize / 2; ++j) {
        // Every third state: s3, s6, ...
        s = Core::AdvanceRandom(Core::AdvanceRandom(Core::AdvanceRandom(s)));
        // Maps 0 to -0.5 and 255 to 0.5. The next write mirrors it, so j = 127 also fills entry
        // 128.
        table[j] = static_cast<float>(HighByte(s)) / 255.0f - 0.5f;
        table[FloatNoiseTableSize - 1 - j] = table[j];
    }
    return table.data();
}

} // namespace Engine::Render
