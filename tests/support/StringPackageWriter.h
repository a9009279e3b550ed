// Localized string packages (the third game's numbered texts) for tests: the header, the presence byte,
// the entries and the trailer, every checked field settable so that one small file shows one fault.
//
//   StringPackageWriter package;
//   package.Entry(12, u"Continue");
//   MenuTree(folder).Write("ENGLISH/EU/MENU.TQB", package.Bytes());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

struct StringPackageWriterEntry {
    std::uint32_t id = 0;
    std::u16string units;                // written as they are, 0 units included
    std::optional<std::uint32_t> length; // default: the units' number
};

struct StringPackageWriter {
    std::string magic = "TARVO";
    std::uint8_t mark = 0xAB;
    std::uint32_t version = 15;
    std::uint32_t zeroWord = 0;          // the four words that must be 0 (at 18, 22, 26 and 254)
    std::optional<std::uint8_t> present; // default: 1 when there are entries, else 0
    std::optional<std::uint32_t> count;  // default: the entries' number
    std::vector<StringPackageWriterEntry> entries;
    std::optional<std::uint32_t> trailer; // default: the trailing bytes' number
    std::string trailing;                 // bytes after the trailer word

    StringPackageWriter& Entry(std::uint32_t id, std::u16string units);
    std::vector<std::uint8_t> Bytes() const;
};

} // namespace Karnwick::Testing
