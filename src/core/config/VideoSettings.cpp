/*
 * Moves the video settings between the INI section, the record edited by callers and the running
 * renderer. ReadVideoSection fills the stored settings without calling a hook, and
 * WriteVideoSection turns them back into text. ApplyVideoSettings brings a record into range,
 * stores it and calls the renderer hooks for what differs from the previous values. These paths
 * share the one object behind Current(), so the comparison works only when the record is a
 * separate copy.
 */
#include "core/config/VideoSettings.h"

#include "core/AppState.h"
#include "core/RendererSelection.h"
#include "core/config/Displays.h"
#include "core/config/SettingsHooks.h"
#include "core/config/TypedValues.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Engine::Config {
namespace {

constexpr float MinFieldOfView = 80.21409f;
constexpr float MaxFieldOfView = 110.0f;

// The position of a name is the stored number, while the file holds the name. The order must
// therefore match the tests in the code: 2 is the borderless mode that FitBorderlessSize looks
// for.
constexpr const char* DisplayModeNames[] = {"windowed", "fullscreen", "borderless_fullscreen"};
// Index 0 is the level ApplyVideoSettings falls back to when the renderer refuses a shadow change.
constexpr const char* ShadowQualityNames[] = {"none", "medium", "high"};
// ApplyVideoSettings compares these positions: 1 and up turns on one group of post-effects, 2 adds
// a second group.
constexpr const char* EffectsQualityNames[] = {"low", "medium", "high"};
constexpr const char* FilteringNames[] = {"none", "bilinear", "trilinear"};

// Ties a file key to a field through a member pointer, so the reader and the writer loop over the
// same table and a new row is handled by both.
struct Switch {
    const char* key;
    bool VideoSettings::*member;
};

// The post-effect switches in the order the file lists them.
constexpr Switch PostEffectSwitches[] = {
    {"pinch_enabled", &VideoSettings::pinchEnabled},
    {"smart_blur_enabled", &VideoSettings::smartBlurEnabled},
    {"speed_kill_blur_enabled", &VideoSettings::speedKillBlurEnabled},
    {"letterboxing_enabled", &VideoSettings::letterboxingEnabled},
    {"color_diffusion_enabled", &VideoSettings::colorDiffusionEnabled},
    {"motion_smooth_enabled", &VideoSettings::motionSmoothEnabled},
    {"motion_blur_enabled", &VideoSettings::motionBlurEnabled},
    {"halo_occlusion_enabled", &VideoSettings::haloOcclusionEnabled},
    {"full_texture_resolution_enabled", &VideoSettings::fullTextureResolutionEnabled},
    {"monochromatic_enabled", &VideoSettings::monochromaticEnabled},
    {"color_burn_enabled", &VideoSettings::colorBurnEnabled},
    {"color_highlight_enabled", &VideoSettings::colorHighlightEnabled},
    {"brightness_effect_enabled", &VideoSettings::brightnessEffectEnabled},
    {"vuzo_enabled", &VideoSettings::vuzoEnabled},
    {"overlay_enabled", &VideoSettings::overlayEnabled},
    {"dezuzazo_devivud", &VideoSettings::predatorEnabled},
    {"heat_shimmering_enabled", &VideoSettings::heatShimmeringEnabled},
    {"per_pixel_lighting_enabled", &VideoSettings::perPixelLightingEnabled},
};

VideoSettings& Current() {
    return CurrentSettings().video;
}

bool RendererReady() {
    const auto ready = Hooks().rendererReady;
    return ready && ready();
}

// False when the renderer cannot follow the change.
bool ApplyToRenderer(int kind, const VideoSettings& video) {
    // An empty hook gives the same false as a refusal. ApplyVideoSettings calls this only while
    // the renderer is ready, and turns false into an exception.
    const auto apply = Hooks().applyVideoChange;
    return apply && apply(kind, video.width, video.height);
}

// A value out of range is ignored, not clamped: with high 100, a text of "150" leaves the field as
// it was. ApplyVideoSettings treats the same number differently and clamps it to 100.
void ReadPercent(const IniSection& section, KeyName key, std::int32_t high, std::int32_t& value) {
    if (const auto read = ReadInt(section, key); read && *read >= 0 && *read <= high)
        value = *read;
}

// Taking the array by reference keeps its length for std::size. A number outside the table gives
// the last name, so the index stays in bounds: -1 or 3 with three names both select entry 2.
const char* NameOrLast(const auto& names, std::int32_t value) {
    const auto count = static_cast<std::int32_t>(std::size(names));
    return names[value >= 0 && value < count ? value : count - 1];
}

} // namespace

