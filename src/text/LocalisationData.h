// The data archive "VURData.bf" read whole, with its entry table, as the menus look files up in it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Text {

struct LocalisationData {
    struct Entry {
        std::uint64_t offset = 0; // of the entry's first byte within the archive bytes
        std::uint64_t size = 0;
    };

    std::string archive; // the whole file
    // Normalised path ('\' made '/', ASCII letters lower-cased) to its entry.
    std::map<std::string, Entry> entries;

    // The bytes of the packed file, without copying them; nullopt when the archive has no such path. The
    // path matches without regard to ASCII case and separator kind. Throws std::out_of_range for an entry
    // that starts beyond the archive's end; an entry that reaches past it is cut short.
    std::optional<std::string_view> FindFile(std::string_view path) const;
};

// The form in which entry paths are stored and looked up.
std::string NormalizeArchivePath(std::string_view path);

} // namespace Engine::Text
