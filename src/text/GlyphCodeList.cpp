/*
 * Holds the one list of extra menu-font codes and maps menu-text bytes through it.
 */
#include "text/GlyphCodeList.h"

#include <utility>

namespace Engine::Text {
namespace {

std::vector<std::uint16_t>& InstalledGlyphCodes() {
    static std::vector<std::uint16_t> codes;
    return codes;
}

} // namespace

const std::vector<std::uint16_t>& GlyphCodeList() {
    return InstalledGlyphCodes();
}

void InstallGlyphCodeList(std::vector<std::uint16_t> codes) {
    // Codes past the limit are dropped, so later slots never reach beyond byte 0x9F.
    if (codes.size() > GlyphCodeListLimit)
        codes.resize(GlyphCodeListLimit);
    InstalledGlyphCodes() = std::move(codes);
}

std::uint32_t MenuTextByteCode(unsigned char byte) {
    const std::vector<std::uint16_t>& codes = InstalledGlyphCodes();
    // With three codes installed, 0x82 gives the third code and 0x83 stays 0x83.
    if (byte >= 0x80 && static_cast<std::size_t>(byte - 0x80) < codes.size())
        return codes[static_cast<std::size_t>(byte - 0x80)];
    return byte;
}

} // namespace Engine::Text