void ReadVideoSection(const IniSection& section) {
    VideoSettings& video = Current();
    // Unlike the settings below, a missing or unknown name does not keep the current value but
    // selects 0; only the exact text "dx9" gives 1.
    video.renderer = ReadString(section, "renderer") == std::optional<std::string>("dx9") ? 1 : 0;
    video.displayId = DisplayIdOrFirst(ReadUInt(section, "display_id").value_or(video.displayId));
    ReadChoice(section, "display_mode", DisplayModeNames, video.displayMode);
    if (const auto width = ReadInt(section, "width"); width && *width > 0)
        video.width = *width;
    if (const auto height = ReadInt(section, "height"); height && *height > 0)
        video.height = *height;
    ReadPercent(section, "gamma", 100, video.gamma);
    ReadPercent(section, "contrast", 200, video.contrast);
    ReadPercent(section, "brightness", 200, video.brightness);
    ReadChoice(section, "shadow_quality", ShadowQualityNames, video.shadowQuality);
    ReadChoice(section, "special_effects_quality", EffectsQualityNames, video.specialEffectsQuality);
    ReadSwitch(section, "water_effects_enabled", video.waterEffectsEnabled);
    ReadSwitch(section, "fog_enabled", video.fogEnabled);
    ReadChoice(section, "filtering", FilteringNames, video.filtering);
    ReadSwitch(section, "vsync_enabled", video.vsyncEnabled);
    for (const Switch& entry : PostEffectSwitches)
        ReadSwitch(section, entry.key, video.*entry.member);

    // Runs after the display, mode and size are read, because the desktop size replaces the width
    // and height from the file. When the display is not found or has no desktop size, the values
    // read above stay.
    if (video.displayMode == 2 && FindDisplay(video.displayId)) {
        if (const auto desktop = DesktopResolution(video.displayId)) {
            video.width = desktop->width;
            video.height = desktop->height;
        }
    }
    // Must follow the size steps, since the default is worked out from the final width and height.
    // A value in the file is clamped instead: 60 becomes 80.21409 and 120 becomes 110.
    if (const auto fov = ReadFloat(section, "fov"))
        video.fov = std::clamp(*fov, MinFieldOfView, MaxFieldOfView);
    else
        video.fov = DefaultFieldOfView(video.width, video.height);
    // Without a readable value the choice follows the display selected above, not the one stored
    // before the read.
    if (const auto apply = ReadBool(section, "apply_fov_to_cutscenes"))
        video.applyFovToCutscenes = *apply;
    else
        video.applyFovToCutscenes = IsUltraWideDisplay(video.displayId);
}

IniSection WriteVideoSection() {
    const VideoSettings& video = Current();
    // Starts from an empty section, so the result holds just the keys set here; other keys of a
    // section read earlier are not carried over.
    IniSection section;
    section.GetOrCreate("renderer") = video.renderer == 1 ? "dx9" : "vulkan";
    WriteUInt(section, "display_id", video.displayId);
    section.GetOrCreate("display_mode") = NameOrLast(DisplayModeNames, video.displayMode);
    WriteInt(section, "width", video.width);
    WriteInt(section, "height", video.height);
    WriteFloat(section, "fov", video.fov);
    WriteBool(section, "apply_fov_to_cutscenes", video.applyFovToCutscenes);
    WriteInt(section, "gamma", video.gamma);
    WriteInt(section, "contrast", video.contrast);
    WriteInt(section, "brightness", video.brightness);
    section.GetOrCreate("shadow_quality") = NameOrLast(ShadowQualityNames, video.shadowQuality);
    section.GetOrCreate("special_effects_quality") =
        NameOrLast(EffectsQualityNames, video.specialEffectsQuality);
    WriteBool(section, "water_effects_enabled", video.waterEffectsEnabled);
    WriteBool(section, "fog_enabled", video.fogEnabled);
    section.GetOrCreate("filtering") = NameOrLast(FilteringNames, video.filtering);
    WriteBool(section, "vsync_enabled", video.vsyncEnabled);
    for (const Switch& entry : PostEffectSwitches)
        WriteBool(section, entry.key, video.*entry.member);
    return section;
}

// Returns a copy, which a caller can edit freely: the stored settings stay unchanged until the
// record goes through ApplyVideoSettings, which needs the old values to detect changes.
VideoSettings CurrentVideoSettings() {
    return Current();
}

VideoSettings DefaultVideoSettings() {
    return VideoSettings{};
}

void FitBorderlessSize(VideoSettings& settings) {
    // Other modes keep the size they were given, and so does a display that cannot be found.
    if (settings.displayMode != 2 || !FindDisplay(settings.displayId))
        return;
    if (const auto desktop = DesktopResolution(settings.displayId)) {
        settings.width = desktop->width;
        settings.height = desktop->height;
    }
}

