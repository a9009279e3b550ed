/*
 * Moves the sound, input and game settings between their INI sections and the shared settings
 * object, and offers small accessors to some of them. The readers change a setting only when its
 * key gives a usable value, so what was there before serves as the default. The writers build
 * fresh sections and turn stored numbers back into the names the readers know. Ranges are enforced
 * on reading and in the volume setters, not on writing.
 */
#include "core/config/GameSettings.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "core/config/SettingsHooks.h"

#include <algorithm>
#include <cmath>

namespace Engine::Config {
namespace {

// The position of a name is the number stored for it, counted from 0, and the writers below spell
// out the same pairs. Reordering a list without changing its writer would make a saved choice come
// back as another one.
constexpr const char* VirtualizationNames[] = {"auto", "full", "none"};
constexpr const char* ControllerIconNames[] = {"playstation", "xbox", "nintendo_switch"};
constexpr const char* AxisNames[] = {"normal", "inverted"};
constexpr const char* HudLayoutNames[] = {"pc", "console"};
constexpr const char* SlowMotionNames[] = {"none", "few", "normal", "many"};
constexpr const char* SubtitleModeNames[] = {"full", "cutscenes"};

SoundSettings& Sound() {
    return CurrentSettings().sound;
}
InputSettings& Input() {
    return CurrentSettings().input;
}
GameSettings& Game() {
    return CurrentSettings().game;
}

// A missing or unreadable value leaves the volume as it was; one out of range is pulled to the
// nearest end, so 1.5 becomes 1.
void ReadVolume(const IniSection& section, KeyName key, float& value) {
    if (const auto read = ReadFloat(section, key))
        value = std::clamp(*read, 0.0f, 1.0f);
}

// Replaces the text only when the key was read, so a missing key keeps the current value.
void ReadText(const IniSection& section, KeyName key, std::string& value) {
    if (auto read = ReadString(section, key))
        value = std::move(*read);
}

} // namespace

// Only reads the section and stores nothing, so the value can be examined without touching the
// current settings. ReadGameSection uses it for the actual assignment.
TypedValue<std::int32_t> ReadSlowMotionCameraFrequency(const IniSection& section) {
    return ReadEnum(section, "slow_motion_camera_frequency", SlowMotionNames);
}

void ReadSoundSection(const IniSection& section) {
    SoundSettings& sound = Sound();
    ReadVolume(section, "music_volume", sound.musicVolume);
    ReadVolume(section, "voices_volume", sound.voicesVolume);
    ReadVolume(section, "effects_volume", sound.effectsVolume);
    ReadSwitch(section, "reverb_enabled", sound.reverbEnabled);
    ReadText(section, "voice_pack", sound.voicePack);
    ReadChoice(section, "virtualization_mode", VirtualizationNames, sound.virtualizationMode);
}

void ReadInputSection(const IniSection& section) {
    InputSettings& input = Input();
    // Both sensitivities are taken as read, without a range, unlike the volumes.
    if (const auto read = ReadFloat(section, "mouse_sensitivity"))
        input.mouseSensitivity = *read;
    if (const auto read = ReadFloat(section, "gamepad_sensitivity"))
        input.gamepadSensitivity = *read;
    ReadChoice(section, "controller_icons_type", ControllerIconNames, input.controllerIconsType);
    ReadChoice(section, "free_look_horizontal_axis", AxisNames, input.freeLookHorizontalAxis);
    ReadChoice(section, "free_look_vertical_axis", AxisNames, input.freeLookVerticalAxis);
    ReadChoice(section, "navigation_horizontal_axis", AxisNames, input.navigationHorizontalAxis);
    ReadChoice(section, "navigation_vertical_axis", AxisNames, input.navigationVerticalAxis);
    if (const auto read = ReadBool(section, "vibration_enabled")) {
        input.vibrationEnabled = *read;
        // Switching vibration off must also end a rumble that is already running, so this reader
        // acts at once besides storing the value. The hook is tested because settings can be read
        // while none is installed.
        if (const auto stopRumble = Hooks().stopRumble; !*read && stopRumble)
            stopRumble();
    }
}

void ReadGameSection(const IniSection& section) {
    GameSettings& game = Game();
    ReadChoice(section, "hud_layout", HudLayoutNames, game.hudLayout);
    if (const auto read = ReadSlowMotionCameraFrequency(section))
        game.slowMotionCameraFrequency = *read;
    ReadSwitch(section, "tutorials_enabled", game.tutorialsEnabled);
    ReadSwitch(section, "subtitles_enabled", game.subtitlesEnabled);
    ReadChoice(section, "subtitle_mode", SubtitleModeNames, game.subtitleMode);
    ReadSwitch(section, "subtitle_speaker_names", game.subtitleSpeakerNames);
    // Out-of-range numbers are limited rather than refused: a text size of 200 becomes 150 and one
    // of 10 becomes 75.
    if (const auto read = ReadInt(section, "text_size"))
        game.textSize = std::clamp(*read, 75, 150);
    if (const auto read = ReadInt(section, "text_backdrop"))
        game.textBackdrop = std::clamp(*read, 0, 100);
    ReadText(section, "text_language", game.textLanguage);
    ReadSwitch(section, "blood_enabled", game.bloodEnabled);
    ReadSwitch(section, "tovrin_combat_end_cutscene_enabled", game.tovrinCombatEndCutsceneEnabled);
    ReadSwitch(section, "always_allow_cutscene_fast_forward", game.alwaysAllowCutsceneFastForward);
    // The lower end of 1 keeps fast forward from ever running slower than normal speed.
    if (const auto read = ReadFloat(section, "cutscene_fast_forward_speed"))
        game.cutsceneFastForwardSpeed = std::clamp(*read, 1.0f, 99.0f);
    ReadSwitch(section, "show_special_load_map", game.showSpecialLoadMap);
}

// The section holds just the keys written here. Keys added to ReadSoundSection need a line here
// too, or their values are lost on saving.
IniSection WriteSoundSection() {
    const SoundSettings& sound = Sound();
    IniSection section;
    WriteFloat(section, "music_volume", sound.musicVolume);
    WriteFloat(section, "voices_volume", sound.voicesVolume);
    WriteFloat(section, "effects_volume", sound.effectsVolume);
    WriteBool(section, "reverb_enabled", sound.reverbEnabled);
    section.GetOrCreate("voice_pack") = sound.voicePack;
    // Numbers outside the known choices fall through to "auto", so the file always receives a name
    // that the reader accepts.
    section.GetOrCreate("virtualization_mode") = sound.virtualizationMode == 1   ? "full"
                                                 : sound.virtualizationMode == 2 ? "none"
                                                                                 : "auto";
    return section;
}

IniSection WriteInputSection() {
    const InputSettings& input = Input();
    IniSection section;
    WriteFloat(section, "mouse_sensitivity", input.mouseSensitivity);
    WriteFloat(section, "gamepad_sensitivity", input.gamepadSensitivity);
    // The fallback is "xbox", the middle entry of the list, which is why 2 and 0 are tested and 1
    // is not.
    section.GetOrCreate("controller_icons_type") = input.controllerIconsType == 2   ? "nintendo_switch"
                                                   : input.controllerIconsType == 0 ? "playstation"
                                                                                    : "xbox";
    WriteAxisDirection(section, "free_look_horizontal_axis", input.freeLookHorizontalAxis);
    WriteAxisDirection(section, "free_look_vertical_axis", input.freeLookVerticalAxis);
    WriteAxisDirection(section, "navigation_horizontal_axis", input.navigationHorizontalAxis);
    WriteAxisDirection(section, "navigation_vertical_axis", input.navigationVerticalAxis);
    WriteBool(section, "vibration_enabled", input.vibrationEnabled);
    return section;
}

IniSection WriteGameSection() {
    const GameSettings& game = Game();
    IniSection section;
    section.GetOrCreate("hud_layout") = game.hudLayout == 1 ? "console" : "pc";
    // Here 2 is the untested value: it and unknown numbers are written as "normal", so a stored 7
    // is read back as 2.
    const std::int32_t frequency = game.slowMotionCameraFrequency;
    section.GetOrCreate("slow_motion_camera_frequency") = frequency == 0   ? "none"
                                                          : frequency == 1 ? "few"
                                                          : frequency == 3 ? "many"
                                                                           : "normal";
    WriteBool(section, "tutorials_enabled", game.tutorialsEnabled);
    WriteBool(section, "subtitles_enabled", game.subtitlesEnabled);
    section.GetOrCreate("subtitle_mode") = game.subtitleMode == 1 ? "cutscenes" : "full";
    WriteBool(section, "subtitle_speaker_names", game.subtitleSpeakerNames);
    // Text size and backdrop are written as stored. A value set outside the limits elsewhere is
    // only corrected when the section is read again.
    WriteInt(section, "text_size", game.textSize);
    WriteInt(section, "text_backdrop", game.textBackdrop);
    section.GetOrCreate("text_language") = game.textLanguage;
    WriteBool(section, "blood_enabled", game.bloodEnabled);
    WriteBool(section, "tovrin_combat_end_cutscene_enabled", game.tovrinCombatEndCutsceneEnabled);
    WriteBool(section, "always_allow_cutscene_fast_forward", game.alwaysAllowCutsceneFastForward);
    WriteFloat(section, "cutscene_fast_forward_speed", game.cutsceneFastForwardSpeed);
    WriteBool(section, "show_special_load_map", game.showSpecialLoadMap);
    return section;
}

float MusicVolume() {
    return Sound().musicVolume;
}
void SetMusicVolume(float value) {
    // Uses the same limits as ReadVolume, so a volume set in the program survives saving and
    // reading without being cut. The setters change only the settings in memory.
    Sound().musicVolume = std::clamp(value, 0.0f, 1.0f);
}
float VoicesVolume() {
    return Sound().voicesVolume;
}
void SetVoicesVolume(float value) {
    Sound().voicesVolume = std::clamp(value, 0.0f, 1.0f);
}
float EffectsVolume() {
    return Sound().effectsVolume;
}
void SetEffectsVolume(float value) {
    Sound().effectsVolume = std::clamp(value, 0.0f, 1.0f);
}

bool TutorialsEnabled() {
    return Game().tutorialsEnabled;
}
void SetTutorialsEnabled(bool value) {
    Game().tutorialsEnabled = value;
}
bool BloodEnabled() {
    return Game().bloodEnabled;
}
void SetBloodEnabled(bool value) {
    Game().bloodEnabled = value;
}
bool TovrinCombatEndCutsceneEnabled() {
    return Game().tovrinCombatEndCutsceneEnabled;
}
void SetTovrinCombatEndCutsceneEnabled(bool value) {
    Game().tovrinCombatEndCutsceneEnabled = value;
}

// Takes over the caller's string. A moved-from string has no defined content, so the clear makes
// sure the caller is left with an empty one.
void SetTextLanguage(std::string&& language) {
    Game().textLanguage = std::move(language);
    language.clear();
}

// The index is the position in the list, compared without regard to ASCII case: "german" gives 4.
// An unknown name gives nullopt, as does an abbreviation, since the lengths must match.
std::optional<std::int32_t> LanguageIndexByName(std::string_view name) {
    static constexpr std::string_view Names[] = {"English", "French", "Spanish",
                                                 "Italian", "German", "Dutch"};
    // Dutch is last so that leaving it out does not shift the others. "Dutch" gives 5 when the
    // current game is 1 and nullopt otherwise.
    const std::size_t count = Core::CurrentGame() == 1 ? 6 : 5;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view candidate = Names[i];
        // The length test comes first because this form of std::equal reads as many characters
        // from the name as the candidate has.
        if (candidate.size() == name.size() &&
            std::equal(candidate.begin(), candidate.end(), name.begin(),
                       [&](char a, char b) { return upper(a) == upper(b); }))
            return static_cast<std::int32_t>(i);
    }
    return std::nullopt;
}

} // namespace Engine::Config
