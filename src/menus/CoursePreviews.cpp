#include "menus/CoursePreviews.h"

#include <array>
#include <cstring>
#include <vector>

namespace Engine::Menu {
namespace {

constexpr std::uint32_t PreviewWidth = 256;
constexpr std::uint32_t PreviewHeight = 128;
constexpr std::size_t DdsHeaderBytes = 128;
constexpr std::size_t BlockBytes = 16;
// RGB565 colours of the ground and of the bars.
constexpr std::uint16_t Ground = 0x1086;
constexpr std::uint16_t Bar = 0xE71C;

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An opaque DXT5 block of one colour: both alpha ends 255, both colour ends the colour, every index 0.
void PutSolidBlock(std::uint8_t* block, std::uint16_t colour) {
    std::memset(block, 0, BlockBytes);
    block[0] = 0xFF;
    block[1] = 0xFF;
    block[8] = static_cast<std::uint8_t>(colour);
    block[9] = static_cast<std::uint8_t>(colour >> 8);
    block[10] = static_cast<std::uint8_t>(colour);
    block[11] = static_cast<std::uint8_t>(colour >> 8);
}

std::vector<std::uint8_t> BuildPreview(std::size_t number) {
    constexpr std::uint32_t blocksWide = PreviewWidth / 4;
    constexpr std::uint32_t blocksHigh = PreviewHeight / 4;
    std::vector<std::uint8_t> bytes(DdsHeaderBytes + std::size_t{blocksWide} * blocksHigh * BlockBytes, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    PutU32(bytes, 4, 124);
    PutU32(bytes, 8, 0x1007); // caps, height, width, pixel format
    PutU32(bytes, 12, PreviewHeight);
    PutU32(bytes, 16, PreviewWidth);
    PutU32(bytes, 28, 1);
    PutU32(bytes, 76, 32);
    PutU32(bytes, 80, 0x4); // a four-character code follows
    std::memcpy(bytes.data() + 84, "DXT5", 4);
    PutU32(bytes, 108, 0x1000);
    // Bars two blocks wide with two blocks between them, in the middle half of the height.
    for (std::uint32_t by = 0; by < blocksHigh; ++by)
        for (std::uint32_t bx = 0; bx < blocksWide; ++bx) {
            const std::uint32_t bar = bx / 4;
            const bool lit = bx % 4 >= 2 && bar < number && by >= blocksHigh / 4 && by < blocksHigh * 3 / 4;
            PutSolidBlock(bytes.data() + DdsHeaderBytes + (std::size_t{by} * blocksWide + bx) * BlockBytes,
                          lit ? Bar : Ground);
        }
    return bytes;
}

} // namespace

std::span<const std::uint8_t> CoursePreviewDds(std::size_t number) {
    static const std::array<std::vector<std::uint8_t>, CoursePreviewCount> previews = {
        BuildPreview(1), BuildPreview(2), BuildPreview(3), BuildPreview(4)};
    if (number < 1 || number > CoursePreviewCount)
        return {};
    return previews[number - 1];
}

} // namespace Engine::Menu
