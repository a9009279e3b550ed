// The demo's front pages: the menu resource pack's page textures beside its font, and the menu texts of
// the profile pages, the main menu, the quit question, new game, special load, the load page with its
// delete question, the options root, the sounds page with its Back question and the extras page.
#include "support/DemoFolder.h"

#include "support/TextureFixtures.h"
#include "support/TqmText.h"

#include <array>

namespace Karnwick::Testing {
namespace {

// A 4 x 4 texture of 32-bit texels (blue, green, red, alpha in memory) in one colour 0xAARRGGBB.
std::vector<std::uint8_t> OneColourTexture(std::uint32_t key, std::uint32_t argb) {
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), {static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 8),
                                     static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 24)});
    return TextureResource({key, 6, 16, 0, 4, 4, 0}, texels);
}

struct PageTexture {
    std::uint32_t key;
    std::uint32_t argb;
};

// A golden logo, a dark blue backdrop, a grey-blue panel and a white pointer.
constexpr std::array<PageTexture, 4> PageTextures{{{DemoLogoKey, 0xFFD0A040u},
                                                   {DemoBackdropKey, 0xFF182848u},
                                                   {DemoPanelKey, 0xC0506080u},
                                                   {DemoPointerKey, 0xFFFFFFFFu}}};

} // namespace

std::vector<std::uint8_t> DemoFrontMenuPack() {
    PackWriter pack;
    pack.Bytes(DemoMenuPack());
    // As packs hold textures: each record twice.
    for (const PageTexture& texture : PageTextures) {
        const std::vector<std::uint8_t> bytes = OneColourTexture(texture.key, texture.argb);
        pack.Record(texture.key, bytes).Record(texture.key, bytes);
    }
    return pack.Take();
}

std::vector<TqmSection> DemoFrontPageTexts() {
    return {
        {"P_ProfileMenu",
         {{"Title", DemoProfilesTitle},
          {"CreateNew", "New"},
          {"Delete", "Delete"},
          {"Select", "Select"},
          {"Quit", "Quit"}}},
        {"P_CreateProfile",
         {{"Title", DemoCreateProfileTitle}, {"Create", "Create"}, {"Quit", "Quit"}, {"Back", "Back"}}},
        {"P_MainMenu",
         {{"NewGame", DemoNewGameText},
          {"LoadGame", "Load Game"},
          {"Options", "Options"},
          {"Back", "Profiles"},
          {"ExtraFeatures", "Extras"},
          {"Quit", "Quit"},
          {"SpecialLoad", "Special Load"}}},
        {"ConfirmQuit", {{"Text", "Quit the game"}, {"Yes", "Yes"}, {"No", "No"}}},
        {"P_StartNewGame",
         {{"Title", DemoNewGameText},
          {"Easy", "Easy"},
          {"Normal", "Normal"},
          {"Hard", "Hard"},
          {"Impossible", "Impossible"},
          {"Back", "Back"}}},
        {"P_SpecialLoad", {{"Title", "Special Load"}, {"Prev15", "Prev"}, {"Next15", "Next"}, {"Back", "Back"}}},
        {"MapNames", {{"SL_000", "Deck"}, {"SL_001", "Hold"}, {"SL_002", "Bridge"}}},
        {"P_LoadSavedGame", {{"Title", "Saves"}, {"Load", "Load"}, {"Delete", "Delete"}, {"Back", "Back"}}},
        {"SaveDeleteConfirm", {{"Text", "Delete the save"}, {"Yes", "Yes"}, {"No", "No"}}},
        {"P_Options",
         {{"Title", "Options"},
          {"Controls", "Controls"},
          {"Game", "Game"},
          {"Video", "Video"},
          {"Sounds", "Sounds"},
          {"Back", "Back"}}},
        {"P_SoundsMenu",
         {{"Title", "Sounds"},
          {"MusicVolume", "Music"},
          {"VoicesVolume", "Voices"},
          {"EffectsVolume", "Effects"},
          {"Virtualization", "Mode"},
          {"Back", "Back"}}},
        {"SoundApplyConfirm", {{"Text", "Keep the changes"}, {"Yes", "Yes"}, {"No", "No"}, {"Cancel", "Cancel"}}},
        {"P_GameOver", {{"Retry", "Retry"}}},
        {"P_ExtraFeatures",
         {{"Title", "Extras"},
          {"Video Gallery", "Videos"},
          {"Artwork Gallery", "Artwork"},
          {"Weapon Gallery", "Weapons"},
          {"Credits", "Credits"},
          {"Back", "Back"}}},
    };
}

} // namespace Karnwick::Testing
