#include "support/RaceFolder.h"

#include "archive/ResourceKeys.h"
#include "profiles/RaceRecords.h"
#include "support/AiResources.h"
#include "support/AudioGameFolder.h"
#include "support/AudioProjectWriter.h"
#include "support/DemoFolder.h"
#include "support/MenuArchiveFixture.h"
#include "support/MenuTree.h"
#include "support/ProfileFixtures.h"
#include "support/RaceWorldKit.h"
#include "support/TextureFixtures.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace Karnwick::Testing {
namespace {

// The third game's menu font draws on one 4 x 4 page, the first fixed page of the menu resource pack.
constexpr std::uint32_t MenuFontPageKey = 0x2F00E5AFu;

std::vector<std::uint8_t> MenuFontPage() {
    return LevelChainResource(MenuFontPageKey, 1, 0, 4, 4, 1, 0, std::vector<std::uint8_t>(4 * 4 * 4, 0xFF));
}

// The race display's plain image of the third game: white, tinted by each rectangle's colour.
constexpr std::uint32_t RaceHudImageKey = 0xCB000FBFu;

std::vector<std::uint8_t> RaceHudImage() {
    return LevelChainResource(RaceHudImageKey, 1, 0, 4, 4, 1, 0, std::vector<std::uint8_t>(4 * 4 * 4, 0xFF));
}

// The English menu folder's font: glyph 0 a quarter of the page, the printable ASCII codes glyph 1, the
// whole page drawn as a block of 30 x 40 font pixels (of a 54-pixel line, 36 apart), the blank glyph 2
// (nothing drawn, as wide as a block), so that the program's pages show their texts as rows of blocks.
std::vector<std::uint8_t> MenuFontFile() {
    MultiPageFont font;
    font.sizeValue = 54;
    FontGlyphRecord block = PageGlyph(0, 0, 0, 1, 1, 36);
    block.width = 30;
    block.height = 40;
    block.xOffset = 3;
    block.yOffset = 7;
    font.glyphs = {PageGlyph(0, 0, 0, 0.5f, 0.5f), block, PageGlyph(0, 0, 0, 0, 0, 36)};
    std::vector<std::uint16_t> codes(256, 0);
    for (std::size_t code = 33; code < 127; ++code)
        codes[code] = 1;
    codes[32] = 2;
    font.codePages[0] = std::move(codes);
    font.pageSizes = {{4, 4}};
    return MultiPageFontFile(font);
}

// The start world's pack: its AI resource, whose script loads the front end's level, returns to the
// front end once (UI command 4), which opens the first menu page, and answers the zones' entries.
std::vector<std::uint8_t> StartWorldPack() {
    constexpr std::uint32_t model = 0x0C000020u, code = 0x0C000021u, variables = 0x0C000022u;
    ScriptResources r;
    r.Resource(RaceFolderStartWorldKey, model)
        .Items(model, {{code, ".ofc"}, {variables, ".ova"}})
        .Code(code, RaceWorldScript({RaceFolderCourses.begin(), RaceFolderCourses.end()}))
        .Variables(variables, VariableSetWriter().Int(0x51, 0).Track(0, code));
    return r.Pack().Take();
}

// The game's sound archive: a project whose content bank sets (empty) name the levels the start world's
// script loads, so that entering them asks for nothing absent.
void WriteRaceSound(const std::filesystem::path& folder) {
    AudioProjectWriter project(RaceFolderGame);
    std::vector<std::uint32_t> levels{RaceFrontEndLevelKey};
    for (const std::string_view course : RaceFolderCourses)
        for (const std::uint8_t section : Engine::Multiplayer::FindCourse(course)->Route())
            levels.push_back(RaceSectionLevelKey(Engine::Multiplayer::SectionTable()[section]));
    for (const std::uint32_t level : levels) {
        char name[16];
        std::snprintf(name, sizeof name, "0x%08x", level);
        project.BankSet(name, {});
    }
    AudioGameFolder sound;
    sound.Sound("sound/gamesnd.sp0", project.Build());
    sound.Write(folder);
}

} // namespace

MainArchiveWriter RaceMainArchive() {
    MainArchiveWriter archive;
    archive.StartWorldKey(RaceFolderStartWorldKey);
    archive.Pack(Engine::Resource::NormalizeKey(RaceFolderStartWorldKey), StartWorldPack());
    MenuArchiveFixture menus;
    // As packs hold textures, the page's record comes twice (the second is the one decoded).
    menus.menuPackRecords = {{MenuFontPageKey, MenuFontPage()},
                             {MenuFontPageKey, MenuFontPage()},
                             {RaceHudImageKey, RaceHudImage()},
                             {RaceHudImageKey, RaceHudImage()}};
    menus.AddPacks(archive, RaceFolderGame);
    // Start-up only asks whether the race worlds are there; each pack holds its world's key.
    for (std::size_t i = 0; i < RaceFolderRacePacks.size(); ++i)
        archive.Pack(RaceFolderRacePacks[i],
                     PackWriter().Record(Engine::Profiles::ChariotRaceTable[i].raceKey, "race").Take());
    const std::vector<std::string> names(RaceFolderSprintMaps.begin(), RaceFolderSprintMaps.end());
    archive.Entry(Engine::Profiles::SprintMapTableKey, SprintMapTableBytes(names, 2044));
    for (const std::string_view course : RaceFolderCourses)
        AddRaceCourse(archive, *Engine::Multiplayer::FindCourse(course));
    AddRaceFrontEnd(archive, {RaceFolderCourses.begin(), RaceFolderCourses.end()});
    return archive;
}

std::filesystem::path WriteRaceFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    WriteDemoMenuTexts(folder);
    MenuTree(folder).Write("ENGLISH/Fonts/VUR3_54.TQF", MenuFontFile());
    WriteRaceSound(folder);
    std::vector<RaceRecordFixture> records = EmptyRaceRecords();
    records[0].last = RaceFolderAshgateBestMs;
    records[0].best = RaceFolderAshgateBestMs;
    const ByteVector file = ChariotRaceFileBytes(records);
    std::ofstream(folder / "ChariotRaces.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return RaceMainArchive().Write(folder, RaceFolderGame);
}

} // namespace Karnwick::Testing
