/*
 * Collects numbered UTF-16 texts and lays them out as one byte sequence: a fixed header, a
 * presence byte, the entries and a trailer, with optional overrides replacing the derived counts.
 */
#include "support/StringPackageWriter.h"

#include "support/ByteWriter.h"

namespace Karnwick::Testing {

StringPackageWriter& StringPackageWriter::Entry(std::uint32_t id, std::u16string units) {
    entries.push_back({id, std::move(units), std::nullopt});
    return *this;
}

std::vector<std::uint8_t> StringPackageWriter::Bytes() const {
    ByteWriter out;
    out.FixedString(magic, 5).Fill(3).U8(mark).U32(version).Fill(5);
    out.U32(zeroWord).U32(zeroWord).U32(zeroWord).Fill(224).U32(zeroWord);
    const std::uint8_t presence = present.value_or(entries.empty() ? 0 : 1);
    out.U8(presence);
    // A presence other than 1 leaves out the count and the entries even when some were added, and
    // the trailer word follows at once.
    if (presence == 1) {
        out.U32(0).U32(count.value_or(static_cast<std::uint32_t>(entries.size())));
        for (const StringPackageWriterEntry& entry : entries) {
            out.U32(entry.id).U32(entry.length.value_or(static_cast<std::uint32_t>(entry.units.size())));
            for (const char16_t unit : entry.units)
                out.U16(unit);
        }
    }
    out.U32(trailer.value_or(static_cast<std::uint32_t>(trailing.size()))).Bytes(trailing);
    return out.Take();
}

} // namespace Karnwick::Testing
