// Binary menu packages (".tqb"): only the reader's own messages may escape it. The choice byte installs a
// glyph code list first, so that texts beyond Latin-1 take its slots.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "text/GlyphCodeList.h"
#include "text/TqbPackage.h"

#include <stdexcept>
#include <string_view>

namespace menutext = Engine::Text;
using Karnwick::Fuzz::Check;

namespace {

// Feeds arbitrary bytes to the menu package loader and accepts two outcomes: a map of texts whose
// total is bounded by the input size, or a std::runtime_error whose text stands in this table.
// Another exception type is not caught here and leaves the target. A new or reworded message in
// the loader therefore has to be entered here too, or inputs that reach it fail the check.
constexpr std::string_view TqbMessages[] = {"Unsupported TQB header",
                                            "Truncated TQB",
                                            "Invalid TQB count",
                                            "Unsupported TQB font substitutions",
                                            "Unsupported TQB font type",
                                            "Unsupported TQB page type",
                                            "Unsupported TQB element type",
                                            "Invalid TQB presence flag",
                                            "Invalid TQB text length",
                                            "Unsupported TQB event type",
                                            "Unsupported TQB action collection",
                                            "Trailing TQB data"};

} // namespace

KARNWICK_FUZZ_READER(tqb_package) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    // Runs for both values of the bit, with an empty list for 0, so each input sets its own list
    // before loading.
    menutext::InstallGlyphCodeList(input.choice & 1 ? std::vector<std::uint16_t>{0x20AC, 0x0141, 0x0152}
                                                    : std::vector<std::uint16_t>{});
    try {
        const menutext::MenuTextMap texts = menutext::LoadTqbMenuPackage(input.data);
        std::size_t count = 0;
        for (const auto& [key, list] : texts)
            count += list.size();
        // The bound allows one text per four input bytes: 40 bytes may give at most 10 texts, and
        // 3 bytes none.
        Check(count <= input.data.size() / 4, "every text takes bytes of the file");
    } catch (const std::runtime_error& error) {
        Check(Karnwick::Fuzz::IsOneOf(error.what(), TqbMessages), "only the reader's messages escape it");
    }
    return 0;
}
