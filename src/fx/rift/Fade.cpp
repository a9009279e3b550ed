/*
 * Keeps the fade's level and turns it into the displayed value; 0.5 is where the level stops and
 * where states 2 and 5 take over.
 */
#include "fx/rift/Fade.h"

#include <algorithm>

namespace Engine::FX::Rift {

void BeginFade(Fade& fade, float duration) {
    fade.level = 0.0f;
    fade.extraTime = 0.0f;
    // A duration of 2 gives a rate of 0.25. Without a positive duration the old rate stays, but
    // AdvanceFade ignores it at 0.5.
    if (duration > 0.0f)
        fade.rate = std::max(0.0f, 0.5f / duration);
    else
        fade.level = 0.5f;
}

void ExtendFade(Fade& fade, float duration) {
    if (duration <= 0.0f)
        fade.level = 0.5f;
    else
        fade.rate = std::max(fade.rate, (0.5f - fade.level) / duration);
}

void AdvanceFade(Fade& fade, float dt) {
    if (fade.level >= 0.5f)
        fade.extraTime += 6.0f * dt;
    else
        fade.level = std::min(0.5f, fade.level + fade.rate * dt);
}

float FadeValue(int state, float stateTime, const Fade& fade) {
    switch (state) {
    case 1:
    case 4:
        return fade.level;
    case 2:
        return stateTime < 1.2f ? 0.5f + 0.5f * stateTime / 1.2f : 1.0f;
    case 5:
        return stateTime < 0.7f ? 0.5f + 0.5f * stateTime / 0.7f : 1.0f;
    default:
        return 0.0f;
    }
}

} // namespace Engine::FX::Rift
