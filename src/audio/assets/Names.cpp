/*
 * Brings names to one spelling, so that those differing only in ASCII case or slash direction
 * compare equal as plain strings. MatchesNormalized applies the same byte rule while comparing,
 * which spares building a string.
 */
#include "audio/assets/Names.h"

#include "core/Files.h"
#include "core/strings/TextCase.h"
#include "core/strings/Utf8.h"

namespace Engine::Audio::Assets {

namespace {

char NormalizeByte(char c) {
    return c == '\\' ? '/' : Text::FoldAsciiCase(c);
}

} // namespace

std::string NormalizeName(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        c = NormalizeByte(c);
    return key;
}

bool MatchesNormalized(std::string_view name, std::string_view key) {
    if (name.size() != key.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (NormalizeByte(name[i]) != key[i])
            return false;
    return true;
}

std::string NormalizeBankName(std::string_view name) {
    std::string key = NormalizeName(name);
    // The name is already lower-cased, so "Music.SB0" gives "music"; ".sb0" alone gives an empty
    // key.
    if (key.size() > 3 && key.ends_with(".sb0"))
        key.resize(key.size() - 4);
    return key;
}

std::string ComposeAudioPath(std::string_view folder, std::string_view prefix, std::string_view name) {
    // For example, folder "Voice\", prefix "EN" and name "Hi.ogg" give "voice/en/hi.ogg".
    std::string path = NormalizeName(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    if (!prefix.empty()) {
        path += NormalizeName(prefix);
        path += '/';
    }
    path += NormalizeName(name);
    return path;
}

std::optional<std::u16string> WidenPath(std::string_view name) {
    if (!Text::IsValidUtf8(name))
        return std::nullopt;
    return Text::WidenUtf8(name);
}

} // namespace Engine::Audio::Assets
