// Text groups: a text group list names text group items; each item holds, for the text language in use,
// an array of string offsets and a block of NUL-terminated strings. The deserializers here build them
// (and the word and byte arrays they hold) into the game resource loader's owning lists.
//
// Text group list resource: 8-byte entries {u32 key, u32 tag}; entries tagged ".txg" or ".bra" with a
// key other than 0 and 0xFFFFFFFF name items.
// Text group item resource, N bytes ending in a u32 trailer:
//   form A: (N - 4) % 16 == 0; 16-byte entries {offsets key, -, strings key, -}, one per text language
//           (entries whose offsets key is 0 or 0xFFFFFFFF do not count); trailer / 68 strings;
//   form B (third game): (N - 4) % 16 == 8, or N == 4 while a localized string package exists for the
//           key; strings come from that package, offsets from the first valid key among the words at
//           0, 8, 16, ... before the trailer.
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Resource {

class GameResourceLoader;

// A resource as u32 words, with at least one zero word after its bytes.
struct WordArray {
    std::vector<std::uint32_t> words;
};

struct ByteArray {
    std::vector<std::uint8_t> bytes;
};

struct TextGroupItem {
    std::uint32_t stringCount = 0;
    WordArray* offsets = nullptr;
    ByteArray* strings = nullptr;
    std::int32_t referenceCount = 0;
};

// One pointer per entry of the resource; null for entries that name no item.
struct TextGroupList {
    std::vector<TextGroupItem*> items;
};

// Deserializers (the Deserializer form).
void* LoadWordArray(GameResourceLoader& loader, std::uint32_t identity);
void* LoadByteArray(GameResourceLoader& loader, std::uint32_t identity);
void* LoadTextGroupItem(GameResourceLoader& loader, std::uint32_t identity);
void* LoadTextGroupList(GameResourceLoader& loader, std::uint32_t identity);

// The string packages of the third game, which the text-language code installs (absent: none). The
// ordinal of the text language in use is Engine::Text::CurrentTextLanguageOrdinal (core/strings/TextLanguageOrdinal.h).
struct TextServices {
    // Third game: true when a localized string package exists for the key; its text bytes and string
    // count for the current language go to the outputs when it loads.
    bool (*hasStringPackage)(std::uint32_t key) = nullptr;
    bool (*loadStringPackage)(std::uint32_t key, std::vector<std::uint8_t>& text,
                              std::uint32_t& count) = nullptr;
};
TextServices& InstalledTextServices();

} // namespace Engine::Resource
