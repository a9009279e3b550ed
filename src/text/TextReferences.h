// Texts read from the games' string resources carry line-break escapes, byte escapes and references to
// entries of a string table: ExpandTextReferences turns them into menu-font text. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Text {

// The string table that "\D<n>" references name.
inline constexpr std::uint32_t ReferencedStringTableKey = 0x0B00461D;

// (table key, index) -> the entry's text, or none.
using StringTableLookup = std::function<std::optional<std::string>(std::uint32_t, std::uint32_t)>;

// Entry [index] of the loaded string table of a key: the table's own strings in the first two games;
// in the third, a table of ids whose first id is not 0 names entries of the localized string package of
// the key. None when the table is not loaded or has no such entry.
std::optional<std::string> StringTableEntry(std::uint32_t key, std::uint32_t index,
                                            const Resource::GameResourceLoader& loader);

// CR (and a CR LF pair) and "\n" become LF; "\D<n>" or "\d<n>" (n a u32, one backslash after the digits
// consumed) becomes entry n of the referenced table when it exists; "{<n>}" with n 1 .. 255 becomes that
// byte. Everything else is copied.
std::string ExpandTextReferences(std::string_view text, const StringTableLookup& entry);
std::string ExpandTextReferences(std::string_view text, const Resource::GameResourceLoader& loader);

} // namespace Engine::Text
