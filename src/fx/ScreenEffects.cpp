/*
 * Passes the camera zones' effect requests to one replaceable backend and drops them while none is
 * installed. Zone fog is the exception: it is blended straight into the current screen state, so
 * it works without a backend.
 */
#include "fx/ScreenEffects.h"

#include "core/AppState.h"

namespace Engine::FX::ScreenEffects {
namespace {

// Borrowed: nothing here deletes it, so a backend has to be replaced before it is destroyed.
Backend* installed = nullptr;

} // namespace

Backend* SetBackend(Backend* backend) {
    Backend* previous = installed;
    installed = backend;
    return previous;
}

void BlendBetweenZones(const ZoneSettings& to, const ZoneSettings& from, float x) {
    if (Core::CurrentGame() == 2 && !IsClaimed(ZoneFog)) {
        float* fog = CurrentState().zoneFog;
        for (int i = 0; i < 3; ++i) {
            const float a = from.fogPresent ? from.fog[i] : DefaultZoneFog[i];
            const float b = to.fogPresent ? to.fog[i] : DefaultZoneFog[i];
            // With a = 10, b = 20 and x = 0.25 this gives 7.5 + 5 = 12.5.
            fog[i] = (1.0f - x) * a + x * b;
        }
    }
    if (installed)
        installed->BlendBetweenZones(to, from, x);
}

void ApplyPostFxRange(const RangeEffect& effect, float level) {
    if (IsClaimed(ColourDiffusion))
        return;
    if (installed)
        installed->ApplyPostFxRange(effect, level);
}

void ApplyDistancePostFx(const ZoneSettings& settings, float weight) {
    if (installed)
        installed->ApplyDistancePostFx(settings, weight);
}

} // namespace Engine::FX::ScreenEffects
