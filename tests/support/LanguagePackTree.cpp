/*
 * Builds a folder of language packs on disk below a game folder, for tests that need real files.
 * The constructor makes the root, and the other methods go through Pack for the folder of the pack
 * they fill. Each of them returns what it wrote or made there, so a test can go on with the path
 * or the menu tree.
 */
#include "support/LanguagePackTree.h"

#include "support/SubtitleFileWriter.h"
#include "support/TempFolder.h"
#include "support/VurDataWriter.h"

#include <string>

namespace Karnwick::Testing {

LanguagePackTree::LanguagePackTree(const std::filesystem::path& gameFolder, std::string_view folderName)
    : path_(gameFolder / std::string(folderName)) {
    std::filesystem::create_directories(path_);
}

// Creates the folder on demand and accepts one that is already there, so a pack can be filled by
// several calls in any order.
std::filesystem::path LanguagePackTree::Pack(std::string_view pack) const {
    const std::filesystem::path folder = path_ / std::string(pack);
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path LanguagePackTree::Data(std::string_view pack, std::string_view language,
                                             std::string_view fileName) const {
    VurDataWriter data;
    data.Ini("[General]\r\nLanguage=" + std::string(language) + "\r\n");
    const std::vector<std::uint8_t> bytes = data.Bytes();
    // The view gets an explicit length because the data is binary and may hold zero bytes; it
    // points into `bytes`, which must live until the write is done.
    return WriteFixtureFile(Pack(pack) / std::string(fileName),
                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

MenuTree LanguagePackTree::Menu(std::string_view pack, std::string_view folderName) const {
    return MenuTree(Pack(pack), folderName);
}

std::filesystem::path LanguagePackTree::Archive(std::string_view pack, const MainArchiveWriter& archive,
                                                int game) const {
    return archive.Write(Pack(pack), game);
}

std::filesystem::path LanguagePackTree::File(std::string_view pack, std::string_view relative,
                                             std::string_view bytes) const {
    return WriteFixtureFile(Pack(pack) / std::string(relative), bytes);
}

std::filesystem::path LanguagePackTree::Subtitles(std::string_view pack, int game,
                                                  std::string_view text) const {
    // The game number picks the file's relative path, so the caller gives just the text.
    return File(pack, SubtitleFileOf(game), text);
}

} // namespace Karnwick::Testing
