/*
 * Turns a dotted key into the text shown for one of the engine's own labels. A lookup tries the
 * installed translations first, then the built-in English rows, and ends at a fixed marker text,
 * so an unknown key still yields something visible. An install exchanges the whole translation map
 * and raises a counter; a caller that keeps a resolved text compares that counter with the one it
 * last saw and looks the key up again when they differ. Map and counter are shared state without a
 * lock, which is why the calls must stay on one thread.
 */
#include "text/EngineText.h"

#include <utility>

namespace Engine::Text {
namespace {

// Being a function-local static, the map is built on the first call, so code that runs during
// static initialisation can already look texts up. The object stays the same for the whole run; an
// install changes only its contents.
TranslationMap& Translations() {
    static TranslationMap translations;
    return translations;
}

// Kept apart from the map because the contents alone cannot tell a caller that they were
// exchanged. Callers need only test it for inequality.
std::uint64_t translationGeneration = 0;

} // namespace

// Row 97's byte 0xB6 is a menu-font code that the text layer shows as the binding of an input action;
// "{button}" in "Movie.HoldToSkip" is filled in by the movie overlay.
const std::array<EngineTextRow, EngineTextCount> EngineTextDefaults = {{
    {"Common.Auto", "Auto"},
    {"Common.Discard", "Discard"},
    {"Difficulty.Impossible", "Impossible"},
    {"Sound.Reverberation", "Reverberation"},
    {"Sound.VoiceLanguage", "Voice Language"},
    {"Options.Language", "Language"},
    {"Language.Title", "Language"},
    {"Language.Text", "Text Language"},
    {"Language.TextBackdrop", "Text Background Opacity"},
    {"Language.TextSize", "Text Size"},
    {"Controls.HorizontalAxis", "Horizontal"},
    {"Controls.VerticalAxis", "Vertical"},
    {"Controls.ControlIcons", "Control icons"},
    {"Controls.Xbox", "Xbox"},
    {"Controls.PlayStation", "PlayStation"},
    {"Controls.Switch", "Switch"},
    {"Controls.Vibration", "Vibration"},
    {"Controls.GamepadSensitivity", "Gamepad sensitivity"},
    {"Controls.Select", "Select"},
    {"Controls.Start", "Start"},
    {"Controls.MenuUp", "Menu Up"},
    {"Controls.MenuDown", "Menu Down"},
    {"Controls.MenuLeft", "Menu Left"},
    {"Controls.MenuRight", "Menu Right"},
    {"SettingsSaveFailed.Text", "Unable to save settings."},
    {"SettingsRestoreFailed.Text", "Unable to restore settings."},
    {"Game.HudLayout", "HUD Layout"},
    {"Game.HudLayoutPC", "PC"},
    {"Game.HudLayoutConsole", "Console"},
    {"Game.TovrinCombatEndCutscene", "Tovrin combat end cutscene"},
    {"Game.SubtitleDisplay", "Show Subtitles"},
    {"Game.SubtitleFull", "Full"},
    {"Game.SubtitleCutscenes", "Cutscenes Only"},
    {"Game.SubtitleSpeakers", "Speaker Names"},
    {"Video.Display", "Display"},
    {"Video.Renderer", "Renderer"},
    {"Video.Vulkan", "Vulkan"},
    {"Video.DirectX9", "DirectX9"},
    {"Video.Mode", "Mode"},
    {"Video.Fullscreen", "Fullscreen"},
    {"Video.Borderless", "Borderless"},
    {"Video.Windowed", "Windowed"},
    {"Video.FOV", "FOV"},
    {"Video.ApplyFOVToCutscenes", "Apply FOV to cutscenes"},
    {"Video.SpeedKillBlur", "Speed kill blur"},
    {"Video.Letterboxing", "Letterboxing"},
    {"Video.Brightness", "Brightness"},
    {"Video.BrightnessEffect", "Brightness effect"},
    {"Video.Contrast", "Contrast"},
    {"Video.NotSet", "Not Set"},
    {"ProfileUnavailable", "Select a player profile first."},
    {"NoSavedGames", "No saved games found."},
    {"Movie.HoldToSkip", "Hold {button} to skip"},
    {"Loading", "LOADING"},
    {"Discord", "Discord"},
    {"Multiplayer.Title", "Multiplayer Maps"},
    {"Multiplayer.Solo", "Solo"},
    {"Multiplayer.Host", "Host game"},
    {"Multiplayer.Join", "Join game"},
    {"Multiplayer.LAN", "LAN"},
    {"Multiplayer.Internet", "Internet"},
    {"Multiplayer.EnterCode", "Enter the five-character invite code"},
    {"Multiplayer.InviteCode", "Invite code:"},
    {"Multiplayer.CopyCode", "Click to copy"},
    {"Multiplayer.CodeCopied", "Copied"},
    {"Multiplayer.Connecting", "Connecting..."},
    {"Multiplayer.You", "You"},
    {"Multiplayer.Opponent", "Opponent"},
    {"Multiplayer.NotConnected", "Not connected"},
    {"Multiplayer.ChooseSameCourse", "Choose the same map to start"},
    {"Multiplayer.ChoosingCourse", "Choosing a map..."},
    {"Multiplayer.Waiting", "Waiting for another player..."},
    {"Multiplayer.Searching", "Searching LAN..."},
    {"Multiplayer.NoRooms", "No LAN games found"},
    {"Multiplayer.SelectRoom", "Select a game"},
    {"Multiplayer.Previous", "Previous"},
    {"Multiplayer.Next", "Next"},
    {"Multiplayer.Refresh", "Refresh"},
    {"Multiplayer.Unconfigured", "Internet play is not configured."},
    {"Multiplayer.ConnectionFailed", "Unable to connect. Check your connection or invite code."},
    {"Multiplayer.ServerUnavailable", "Cannot connect to the game server"},
    {"Multiplayer.RoomNotFound", "Room not found. Check the invite code."},
    {"Multiplayer.RoomFull", "This room is full."},
    {"Multiplayer.HostLeft", "The host has left the room."},
    {"Multiplayer.CoursesUnavailable", "Install the Duskvane multiplayer courses to play."},
    {"Multiplayer.Sprint1", "Cavern - Cathedral"},
    {"Multiplayer.Sprint2", "Jungle - Gearshaft"},
    {"Multiplayer.Sprint3", "Cavern - Cathedral (Dark Tovrin)"},
    {"Multiplayer.Sprint4", "Jungle - Gearshaft (Dark Tovrin)"},
    {"Multiplayer.Marathon1", "Marathon: Tovrin"},
    {"Multiplayer.Marathon2", "Marathon: Dark Tovrin"},
    {"Multiplayer.LobbyTitle", "Lobby"},
    {"Multiplayer.Starting", "Starting in"},
    {"Multiplayer.CancelSelection", "Cancel selection"},
    {"Multiplayer.LoadingOpponent", "Waiting for the other player to load..."},
    {"Multiplayer.TrapReceived", "Your opponent sent you a trap!"},
    {"Multiplayer.CameraHint", "Press \xB6"
                               " to show the exit."},
    {"Multiplayer.Won", "Victory"},
    {"Multiplayer.Completed", "Course complete!"},
    {"Multiplayer.Lost", "Defeat"},
    {"Multiplayer.Aborted", "Opponent left"},
    {"Multiplayer.TimedOut", "Race timed out"},
    {"Multiplayer.Lobby", "Return to lobby"},
    {"Multiplayer.ReturnToMaps", "Return to map selection"},
    {"Multiplayer.Wins", "Wins"},
    {"Multiplayer.Losses", "Losses"},
    {"ChariotRaces.Title", "Chariot races"},
    {"ChariotRaces.Time", "Time:"},
    {"ChariotRaces.Finished", "Race Finished"},
    {"ChariotRaces.NewRecord", "New Record!"},
    {"ChariotRaces.Mode", "Mode:"},
    {"ChariotRaces.Exit", "Exit to menu"},
    {"ChariotRaces.Normal", "Normal"},
    {"ChariotRaces.Hardcore", "Hardcore"},
    {"Campaign.Maelith", "Maelith"},
    {"Campaign.Vorthane", "Vorthane"},
    {"Campaign.Duskvane", "Duskvane"},
    {"Campaign.Caldreth", "The Caldreth"},
}};

// The reference stays valid across installs and then shows the new contents. Iterators and
// references to single entries do not: the old entries leave with the swap and are destroyed, so
// copy a text that has to outlive an install.
const TranslationMap& EngineTextTranslations() {
    return Translations();
}

// Returns a copy, so the result does not depend on the map or on a later install. The key is
// compared byte for byte in both places, without trimming or case folding.
std::string LookupEngineText(std::string_view key) {
    const TranslationMap& translations = Translations();
    // The map's transparent comparator (std::less<>) lets find take the string_view without
    // building a std::string. A hit wins as it stands: an empty translation gives an empty text
    // rather than the English one, and a translated key is found even when the table has no row
    // for it.
    if (const auto found = translations.find(key); found != translations.end())
        return found->second;
    // A plain scan in table order, so a miss costs a comparison with each row. "Loading" gives
    // "LOADING", while "loading" matches no row and falls through to the marker. The array size is
    // fixed by EngineTextCount: with fewer rows than that it would still compile, but the rows
    // left over would have empty keys that a lookup of "" would match. Change the count together
    // with the table.
    for (const EngineTextRow& row : EngineTextDefaults)
        if (row.key == key)
            return std::string(row.english);
    // Shown on screen instead of failing, so that a mistyped key can be noticed.
    return "!MISSING!";
}

// Replaces rather than merges: a key present only in the previous map falls back to its English
// row. Keys are not checked against the table here; EngineTextKeys gives a translation source the
// means to do so beforehand.
void InstallEngineTextTranslations(TranslationMap translations) {
    Translations().swap(translations); // the previous map goes with the argument
    // Raised on every install, also for an empty or identical map, so kept texts may be looked up
    // again without having changed.
    ++translationGeneration;
}

std::uint64_t EngineTextGeneration() {
    return translationGeneration;
}

// The span views an array with static storage, so it remains valid for the whole run and is not
// affected by installs.
std::span<const EngineTextRow> EngineTextKeys() {
    return EngineTextDefaults;
}

} // namespace Engine::Text
