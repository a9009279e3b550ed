// How audio names are matched and turned into paths: 'A' to 'Z' lower-cased and backslashes turned into
// slashes (no other byte changes, so bytes above 127 stay as they are).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Engine::Audio::Assets {

std::string NormalizeName(std::string_view name);
// True when the name, normalised, equals the key (which is normalised already).
bool MatchesNormalized(std::string_view name, std::string_view key);
// NormalizeName, then a trailing ".sb0" dropped when the name is longer than 3 bytes.
std::string NormalizeBankName(std::string_view name);
// Normalised folder, a slash unless the folder is empty or ends in one, then the normalised prefix and a
// slash when the prefix is not empty, then the normalised name.
std::string ComposeAudioPath(std::string_view folder, std::string_view prefix, std::string_view name);
// UTF-8 to UTF-16; nullopt for a name that is not well-formed UTF-8.
std::optional<std::u16string> WidenPath(std::string_view name);

} // namespace Engine::Audio::Assets
