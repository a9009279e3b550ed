// The data archive "VURData.bf": u32 directory size, directory records {u32 unused, u32 offset from the
// directory's end, u32 size, u32 reserved, u32 name length, name bytes}, then the entries' data back to
// back. Every directory field can be set to anything; unset ones take the values that fit the data.
//
//   VurDataWriter archive;
//   archive.Ini("[General]\nLanguage=English\n[Keys]\nIOD_1_0=Left Mouse\n");
//   archive.Entry("Menu\\Texture\\sp_01.dds", "...").reserved = 1;
//   archive.Write(folder);   // folder/"VURData.bf"
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

inline constexpr const char* LocalIniEntryName = "vur4pclocal.dat";

struct VurDataEntry {
    std::string name;
    std::string data;
    bool nameEndsInNul = false; // one 0 byte after the name, counted in the name length
    std::uint32_t unused = 0;
    std::optional<std::uint32_t> offset; // default: where the data lies
    std::optional<std::uint32_t> size;   // default: the data's size
    std::uint32_t reserved = 0;
    std::optional<std::uint32_t> nameLength; // default: the name's bytes (with its 0)
};

class VurDataWriter {
public:
    VurDataEntry& Entry(std::string name, std::string data);
    // The local INI data "vur4pclocal.dat".
    VurDataEntry& Ini(std::string text) { return Entry(LocalIniEntryName, std::move(text)); }

    std::optional<std::uint32_t> directorySize; // default: the records' bytes
    std::string trailing;                       // after the last entry's data

    std::vector<std::uint8_t> Bytes() const;
    // folder/"VURData.bf"; returns its path.
    std::filesystem::path Write(const std::filesystem::path& folder) const;

private:
    std::deque<VurDataEntry> entries_; // references handed out stay valid
};

// The local INI text of the program's start-up in tests: the installed language English and no text.
inline constexpr const char* MinimalLocalIni = "[General]\r\nLanguage=English\r\n";
// Writes a "VURData.bf" with the minimal INI text into the game folder, as start-up needs one.
std::filesystem::path WriteMinimalVurData(const std::filesystem::path& folder);

} // namespace Karnwick::Testing
