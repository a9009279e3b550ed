// The [sound], [input] and [game] sections: readers, writers and the single-value accessors of the
// options menus.
#pragma once

#include "core/config/IniDocument.h"
#include "core/config/TypedValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Config {

void ReadSoundSection(const IniSection& section);
void ReadInputSection(const IniSection& section);
void ReadGameSection(const IniSection& section);
IniSection WriteSoundSection();
IniSection WriteInputSection();
IniSection WriteGameSection();

// "none" 0, "few" 1, "normal" 2, "many" 3.
TypedValue<std::int32_t> ReadSlowMotionCameraFrequency(const IniSection& section);

// Setters clamp to 0..1; the audio session applies the stored values itself.
float MusicVolume();
void SetMusicVolume(float value);
float VoicesVolume();
void SetVoicesVolume(float value);
float EffectsVolume();
void SetEffectsVolume(float value);

bool TutorialsEnabled();
void SetTutorialsEnabled(bool value);
bool BloodEnabled();
void SetBloodEnabled(bool value);
bool TovrinCombatEndCutsceneEnabled();
void SetTovrinCombatEndCutsceneEnabled(bool value);

// Takes the text over; the argument is left empty.
void SetTextLanguage(std::string&& language);

// The index of a built-in language name of the current game ("English", "French", "Spanish", "Italian",
// "German", and "Dutch" in the second game), compared without regard to ASCII case.
std::optional<std::int32_t> LanguageIndexByName(std::string_view name);

} // namespace Engine::Config
