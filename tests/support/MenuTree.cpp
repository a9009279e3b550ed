/*
 * Builds a folder of fixture files on disk: both writes end in the text overload, which hands the
 * bytes to WriteFixtureFile, and Font passes it the file image built by MenuFontWithCodes.
 */
#include "support/MenuTree.h"

#include "support/TempFolder.h"
#include "support/TextureFixtures.h"

#include <string>

namespace Karnwick::Testing {

MenuTree::MenuTree(const std::filesystem::path& gameFolder, std::string_view folderName)
    : path_(gameFolder / std::string(folderName)) {
    std::filesystem::create_directories(path_);
}

std::filesystem::path MenuTree::Write(std::string_view relative, std::string_view bytes) const {
    // Joining with an absolute path would replace path_, so relative must not start at a root.
    return WriteFixtureFile(path_ / std::filesystem::path(std::string(relative)), bytes);
}

std::filesystem::path MenuTree::Write(std::string_view relative, std::span<const std::uint8_t> bytes) const {
    return Write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::filesystem::path MenuTree::Font(std::string_view language, std::span<const std::uint16_t> codes) const {
    return Write(std::string(language) + "/Fonts/VUR3_54.TQF", MenuFontWithCodes(codes));
}

std::vector<std::uint8_t> MenuFontWithCodes(std::span<const std::uint16_t> codes) {
    MultiPageFont font;
    font.glyphs.push_back(PageGlyph(0, 0, 0, 0.5f, 0.5f));
    for (const std::uint16_t code : codes) {
        std::vector<std::uint16_t>& page = font.codePages[static_cast<std::uint8_t>(code >> 8)];
        // A page met again already has 256 entries, so the resize keeps its earlier codes; 0x0141
        // sets entry 0x41 of page 1.
        page.resize(256, 0);
        page[code & 0xFFu] = 1;
    }
    font.pageSizes.push_back({4, 4});
    return MultiPageFontFile(font);
}

} // namespace Karnwick::Testing
