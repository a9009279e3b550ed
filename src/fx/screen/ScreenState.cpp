/*
 * Holds the single State that the screen effects share, together with the active flag and the
 * table of claimed effects. InitDefaults must run before the monochrome table is used, since the
 * default record alone does not fill it. StoreCameraRecord saves the view as an orthonormal basis,
 * from which ResetCameraMotionReference takes its direction.
 */
#include "fx/screen/ScreenState.h"

#include "fx/screen/Monochrome.h"

namespace Engine::FX::ScreenEffects {
namespace {

State screenState;
std::uint8_t activeFlag = 0;
std::array<std::uint8_t, LockTableSize> lockTable{};

// The defaults both operations write; the three effects that start switched on are the caller's.
State DefaultState() {
    State s;
    s.blurRestart = 1;
    s.smoothRestart = 1;
    s.motionReference = {0.0f, 1.0f, 0.0f};
    s.brightnessRaw = 0.5f;
    s.diffusion = {1, 1, 6, 128, 0.03125f};
    s.pinch.gridSize = 20.0f;
    s.pinch.exponent = 0.5f;
    s.pinch.radiusShare = 0.5f;
    s.pinch.zoom = 1.0f;
    s.highlight.colour[0] = s.highlight.colour[1] = s.highlight.colour[2] = 127.0f;
    s.highlight.intensity = 1.5f;
    const float monochrome[6] = {0.2f, 32.0f, 192.0f, 1.0f, 50.0f, 20.0f};
    for (int i = 0; i < 6; ++i)
        s.monochrome.parameters[i] = monochrome[i];
    s.pulsingHighlight.slot = -2;
    for (std::uint8_t& byte : s.pulsingHighlight.colour)
        byte = 0xFF;
    for (int i = 0; i < 3; ++i)
        s.zoneFog[i] = DefaultZoneFog[i];
    return s;
}

// Within 1e-4 of v per component.
bool Near(const Math::Vec3& a, const Math::Vec3& v) {
    return Math::NearZero(a - v, 1e-4f);
}

} // namespace

std::uint32_t SwitchCount(int game) {
    return game == 0 ? 25u : 31u;
}

State& CurrentState() {
    return screenState;
}

std::uint8_t& ActiveFlag() {
    return activeFlag;
}

std::array<std::uint8_t, LockTableSize>& PostFxLockTable() {
    return lockTable;
}

std::uint32_t EffectCount(int game) {
    // Can exceed SwitchCount: in game 2, numbers 31 to 34 count as effects but lie beyond the
    // switch range.
    return game == 2 ? 35u : 31u;
}

bool IsClaimed(std::uint32_t effect) {
    // The bound is tested first, so a number outside the table reads as unclaimed; Claim and
    // Unclaim ignore such numbers.
    return effect < LockTableSize && lockTable[effect] != 0;
}

void Claim(std::uint32_t effect) {
    if (effect < LockTableSize)
        lockTable[effect] = 1;
}

void Unclaim(std::uint32_t effect) {
    if (effect < LockTableSize)
        lockTable[effect] = 0;
}

void InitDefaults() {
    screenState = DefaultState();
    screenState.switches[Brightness] = 1;
    screenState.switches[ColourDiffusion] = 1;
    screenState.switches[SmartBlur] = 1;
    // Has to follow the assignment above, because it reads its parameters from the current state
    // and writes the table there.
    RebuildMonochromeTable();
    activeFlag = 1;
}

void ShutdownDefaults() {
    // Assigned in place, so references from CurrentState stay valid. The claims in the lock table
    // are left as they are.
    screenState = DefaultState();
    activeFlag = 0;
}

void StoreCameraRecord(const Math::Transform::Value& view) {
    const Math::Vec3 n0 = -view.Axis(0);
    const Math::Vec3 n1 = -view.Axis(1);
    const Math::Vec3 n2 = -view.Axis(2);
    CameraRecord& camera = screenState.camera;
    Math::Vec3 rows[3];
    // A view within 1e-4 of this orientation is snapped to the exact identity, which removes small
    // deviations; the general path gives the same basis for exact input.
    if (Near(n0, {1, 0, 0}) && Near(n1, {0, 0, 1}) && Near(n2, {0, 1, 0})) {
        rows[0] = {1, 0, 0};
        rows[1] = {0, 1, 0};
        rows[2] = {0, 0, 1};
    } else {
        // Only n0 and n1 enter. The cross products make the rows perpendicular even when the
        // view's axes are scaled or slightly skewed.
        rows[0] = Math::Normalize3(n0);
        rows[1] = Math::Normalize3(Math::Cross(n1, rows[0]));
        rows[2] = Math::Normalize3(Math::Cross(rows[0], rows[1]));
    }
    for (int r = 0; r < 3; ++r) {
        camera.transform.SetAxis(r, rows[r]);
        camera.transform.m[r][3] = 0.0f;
    }
    camera.transform.SetTranslation(view.Translation());
    camera.flags = {1, 1, 0};
    camera.valid = 1;
}

void ResetCameraMotionReference() {
    // Before a camera has been stored there is no direction to take, so the reference becomes a
    // default vector.
    screenState.motionReference =
        screenState.camera.valid ? screenState.camera.transform.Axis(2) : Math::Vec3{};
}

} // namespace Engine::FX::ScreenEffects
