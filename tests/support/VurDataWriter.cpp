/*
 * Assembles the data archive from a list of entries and writes it to a folder. Entry only stores
 * name and data; the directory is worked out in Bytes, so an entry's fields can still be changed
 * through the returned reference until then. Write and WriteMinimalVurData both go through Bytes.
 */
#include "support/VurDataWriter.h"

#include "support/ByteWriter.h"
#include "support/TempFolder.h"

namespace Karnwick::Testing {

VurDataEntry& VurDataWriter::Entry(std::string name, std::string data) {
    VurDataEntry& entry = entries_.emplace_back();
    entry.name = std::move(name);
    entry.data = std::move(data);
    return entry;
}

std::vector<std::uint8_t> VurDataWriter::Bytes() const {
    ByteWriter directory;
    std::string data;
    // The default offset is the data gathered so far: entries of 5 and 3 bytes get offsets 0 and
    // 5. Setting an offset or size changes only the record, and the data itself stays back to
    // back.
    for (const VurDataEntry& entry : entries_) {
        const std::string name = entry.nameEndsInNul ? entry.name + '\0' : entry.name;
        directory.U32(entry.unused)
            .U32(entry.offset.value_or(static_cast<std::uint32_t>(data.size())))
            .U32(entry.size.value_or(static_cast<std::uint32_t>(entry.data.size())))
            .U32(entry.reserved)
            .U32(entry.nameLength.value_or(static_cast<std::uint32_t>(name.size())))
            .Bytes(name);
        data += entry.data;
    }
    ByteWriter out;
    // Offsets count from the directory's end, so the data must follow the directory directly, with
    // trailing bytes last.
    out.U32(directorySize.value_or(static_cast<std::uint32_t>(directory.Size())));
    return out.Bytes(directory.Data()).Bytes(data).Bytes(trailing).Take();
}

std::filesystem::path VurDataWriter::Write(const std::filesystem::path& folder) const {
    const std::vector<std::uint8_t> bytes = Bytes();
    return WriteFixtureFile(folder / "VURData.bf",
                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::filesystem::path WriteMinimalVurData(const std::filesystem::path& folder) {
    VurDataWriter archive;
    archive.Ini(MinimalLocalIni);
    return archive.Write(folder);
}

} // namespace Karnwick::Testing