void ApplyGamma(std::int32_t gamma, std::int32_t contrast, std::int32_t brightness) {
    gamma = std::clamp(gamma, 0, 100);
    contrast = std::clamp(contrast, 0, 200);
    brightness = std::clamp(brightness, 0, 200);
    // The settings hold whole percentages and the hook takes fractions, so 50, 100 and 200 arrive
    // as 0.5, 1.0 and 2.0.
    if (const auto apply = Hooks().applyGammaRamp)
        apply(static_cast<float>(gamma) / 100.0f, static_cast<float>(contrast) / 100.0f,
              static_cast<float>(brightness) / 100.0f);
}

bool ApplyVideoSettings(VideoSettings& record) {
    // Normalise.
    if (record.renderer > 1)
        record.renderer = 0;
    record.displayId = DisplayIdOrFirst(record.displayId);
    record.displayMode = std::clamp(record.displayMode, 0, 2);
    record.gamma = std::clamp(record.gamma, 0, 100);
    record.contrast = std::clamp(record.contrast, 0, 200);
    record.brightness = std::clamp(record.brightness, 0, 200);
    record.filtering = std::clamp(record.filtering, 0, 2);
    record.shadowQuality = std::clamp(record.shadowQuality, 0, 2);
    record.specialEffectsQuality = std::clamp(record.specialEffectsQuality, 0, 2);

    // The effects quality decides most post-effect switches.
    const std::int32_t quality = record.specialEffectsQuality;
    // These two are on at every quality level, whatever the record held. Smart blur, speed kill
    // blur, letterboxing, overlay-independent switches such as fog, and full texture resolution
    // keep the record's values.
    record.pinchEnabled = true;
    record.motionBlurEnabled = true;
    // On at medium and high quality, off at low. The record's own values are overwritten, so a
    // caller sees the result after the call.
    for (bool VideoSettings::*member :
         {&VideoSettings::motionSmoothEnabled, &VideoSettings::monochromaticEnabled,
          &VideoSettings::colorBurnEnabled, &VideoSettings::colorHighlightEnabled,
          &VideoSettings::vuzoEnabled, &VideoSettings::overlayEnabled, &VideoSettings::predatorEnabled})
        record.*member = quality >= 1;
    // When the current game is 2 the record keeps its own brightness effect value; otherwise it
    // follows the quality like the group above.
    if (Core::CurrentGame() != 2)
        record.brightnessEffectEnabled = quality >= 1;
    // These need the high level: quality 1 turns the previous group on and this one off.
    for (bool VideoSettings::*member :
         {&VideoSettings::colorDiffusionEnabled, &VideoSettings::haloOcclusionEnabled,
          &VideoSettings::heatShimmeringEnabled, &VideoSettings::perPixelLightingEnabled})
        record.*member = quality == 2;

    VideoSettings& current = Current();
    // A size of zero or less means no choice was made, so the stored one is kept. This comes
    // before the borderless fit, which may replace it, and before the default field of view, which
    // depends on it.
    if (record.width <= 0)
        record.width = current.width;
    if (record.height <= 0)
        record.height = current.height;
    FitBorderlessSize(record);
    // The finite test is needed because std::clamp would pass a NaN through unchanged. The result
    // goes to the stored settings, while record.fov stays as passed.
    const float fov = std::isfinite(record.fov) ? std::clamp(record.fov, MinFieldOfView, MaxFieldOfView)
                                                : DefaultFieldOfView(record.width, record.height);

    // Asked once, so that all the steps below act on the same answer.
    const bool ready = RendererReady();
    ApplyGamma(record.gamma, record.contrast, record.brightness);
    // A full copy, taken before the first field is overwritten; the tests for changed values below
    // compare against it.
    const VideoSettings previous = current;

    current.filtering = record.filtering;
    current.specialEffectsQuality = record.specialEffectsQuality;
    current.shadowQuality = record.shadowQuality;
    current.gamma = record.gamma;
    current.contrast = record.contrast;
    current.brightness = record.brightness;
    // The checks run left to right, so the renderer is called only when it is ready and the level
    // differs. The new level is stored first because the call passes the stored settings. On
    // refusal the level drops to 0, and the throw leaves the fields further down at their old
    // values.
    if (ready && current.shadowQuality != previous.shadowQuality && !ApplyToRenderer(0, current)) {
        current.shadowQuality = 0;
        throw std::runtime_error("Failed to apply the selected shadow quality");
    }

    current.pinchEnabled = record.pinchEnabled;
    current.smartBlurEnabled = record.smartBlurEnabled;
    current.speedKillBlurEnabled = record.speedKillBlurEnabled;
    current.letterboxingEnabled = record.letterboxingEnabled;
    current.colorDiffusionEnabled = record.colorDiffusionEnabled;
    current.motionSmoothEnabled = record.motionSmoothEnabled;
    current.motionBlurEnabled = record.motionBlurEnabled;
    current.haloOcclusionEnabled = record.haloOcclusionEnabled;
    current.waterEffectsEnabled = record.waterEffectsEnabled;
    if (ready && current.waterEffectsEnabled != previous.waterEffectsEnabled && !ApplyToRenderer(1, current))
        throw std::runtime_error("Failed to apply the selected water effects");

    current.fogEnabled = record.fogEnabled;
    current.fullTextureResolutionEnabled = record.fullTextureResolutionEnabled;
    current.monochromaticEnabled = record.monochromaticEnabled;
    current.colorBurnEnabled = record.colorBurnEnabled;
    current.colorHighlightEnabled = record.colorHighlightEnabled;
    current.brightnessEffectEnabled = record.brightnessEffectEnabled;
    current.vuzoEnabled = record.vuzoEnabled;
    current.overlayEnabled = record.overlayEnabled;
    current.predatorEnabled = record.predatorEnabled;
    current.heatShimmeringEnabled = record.heatShimmeringEnabled;
    current.perPixelLightingEnabled = record.perPixelLightingEnabled;
    current.applyFovToCutscenes = record.applyFovToCutscenes;
    current.fov = fov;
    current.vsyncEnabled = record.vsyncEnabled;
    current.displayId = record.displayId;
    current.displayMode = record.displayMode;
    current.width = record.width;
    current.height = record.height;
    // Vsync is part of the test because the renderer takes it together with mode and size:
    // toggling it alone at 1920x1080 still counts as a display change.
    const bool displayChanged = current.displayId != previous.displayId ||
                                current.displayMode != previous.displayMode ||
                                current.width != previous.width || current.height != previous.height ||
                                current.vsyncEnabled != previous.vsyncEnabled;
    if (ready && displayChanged) {
        if (!ApplyToRenderer(2, current))
            throw std::runtime_error("Failed to apply the selected display settings");
        // Runs only after the renderer has accepted the change, so the text is laid out for a size
        // that is in use.
        if (const auto rebuild = Hooks().rebuildTextVisuals)
            rebuild(current.width, current.height);
    }

    current.renderer = record.renderer;
    const bool rendererChanged = current.renderer != previous.renderer;
    // Comes last, so a refused display change throws before a switch is requested.
    if (ready && rendererChanged) {
        Render::RequestRendererSwitch(current.renderer);
    }
    // False does not mean nothing was stored: without a ready renderer the new values are kept and
    // the result is still false.
    return ready && (displayChanged || rendererChanged);
}

