// Game texts: a markup tag never consumes more than the text holds, and expanding the placeholders of a
// text without bindings gives one space per placeholder and one more between adjacent ones; escapes and
// references no longer than their own tags never lengthen a text.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "core/AppState.h"
#include "input/Bindings.h"
#include "text/ActionPlaceholders.h"
#include "text/TextReferences.h"

#include <string_view>

namespace menutext = Engine::Text;
using Karnwick::Fuzz::Check;

namespace {

const char* FuzzScriptSlot(int slot) {
    static const char* const texts[8] = {"zero", "", "two", "three", "", "", "", ""};
    return texts[slot];
}

// A table double whose even entries are three bytes long, no longer than the shortest reference.
std::optional<std::string> FuzzStringTable(std::uint32_t, std::uint32_t index) {
    if (index % 2 != 0)
        return std::nullopt;
    return std::string("ref");
}

} // namespace

KARNWICK_FUZZ_READER(game_text) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const int savedGame = Engine::Core::App().gameIndex;
    Engine::Core::App().gameIndex = input.choice % 3;
    const std::string_view text(reinterpret_cast<const char*>(input.data.data()), input.data.size());
    for (std::size_t at = 0; at < text.size(); ++at)
        if (const std::optional<menutext::MarkupTag> tag =
                menutext::ParseMarkupTag(text.substr(at), FuzzScriptSlot))
            Check(tag->consumed > 0 && tag->consumed <= text.size() - at, "a tag lies inside the text");

    Check(menutext::ExpandTextReferences(text, FuzzStringTable).size() <= text.size(),
          "escapes and short references never lengthen a text");

    Engine::Input::BindingMap saved = std::move(Engine::Input::CurrentBindings());
    Engine::Input::CurrentBindings().clear();
    std::size_t expected = 0;
    bool previous = false;
    for (const char c : text) {
        const bool placeholder = menutext::ActionForGlyphCode(static_cast<unsigned char>(c)).has_value();
        expected += placeholder && previous ? 2 : 1;
        previous = placeholder;
    }
    Check(menutext::ExpandActionPlaceholders(text).size() == expected, "unbound placeholders show spaces");
    Engine::Input::CurrentBindings() = std::move(saved);
    Engine::Core::App().gameIndex = savedGame;
    return 0;
}
