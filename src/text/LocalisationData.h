// The data archive "VURData.bf" read whole, with its entry table, as the menus look files up in it, and
// the INI text of its entry "vur4pclocal.dat": the installed language and the local menu texts.
//
// The archive (little-endian): u32 D, the directory of D bytes, then the entry data. A directory
// record is u32 (unused), u32 offset from the end of the directory, u32 size, u32 reserved (0), u32 N
// (at most 255) and N name bytes, the last of which is dropped when it is 0.
#pragma once

#include <cstdint>
#include <filesystem>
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
    // Section name -> key -> value, trimmed, as bytes; names compare byte-wise and case-sensitively.
    using Sections = std::map<std::string, std::map<std::string, std::string>>;

    std::string archive; // the whole file
    // Normalised path ('\' made '/', ASCII letters lower-cased) to its entry.
    std::map<std::string, Entry> entries;
    Sections sections; // the INI text of "vur4pclocal.dat"

    // Reads the archive whole and parses it. Logs "Loaded <path>" on success, and on failure one error
    // line ("Failed to open", "Failed to read" or "Failed to parse" and the path) and gives nullopt.
    static std::optional<LocalisationData> Read(const std::filesystem::path& path);
    // Parses the archive's bytes (taken over): nullopt for a directory that breaks its rules or lacks
    // "vur4pclocal.dat". Logs nothing.
    static std::optional<LocalisationData> Parse(std::string bytes);

    // The bytes of the packed file, without copying them; nullopt when the archive has no such path. The
    // path matches without regard to ASCII case and separator kind. Throws std::out_of_range for an entry
    // that starts beyond the archive's end; an entry that reaches past it is cut short.
    std::optional<std::string_view> FindFile(std::string_view path) const;
};

// The form in which entry paths are stored and looked up.
std::string NormalizeArchivePath(std::string_view path);

// INI text into sections: lines end at LF (one CR before it dropped); ";" first is a comment; "[name]"
// opens or continues a section; "key = value" lines before any section, without "=" or with an empty
// key are ignored; a later key replaces an earlier one. The text ends at its first 0 byte.
LocalisationData::Sections ParseLocalIni(std::string_view text);

// [General] Language of the data, "English" when the section or the key is absent.
std::string DefaultLanguageSetting(const LocalisationData& data);

} // namespace Engine::Text
