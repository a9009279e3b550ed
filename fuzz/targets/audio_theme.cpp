// Theme definitions: the input is the resident payload of a bank of the format the choice byte picks
// (choice % 3) whose items are the theme parts of ThemePartsBank and one theme item; the theme's table
// offset, entry count, loop index, loop count and terminal offset are the payload's first five u32. A
// definition that parses answers its step and time queries.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/themes/Definition.h"
#include "core/LittleEndian.h"
#include "support/AudioThemeKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

namespace Assets = Engine::Audio::Assets;
namespace Themes = Engine::Audio::Themes;
namespace Vusk = Engine::Audio::Vusk;

// The three banks are built once, on the first call, and shared by every later input, so a caller
// copies one before changing it. The index is not checked: format must be 0 to 2.
const Assets::Bank& ThemePartBank(int format) {
    static const std::array<std::shared_ptr<const Assets::Bank>, 3> banks{
        Karnwick::Testing::ThemePartsBank(0).Build(), Karnwick::Testing::ThemePartsBank(1).Build(),
        Karnwick::Testing::ThemePartsBank(2).Build()};
    return *banks[static_cast<std::size_t>(format)];
}

// The whole text has to match, so a message reworded in the parser must be reworded here too.
bool KnownThemeFailure(const std::string& error) {
    for (const char* message :
         {"Invalid Theme definition", "Invalid Theme part range", "Truncated Theme part table",
          "Invalid Theme group boundary or repetition count", "Unterminated or nested Theme group",
          "Unavailable or invalid Theme part", "Theme sequence length overflow",
          "Invalid expanded Theme loop index", "Invalid Theme terminal offset",
          "Unavailable or invalid Theme terminal part"})
        if (error == message)
            return true;
    return false;
}

} // namespace

KARNWICK_FUZZ_READER(audio_theme) {
    using Karnwick::Fuzz::Check;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const int format = Karnwick::Fuzz::GameOfChoice(input.choice);
    // A copy, because the payload and the theme item set below would otherwise carry over into the
    // shared bank and the next input.
    auto bank = std::make_shared<Assets::Bank>(ThemePartBank(format));
    bank->residentPayload =
        std::make_shared<const std::vector<std::uint8_t>>(input.data.begin(), input.data.end());
    std::array<std::uint32_t, 5> fields{};
    // An input shorter than the fields leaves the remaining ones zero, and an empty one skips the
    // copy, since its data pointer may be null.
    if (!input.data.empty())
        std::memcpy(fields.data(), input.data.data(),
                    std::min<std::size_t>(input.data.size(), Karnwick::Testing::ThemeFieldBytes));
    // Each field is reread in place as little-endian, so the bytes 02 01 00 00 give 258 on any
    // host.
    for (std::uint32_t& field : fields)
        field = Engine::LoadU32(reinterpret_cast<const std::uint8_t*>(&field));
    Vusk::Item theme;
    theme.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Kind5);
    theme.tableOffset = fields[0];
    // A field of 0x80000000 or more turns into a negative count, which the parser must refuse or
    // handle as well.
    theme.count = static_cast<std::int32_t>(fields[1]);
    theme.kind5Values = {fields[2], fields[3], fields[4], 0};
    bank->items.push_back(theme);
    const std::uint64_t item = bank->items.size() - 1;

    // The marker is not among the known messages, so a failure that sets no message is caught, as
    // is a success that does not clear it.
    std::string error = "unset";
    const std::optional<Themes::Definition> definition =
        Themes::ParseDefinition(std::move(bank), item, error);
    if (!definition) {
        Check(KnownThemeFailure(error), "a failed theme keeps one of its messages");
        return 0;
    }
    Check(error.empty(), "a parsed theme clears the error");
    Check(!definition->groups.empty() && !definition->inputFormats.empty(), "a theme has groups and inputs");
    Check(definition->totalLength > definition->loopIndex, "the loop index lies inside the theme");
    std::optional<Themes::Step> step = definition->StepAt(0);
    // The step count is capped because a looping theme may never run out of steps.
    for (int k = 0; k < 64 && step; ++k) {
        // A terminal step is exempt from the position bound.
        Check(step->terminal || step->position < definition->totalLength, "steps stay inside the theme");
        Check(Themes::IsPlayablePart(*definition->bank, step->part), "every step plays a playable part");
        if (const auto seconds = definition->StartTimeOf(step->position))
            Check(std::isfinite(*seconds) && *seconds >= 0.0, "start times are finite");
        step = definition->NextStep(*step);
    }
    // Six positions straddle the end: a length of 10 gives 7 to 12, three inside and three past
    // it. A length of 3 or less starts at 0, as the unsigned subtraction could wrap.
    const std::uint64_t far = definition->totalLength > 3 ? definition->totalLength - 3 : 0;
    for (std::uint64_t p = far; p < far + 6; ++p)
        Check(Themes::IsPlayablePart(*definition->bank, definition->StepAt(p).part), "far steps play parts");
    (void)definition->PositionalVoiceCount();
    return 0;
}
