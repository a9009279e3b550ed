// Language packs below a game folder for the text-language tests: the "Languages" folder, one folder per
// pack (any spelling), and in each the files a pack may bring: "VURData.bf" naming its language (the
// data archive writer), a menu folder (MenuTree, any spelling), a translated-resource archive (a main
// archive writer's archive under the game's archive name) and other files such as subtitles.
//
//   LanguagePackTree packs(folder.Path());
//   packs.Data("Polski", "Polish");
//   packs.Menu("Polski", "menu").Write("texts.tqm", ...);
//   packs.Archive("Polski", MainArchiveWriter().Pack(0xFD2A0001, pack), /*game=*/1);
//   packs.Subtitles("Polski", /*game=*/0, SubtitleFileWriter().Sound("1100B0", {{0, 2, "Hi"}}).Text());
#pragma once

#include "support/MenuTree.h"
#include "support/PackWriter.h"

#include <filesystem>
#include <string_view>

namespace Karnwick::Testing {

class LanguagePackTree {
public:
    explicit LanguagePackTree(const std::filesystem::path& gameFolder,
                              std::string_view folderName = "Languages");

    const std::filesystem::path& Path() const { return path_; }
    // The pack's folder, created.
    std::filesystem::path Pack(std::string_view pack) const;
    // The pack's "VURData.bf" (spelled as given) with [General] Language set to the language.
    std::filesystem::path Data(std::string_view pack, std::string_view language,
                               std::string_view fileName = "VURData.bf") const;
    // The pack's menu folder.
    MenuTree Menu(std::string_view pack, std::string_view folderName = "Menu") const;
    // The pack's translated-resource archive ("vur3.bf" for game 2, "tovrin.bf" otherwise).
    std::filesystem::path Archive(std::string_view pack, const MainArchiveWriter& archive, int game) const;
    // The pack's subtitle file of the game ("Subtitles/hlm.json", "vth.json" or "cld.json").
    std::filesystem::path Subtitles(std::string_view pack, int game, std::string_view text) const;
    // Any other file of the pack.
    std::filesystem::path File(std::string_view pack, std::string_view relative,
                               std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

} // namespace Karnwick::Testing
