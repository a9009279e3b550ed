// Tagged-text menu packages (".tqm"): only the parser's own messages may escape it, and over every text
// found the accent restoration keeps the length and the escape decoding never lengthens.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "text/AccentRestoration.h"
#include "text/GlyphCodeList.h"
#include "text/MenuTextEncoding.h"
#include "text/TqmPackage.h"

#include <stdexcept>
#include <string_view>

namespace menutext = Engine::Text;
using Karnwick::Fuzz::Check;

namespace {

// Parses the input as tagged text, then runs the accent and escape helpers over what was found.
// The parse can end in three ways: a std::runtime_error whose text must be in this table, an empty
// optional, which ends the run quietly, or a map of texts. Only a map goes on to the two passes,
// the first collecting a dictionary and the second using it.
constexpr std::string_view TqmMessages[] = {"Invalid TQM element", "Unterminated TQM tag",
                                            "Unsupported TQM tag", "Unterminated TQM element",
                                            "Mismatched TQM tag"};

} // namespace

KARNWICK_FUZZ_READER(tqm_package) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    menutext::InstallGlyphCodeList(input.choice & 1 ? std::vector<std::uint16_t>{0x0141, 0x0142, 0x20AC}
                                                    : std::vector<std::uint16_t>{});
    const std::string_view text(reinterpret_cast<const char*>(input.data.data()), input.data.size());
    // Declared outside the try block so that the map outlives it and the later checks stay outside
    // the handler.
    std::optional<menutext::MenuTextMap> texts;
    try {
        texts = menutext::ReadTqmMenuPackage(text);
    } catch (const std::runtime_error& error) {
        Check(Karnwick::Fuzz::IsOneOf(error.what(), TqmMessages), "only the parser's messages escape it");
        return 0;
    }
    if (!texts)
        return 0;
    menutext::AccentDictionary dictionary;
    for (const auto& [key, list] : *texts)
        for (const std::string& found : list)
            menutext::BuildAccentDictionary(dictionary, found);
    // A second pass, because the dictionary has to hold the words of every text before the first
    // one is restored; a single loop would restore early texts from a partial dictionary.
    for (const auto& [key, list] : *texts)
        for (const std::string& found : list) {
            Check(menutext::RestoreAccents(dictionary, found).size() == found.size(),
                  "restoring keeps the length");
            Check(menutext::DecodeMenuTextEscapes(found).size() <= found.size(), "decoding never lengthens");
        }
    return 0;
}
