// Camera and navigation axes that the player can invert: the scripts' own axis reads are answered from
// the axis settings ("free_look_horizontal_axis", "free_look_vertical_axis", "navigation_horizontal_axis",
// "navigation_vertical_axis": 0 normal, 1 inverted).
#pragma once

#include "ai/hooks/Hook.h"

#include <cstdint>
#include <span>

namespace Engine::AI::Hooks {

enum class Axis : std::uint8_t {
    FreeLookHorizontal,
    FreeLookVertical,
    NavigationHorizontal,
    NavigationVertical
};

// One axis read of a script: in the function, of the variable (key, type code), following the axis
// setting; invert 1 means that the setting "normal" flips the script's value.
struct AxisRead {
    std::uint32_t functionId;
    std::uint32_t variableKey;
    std::uint16_t typeCode;
    Axis axis;
    std::uint8_t invert;
};

// Whether an axis setting is "inverted".
bool AxisInverted(Axis axis);

// The answer of an axis table to a read: for the first entry of the running function, the read's type and
// a variable at the read's offset, x = 1 when the setting is normal for invert 1 or inverted for invert 0;
// an int read gets x, a float read the variable's value with its sign flipped when x is 1.
std::optional<ReadAnswer> AnswerAxisRead(std::span<const AxisRead> table, const ReadRequest& request);

// Vorthane: slot 3.
class CameraInputHook : public Hook {
public:
    std::optional<ReadAnswer> OverrideRead(const ReadRequest& request) const override;
};

// Caldreth: slot 3.
class CaldrethCameraInputHook : public Hook {
public:
    std::optional<ReadAnswer> OverrideRead(const ReadRequest& request) const override;
};

// Hollowmere: slot 4, the camera's vec3 array elements of the player script.
class HollowmereCameraInputHook : public Hook {
public:
    std::optional<Vec3> OverrideElement(const ElementRequest& request) const override;
};

} // namespace Engine::AI::Hooks
