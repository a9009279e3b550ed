// The [video] section: its reader and writer, the record the options menu and the renderers exchange,
// and the apply step that pushes a record into the running renderer.
#pragma once

#include "core/config/IniDocument.h"
#include "core/config/Settings.h"

#include <cstdint>

namespace Engine::Config {

void ReadVideoSection(const IniSection& section);
IniSection WriteVideoSection();

VideoSettings CurrentVideoSettings();
VideoSettings DefaultVideoSettings();

// Normalises the record in place, stores it and applies the changes to a running renderer. True when,
// with the renderer running, the display settings or the renderer changed. Throws std::runtime_error
// when the running renderer cannot follow.
bool ApplyVideoSettings(VideoSettings& settings);
// Clamps the percentages and updates the gamma ramp.
void ApplyGamma(std::int32_t gamma, std::int32_t contrast, std::int32_t brightness);
// Borderless fullscreen always covers its display's desktop.
void FitBorderlessSize(VideoSettings& settings);

bool PinchEnabled();
void SetPinchEnabled(bool value);
bool SmartBlurEnabled();
void SetSmartBlurEnabled(bool value);
bool ColorDiffusionEnabled();
void SetColorDiffusionEnabled(bool value);
bool MotionSmoothEnabled();
void SetMotionSmoothEnabled(bool value);
bool MotionBlurEnabled();
void SetMotionBlurEnabled(bool value);
bool HaloOcclusionEnabled();
void SetHaloOcclusionEnabled(bool value);
bool FullTextureResolutionEnabled();
bool MonochromaticEnabled();
void SetMonochromaticEnabled(bool value);
bool ColorBurnEnabled();
void SetColorBurnEnabled(bool value);
bool ColorHighlightEnabled();
void SetColorHighlightEnabled(bool value);
bool BrightnessEffectEnabled();
void SetBrightnessEffectEnabled(bool value);
bool VuzoEnabled();
void SetVuzoEnabled(bool value);
bool OverlayEnabled();
void SetOverlayEnabled(bool value);
bool PredatorEnabled();
void SetPredatorEnabled(bool value);
bool HeatShimmeringEnabled();
void SetHeatShimmeringEnabled(bool value);
bool PerPixelLightingEnabled();
void SetPerPixelLightingEnabled(bool value);

} // namespace Engine::Config
