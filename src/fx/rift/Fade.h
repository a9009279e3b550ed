// The Rift's fade: a level that climbs toward 0.5 at a rate, then counts extra time; the value the
// renderers see follows the driver's state.
#pragma once

namespace Engine::FX::Rift {

struct Fade {
    float level = 0.0f;
    float rate = 0.0f;
    float extraTime = 0.0f;
};

// Level and extra time 0; a positive duration sets the rate to reach 0.5 in it, otherwise the level is
// 0.5 at once.
void BeginFade(Fade& fade, float duration);
// A shorter remaining duration raises the rate (never lowers it); a duration not above 0 ends the fade.
void ExtendFade(Fade& fade, float duration);
// The level climbs by rate x dt up to 0.5; once there, the extra time grows by 6 dt.
void AdvanceFade(Fade& fade, float dt);
// States 1 and 4: the level; 2: 0.5 to 1 over 1.2 s; 5: 0.5 to 1 over 0.7 s; otherwise 0.
float FadeValue(int state, float stateTime, const Fade& fade);

} // namespace Engine::FX::Rift
