// The demo game folder: a "tovrin.bf" main archive of the second game written with the fixture writers,
// so that start-up detects Vorthane, mounts the archive with its resource-size table, world list and
// level list, and finds a pack for every level. Its start world is a world script that loads a first
// world pack directly, switches slot 0 on, waits a few steps, then loads a second pack streamed on the
// loader thread; that pack holds the scripted deck music trigger. Beside it lie the game's sound
// archives with the audio project and its banks, the data archive "VURData.bf" with the English local
// texts (the input's key and button names among them) and a "Menu" folder with one tagged-text package.
// Used by the karnwick_demo_data tool (scripts/demo) and by the tests that run start-up or the real
// program.
//
//   WriteDemoFolder(folder);   // folder/"tovrin.bf", folder/"Sound/Sound.FAT", folder/"VURData.bf",
//                              // folder/"Menu/demo.tqm", folder/"Languages/Demo/tovrin.bf" ...
#pragma once

#include "support/PackWriter.h"
#include "support/TqmText.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace Karnwick::Testing {

inline constexpr int DemoGame = 1;
// The mesh option bit that says a stored vertex stream follows, in the demo's game.
inline constexpr std::uint32_t DemoStoredGeometryOption = DemoGame == 0 ? 0x4 : 0x8;
// The demo's levels, in level-list order.
inline constexpr std::array<std::uint32_t, 2> DemoWorldKeys{0x0A000001u, 0x0A000002u};
// Textures each level lists (its pack holds one record per key).
inline constexpr std::size_t DemoTexturesPerWorld = 2;
// The archive's start world: its pack holds the world's AI resource, the world script.
inline constexpr std::uint32_t DemoStartWorldKey = 0x0A000010u;
// The list packs the world script loads (first directly, then streamed) and the world each names.
inline constexpr std::uint32_t DemoFirstPackKey = 0x0A000100u;
inline constexpr std::uint32_t DemoSecondPackKey = 0x0A000200u;
inline constexpr std::uint32_t DemoFirstPackWorld = 0x0A000011u;
inline constexpr std::uint32_t DemoSecondPackWorld = 0x0A000012u;
// The scripted object of the second pack.
inline constexpr std::uint32_t DemoDeckMusicTriggerKey = 0x0BC04784u;
// Steps the world script waits between switching slot 0 on and the streamed load.
inline constexpr int DemoWaitSteps = 20;
// The left mouse button's name in the demo's local texts ("Keys", "IOD_1_0"), and a text of its menu
// package ("MainMenu", "NewGame").
inline constexpr const char* DemoLeftMouseName = "Left Mouse";
inline constexpr const char* DemoNewGameText = "New Game";
// The demo's sound: a project of the second game's format whose bank sets are named after the two list
// packs ("0x%08x") and both name the tone bank, whose event plays a looping 440 Hz tone; and a voice bank
// in the "english" folder of "SoundLocal".
inline constexpr std::uint32_t DemoToneEventId = 0x00440001u;
inline constexpr std::uint32_t DemoVoiceEventId = 0x00440002u;

// The demo's language pack "Languages/Demo" (its own "VURData.bf", a "tovrin.bf" that translates one
// record of the main archive's English pack DemoLanguagePackKey and adds one, and "Subtitles/vth.json"
// with one sound line and one movie line), which the folder's "settings.ini" names as the text language.
inline constexpr const char* DemoTextLanguage = "Languages/Demo";
inline constexpr std::uint32_t DemoLanguagePackKey = 0xFD1E0777u;
inline constexpr std::uint32_t DemoTranslatedRecordKey = 0x0E000771u;
inline constexpr std::uint32_t DemoAddedRecordKey = 0x0E000773u;
inline constexpr const char* DemoTranslatedText = "Demo text, translated";

// The demo's menu resource pack with the second game's menu font: texture 0x2F008574 (128 x 64 texels,
// the capital letters, digits, "+" and "-" drawn in it, its rows bottom up as the game's fonts lie) and its
// "FONTDESC" glyph table, in which the small letters share the capitals' cells.
inline constexpr std::uint32_t DemoMenuPackKey = 0xFF0B5CBAu;
inline constexpr std::uint32_t DemoMenuFontKey = 0x2F008574u;
std::vector<std::uint8_t> DemoMenuPack();
// The demo font's texture resource (under its key, naming the glyph table's key) and its glyph table.
struct DemoFontResources {
    std::vector<std::uint8_t> texture;
    std::vector<std::uint8_t> descriptor;
};
DemoFontResources DemoFont(std::uint32_t textureKey, std::uint32_t descriptorKey);

// The menu pack's page textures beside the font (4 x 4 texels of one colour each): the second game's
// logo, the options backdrop, the frame panel and the pointer.
inline constexpr std::uint32_t DemoLogoKey = 0xAC0011ECu;
inline constexpr std::uint32_t DemoBackdropKey = 0x2F008568u;
inline constexpr std::uint32_t DemoPanelKey = 0x2F004D35u;
inline constexpr std::uint32_t DemoPointerKey = 0x0E002EB9u;
// The demo's menu resource pack: the font of DemoMenuPack and the page textures.
std::vector<std::uint8_t> DemoFrontMenuPack();
// The demo's menu texts of the front pages, in the menu folder's package.
inline constexpr const char* DemoProfilesTitle = "Profiles";
inline constexpr const char* DemoCreateProfileTitle = "Your Name";
std::vector<TqmSection> DemoFrontPageTexts();

// The map variant's two map movies ("Video/NavMap01.mp4" and "NavMap02.mp4", VideoTree's colours): the
// first is shorter, so the last colour of the second is never shown before the second plays.
inline constexpr int DemoFirstMapFrames = 5;
inline constexpr int DemoSecondMapFrames = 10;

// Variants of the demo: with inGameMenu the streamed pack's trigger sends UI command 5 on its first step,
// so the in-game menu opens over the running world. With frontEnd the start world's script only sends
// UI command 4 (back to the front end): the program starts into the profile pages (the new-profile page
// without profiles, else the list). With mapSequence the start world's script only opens the map screen
// and adds markers 1 and 2, and the folder's "Video" holds their map movies.
struct DemoOptions {
    bool inGameMenu = false;
    bool frontEnd = false;
    bool mapSequence = false;
};

// The demo's main archive, for tests that change or damage it before writing.
MainArchiveWriter DemoMainArchive(const DemoOptions& options = {});
// Writes the "Sound" and "SoundLocal" archive pairs into the folder.
void WriteDemoSound(const std::filesystem::path& folder);
// The language pack and the "settings.ini" that names it.
void WriteDemoLanguagePack(const std::filesystem::path& folder);
// Writes the demo's main archive, its sound, its data archive, its menu folder, its language pack and its
// settings into the folder (created when missing); returns the main archive's path.
std::filesystem::path WriteDemoFolder(const std::filesystem::path& folder, const DemoOptions& options = {});
// Only the data archive "VURData.bf" and the "Menu" folder, for tests that bring their own main archive.
void WriteDemoMenuTexts(const std::filesystem::path& folder);

} // namespace Karnwick::Testing
