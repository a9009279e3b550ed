#include "fx/ScreenEffects.h"

#include "core/AppState.h"

namespace Engine::FX::ScreenEffects {
namespace {

std::array<std::uint8_t, LockTableSize> lockTable{};
std::uint8_t activeFlag = 0;
std::array<float, 3> zoneShadow{DefaultZoneShadow[0], DefaultZoneShadow[1], DefaultZoneShadow[2]};
Backend* installed = nullptr;

constexpr std::uint32_t ColourDiffusion = 21;
constexpr std::uint32_t Fog = 33;

} // namespace

std::array<std::uint8_t, LockTableSize>& PostFxLockTable() {
    return lockTable;
}

std::uint32_t EffectCount(int game) {
    return game == 2 ? 35u : 31u;
}

bool IsLocked(std::uint32_t effect) {
    return effect < LockTableSize && lockTable[effect] != 0;
}

std::uint8_t& ActiveFlag() {
    return activeFlag;
}

std::array<float, 3>& ZoneShadowParameters() {
    return zoneShadow;
}

void InitDefaults() {
    zoneShadow = {DefaultZoneShadow[0], DefaultZoneShadow[1], DefaultZoneShadow[2]};
    activeFlag = 1;
}

void ShutdownDefaults() {
    activeFlag = 0;
}

Backend* SetBackend(Backend* backend) {
    Backend* previous = installed;
    installed = backend;
    return previous;
}

void SetSwitch(std::uint32_t effect, bool on) {
    if (installed)
        installed->SetSwitch(effect, on);
}

void SetParameter(std::uint32_t effect, std::uint32_t index, float value) {
    if (installed)
        installed->SetParameter(effect, index, value);
}

void BlendBetweenZones(const ZoneSettings& to, const ZoneSettings& from, float x) {
    if (Core::CurrentGame() == 2 && !IsLocked(Fog)) {
        for (int i = 0; i < 3; ++i) {
            const float a = from.fogPresent ? from.fog[i] : DefaultZoneShadow[i];
            const float b = to.fogPresent ? to.fog[i] : DefaultZoneShadow[i];
            zoneShadow[i] = (1.0f - x) * a + x * b;
        }
    }
    if (installed)
        installed->BlendBetweenZones(to, from, x);
}

void ApplyPostFxRange(const RangeEffect& effect, float level) {
    if (IsLocked(ColourDiffusion))
        return;
    if (installed)
        installed->ApplyPostFxRange(effect, level);
}

void ApplyDistancePostFx(const ZoneSettings& settings, float weight) {
    if (installed)
        installed->ApplyDistancePostFx(settings, weight);
}

} // namespace Engine::FX::ScreenEffects
