#include "support/TrueTypeFonts.h"

#include "core/config/FontSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace Karnwick::Testing {
namespace {

const std::filesystem::path DejaVuFolder = "/usr/share/fonts/truetype/dejavu";

std::uint32_t BigU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

void PutBigU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

} // namespace

std::filesystem::path DejaVuSansPath() {
    return DejaVuFolder / "DejaVuSans.ttf";
}

std::filesystem::path DejaVuSansMonoPath() {
    return DejaVuFolder / "DejaVuSansMono.ttf";
}

std::vector<std::uint8_t> ReadFontFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path << " is missing (fonts-dejavu-core)";
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> FontCollection(std::span<const std::vector<std::uint8_t>> fonts) {
    const std::size_t header = 12 + 4 * fonts.size();
    std::vector<std::uint8_t> out(header, 0);
    out[0] = 't', out[1] = 't', out[2] = 'c', out[3] = 'f';
    PutBigU32(out, 4, 0x00010000u);
    PutBigU32(out, 8, static_cast<std::uint32_t>(fonts.size()));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        while (out.size() % 4 != 0)
            out.push_back(0);
        const auto start = static_cast<std::uint32_t>(out.size());
        PutBigU32(out, 12 + 4 * i, start);
        std::vector<std::uint8_t> font = fonts[i];
        const std::size_t tables = std::size_t{font[4]} << 8 | font[5];
        for (std::size_t t = 0; t < tables; ++t)
            PutBigU32(font, 12 + 16 * t + 8, BigU32(font, 12 + 16 * t + 8) + start);
        out.insert(out.end(), font.begin(), font.end());
    }
    return out;
}

SystemFontFolder::SystemFontFolder() : data_("XDG_DATA_HOME", folder_.Path().string()) {
    std::filesystem::create_directories(Fonts());
    std::filesystem::copy_file(DejaVuSansPath(), Fonts() / "DejaVuSans.ttf");
    Engine::Config::ResetSystemFontIndexForTesting();
}

SystemFontFolder::~SystemFontFolder() {
    Engine::Config::ResetSystemFontIndexForTesting();
}

} // namespace Karnwick::Testing
