// Localized string packages: a parsed package's narrow block holds each entry's text and its 0 byte, and
// one more 0 byte after the last.
#include "Check.h"
#include "Reader.h"
#include "text/StringPackages.h"

#include <algorithm>

namespace menutext = Engine::Text;
using Karnwick::Fuzz::Check;

// Walks the narrow block beside the entries, with `position` at the start of the next text. Input
// that does not parse ends the run without a check.
KARNWICK_FUZZ_READER(string_package) {
    const std::optional<menutext::StringPackage> package =
        menutext::ParseStringPackage(std::span<const std::uint8_t>(bytes, size));
    if (!package)
        return 0;
    Check(package->entries.size() == package->count, "the count is the entries' number");
    std::size_t position = 0;
    for (const menutext::StringPackageEntry& entry : package->entries) {
        // The strict comparison leaves room for the ending 0, so `position` never passes the
        // block's size and the subtraction cannot wrap.
        Check(package->narrow.size() - position > entry.text.size(), "the block holds the text and its 0");
        for (const char16_t unit : entry.text) {
            // Units from 0x100 up become 0x7F: 0xE9 stays 0xE9, 0x20AC turns into 0x7F.
            const std::uint8_t narrow = unit < 0x100 ? static_cast<std::uint8_t>(unit) : 0x7F;
            Check(unit != 0 && package->narrow[position++] == narrow, "the block holds the text's units");
        }
        Check(package->narrow[position++] == 0, "each text ends in a 0 byte");
    }
    // Texts "AB" and "C" take 3 + 2 bytes, so the block has 6; with no entries it is a single 0.
    Check(package->narrow.size() == position + 1 && package->narrow.back() == 0, "one more 0 byte ends it");
    return 0;
}
