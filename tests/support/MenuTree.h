// A "Menu" folder below a game folder (or a language pack) for the menu localisation's tests: package
// files at any depth, the third game's language subfolders and their menu font "Fonts/VUR3_54.TQF",
// written with the multi-page font writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

class MenuTree {
public:
    // gameFolder/"Menu" (or another spelling, as language packs may have), created.
    explicit MenuTree(const std::filesystem::path& gameFolder, std::string_view folderName = "Menu");

    const std::filesystem::path& Path() const { return path_; }
    // Writes a file below the folder (creating its folders); returns its path.
    std::filesystem::path Write(std::string_view relative, std::string_view bytes) const;
    std::filesystem::path Write(std::string_view relative, std::span<const std::uint8_t> bytes) const;
    // "<language>/Fonts/VUR3_54.TQF": a valid menu font whose code pages hold exactly these codes.
    std::filesystem::path Font(std::string_view language, std::span<const std::uint16_t> codes) const;

private:
    std::filesystem::path path_;
};

// The bytes of such a font file.
std::vector<std::uint8_t> MenuFontWithCodes(std::span<const std::uint16_t> codes);

} // namespace Karnwick::Testing
