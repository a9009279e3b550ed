// The current settings and "settings.ini": loaded or created at start-up, saved when the options
// commit a change.
#pragma once

#include "core/config/IniDocument.h"

#include <cstdint>
#include <string>

namespace Engine::Config {

// Every video value; also the record through which the options menu and the renderers exchange them.
struct VideoSettings {
    std::uint32_t renderer = 0; // 0 Vulkan, 1 Direct3D 9
    std::uint32_t displayId = 0;
    std::int32_t displayMode = 2; // 0 windowed, 1 fullscreen, 2 borderless fullscreen
    std::int32_t width = 0;
    std::int32_t height = 0;
    float fov = 80.21409f;
    bool applyFovToCutscenes = false;
    std::int32_t gamma = 100;
    std::int32_t contrast = 100;
    std::int32_t brightness = 100;
    std::int32_t shadowQuality = 2;         // none, medium, high
    std::int32_t specialEffectsQuality = 2; // low, medium, high
    bool waterEffectsEnabled = true;
    bool fogEnabled = true;
    std::int32_t filtering = 2; // none, bilinear, trilinear
    bool vsyncEnabled = false;
    bool pinchEnabled = true;
    bool smartBlurEnabled = true;
    bool speedKillBlurEnabled = true;
    bool letterboxingEnabled = true;
    bool colorDiffusionEnabled = true;
    bool motionSmoothEnabled = true;
    bool motionBlurEnabled = true;
    bool haloOcclusionEnabled = true;
    bool fullTextureResolutionEnabled = true;
    bool monochromaticEnabled = true;
    bool colorBurnEnabled = true;
    bool colorHighlightEnabled = true;
    bool brightnessEffectEnabled = true;
    bool vuzoEnabled = true;
    bool overlayEnabled = true;
    bool predatorEnabled = true; // "dezuzazo_devivud"
    bool heatShimmeringEnabled = true;
    bool perPixelLightingEnabled = true;

    bool operator==(const VideoSettings&) const = default;
};

struct SoundSettings {
    float musicVolume = 1.0f;
    float voicesVolume = 1.0f;
    float effectsVolume = 1.0f;
    bool reverbEnabled = true;
    std::string voicePack;
    std::int32_t virtualizationMode = 0; // auto, full, none
};

struct InputSettings {
    float mouseSensitivity = 0.44f;
    float gamepadSensitivity = 1.0f;
    std::int32_t controllerIconsType = 1;    // playstation, xbox, nintendo_switch
    std::int32_t freeLookHorizontalAxis = 0; // 0 normal, 1 inverted
    std::int32_t freeLookVerticalAxis = 0;
    std::int32_t navigationHorizontalAxis = 0;
    std::int32_t navigationVerticalAxis = 0;
    bool vibrationEnabled = true;
};

struct GameSettings {
    std::int32_t hudLayout = 0;                 // pc, console
    std::int32_t slowMotionCameraFrequency = 2; // none, few, normal, many
    bool tutorialsEnabled = true;
    bool subtitlesEnabled = true;
    std::int32_t subtitleMode = 0; // full, cutscenes
    bool subtitleSpeakerNames = true;
    std::int32_t textSize = 100;    // percent, 75..150
    std::int32_t textBackdrop = 40; // percent, 0..100
    std::string textLanguage;
    bool bloodEnabled = true;
    bool tovrinCombatEndCutsceneEnabled = true;
    bool alwaysAllowCutsceneFastForward = false;
    float cutsceneFastForwardSpeed = 6.0f; // 1..99
    bool showSpecialLoadMap = false;
};

struct Settings {
    VideoSettings video;
    SoundSettings sound;
    InputSettings input;
    GameSettings game;
};

// The current values, read directly by the renderers, audio, input, UI and menus. Main thread only.
Settings& CurrentSettings();

// True once "settings.ini" was loaded or created; saves do nothing before.
bool SettingsReady();

// Start-up step: displays and video defaults, the menu localisation, then LoadSettings.
bool InitializeSettings();
// Reads "settings.ini" of the working folder, or creates it with the defaults.
bool LoadSettings();
// Writes the current settings unless the file already holds them; false when the file could not be
// written (a later save tries again).
bool SaveSettings();
// The sections video, sound, input and game of the current values.
IniDocument BuildSettingsDocument();
// Reads video, sound, input, game, multiplayer and the font sections into the current values.
void ApplySettingsDocument(const IniDocument& document);
// Teardown: forgets the saved state, the display list and the menu localisation.
void ShutdownSettings();

} // namespace Engine::Config