// Defines a getter and setter pair that works directly on the stored settings. The setters call no
// hook and skip the quality rules, so a value set this way lasts until the next ApplyVideoSettings
// or a read of the section replaces it.
#define KARNWICK_VIDEO_SWITCH(Name, member)                                                                  \
    bool Name##Enabled() {                                                                                   \
        return Current().member;                                                                             \
    }                                                                                                        \
    void Set##Name##Enabled(bool value) {                                                                    \
        Current().member = value;                                                                            \
    }

// The first argument forms the function names, here PinchEnabled and SetPinchEnabled, and must
// match the declarations in the header.
KARNWICK_VIDEO_SWITCH(Pinch, pinchEnabled)
KARNWICK_VIDEO_SWITCH(SmartBlur, smartBlurEnabled)
KARNWICK_VIDEO_SWITCH(ColorDiffusion, colorDiffusionEnabled)
KARNWICK_VIDEO_SWITCH(MotionSmooth, motionSmoothEnabled)
KARNWICK_VIDEO_SWITCH(MotionBlur, motionBlurEnabled)
KARNWICK_VIDEO_SWITCH(HaloOcclusion, haloOcclusionEnabled)
KARNWICK_VIDEO_SWITCH(Monochromatic, monochromaticEnabled)
KARNWICK_VIDEO_SWITCH(ColorBurn, colorBurnEnabled)
KARNWICK_VIDEO_SWITCH(ColorHighlight, colorHighlightEnabled)
KARNWICK_VIDEO_SWITCH(BrightnessEffect, brightnessEffectEnabled)
KARNWICK_VIDEO_SWITCH(Vuzo, vuzoEnabled)
KARNWICK_VIDEO_SWITCH(Overlay, overlayEnabled)
KARNWICK_VIDEO_SWITCH(Predator, predatorEnabled)
KARNWICK_VIDEO_SWITCH(HeatShimmering, heatShimmeringEnabled)
KARNWICK_VIDEO_SWITCH(PerPixelLighting, perPixelLightingEnabled)
#undef KARNWICK_VIDEO_SWITCH

bool FullTextureResolutionEnabled() {
    // Written out by hand because it has no setter; the value changes through the section or an
    // applied record.
    return Current().fullTextureResolutionEnabled;
}

} // namespace Engine::Config
