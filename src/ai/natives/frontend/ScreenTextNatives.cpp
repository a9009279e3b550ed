// The scripts' screen texts: lines shown at a position (or centred), cleared all at once, and the effects
// that fade listed lines along a timeline; and the reset of a movie's captions.
#include "ai/natives/frontend/FrontendNativeRows.h"

#include "ai/natives/Adapter.h"
#include "movies/MovieCaptions.h"
#include "ui/ScreenText.h"

namespace Engine::AI::Natives {
namespace {

namespace ST = Engine::Text::ScreenText;

// A centred line is placed at this x (any negative x centres it).
constexpr float CentredX = -0.0033f;

std::int32_t ShowScreenText(Text text, std::int32_t style, float value, std::int32_t centred, float x,
                            float y) {
    return ST::Show(text.text ? text.text : "", centred == 1 ? CentredX : x, y,
                    static_cast<std::uint32_t>(style), 1.0f, 1.0f, value);
}

void ClearScreenTexts() {
    ST::Clear();
}

// The eight values in push order: duration (negative: 0), the colours from and to, the alphas from and
// to, repeat (non-zero: 1), the window's begin (negative: a delay) and end (negative: one year).
std::int32_t CreateScreenTextGroup(float duration, std::int32_t colourFrom, std::int32_t colourTo,
                                   float alphaFrom, float alphaTo, std::int32_t repeat, float begin,
                                   float end) {
    auto& effects = Engine::Text::ScreenTextEffects();
    for (std::size_t i = 0; i < effects.size(); ++i) {
        Engine::Text::ScreenTextEffect& effect = effects[i];
        if (effect.active)
            continue;
        Engine::Text::ScreenTextGroupParams params;
        params.duration = duration < 0.0f ? 0.0f : duration;
        params.colourFrom = static_cast<std::uint32_t>(colourFrom);
        params.colourTo = static_cast<std::uint32_t>(colourTo);
        params.alphaFrom = alphaFrom;
        params.alphaTo = alphaTo;
        params.repeat = repeat != 0 ? 1u : 0u;
        params.clock = 0;
        params.begin = begin;
        params.end = end < 0.0f ? Engine::Text::ScreenTextNoWindowEnd : end;
        Engine::Text::ScreenTextGroup::Start(effect, params);
        effect.slots.fill(-1);
        effect.count = 0;
        effect.active = true;
        return static_cast<std::int32_t>(i);
    }
    return -1;
}

void AddScreenTextToGroup(std::int32_t slot, std::int32_t group) {
    auto& effects = Engine::Text::ScreenTextEffects();
    if (group < 0 || group >= static_cast<std::int32_t>(effects.size()))
        return;
    Engine::Text::ScreenTextEffect& effect = effects[static_cast<std::size_t>(group)];
    if (effect.active)
        Engine::Text::ScreenTextGroup::AddSlot(effect, slot);
}

// The value would be the caption record's flag, which the captions do not keep.
void ResetMovieCueState(float) {
    Movies::StopCaptions();
}

constexpr NativeRow ScreenTextTable[] = {
    Row<ShowScreenText>(17550),       Row<ClearScreenTexts>(17551),   Row<CreateScreenTextGroup>(17553),
    Row<AddScreenTextToGroup>(17554), Row<ResetMovieCueState>(17556),
};

} // namespace

NativeRows ScreenTextRows() {
    return ScreenTextTable;
}

} // namespace Engine::AI::Natives
