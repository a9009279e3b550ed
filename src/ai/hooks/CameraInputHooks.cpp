/*
 * Replaces values that scripts read for the camera and for navigation, so that the axis settings
 * decide their direction. Two of the games use a table that ties a function and a variable to an
 * axis; AnswerAxisRead walks it for both OverrideRead hooks. The Hollowmere hook has no table: it
 * picks the axes from the running function or code block and mirrors components of one vec3 array
 * element. Both paths end in AxisSetting, which looks up the setting at the time of the read, and
 * an empty result means no replacement.
 */
#include "ai/hooks/CameraInputHooks.h"

#include "ai/code/LoadedResources.h"
#include "ai/code/VariableSet.h"
#include "ai/hooks/HookTerms.h"
#include "ai/instances/Instance.h"
#include "core/config/Settings.h"

#include <array>
#include <cstring>

namespace Engine::AI::Hooks {
namespace {

// Each function id occurs once in this table, so a read is settled by one row at most; rows with
// the same variable key differ in their function.
constexpr std::array<AxisRead, 7> VorthaneAxes = {{
    {23225, 0x47EDDAF9, FloatCode, Axis::FreeLookHorizontal, 1},
    {23359, 0x47EDDAF9, FloatCode, Axis::FreeLookHorizontal, 1},
    {23088, 0x228AE1BF, FloatCode, Axis::NavigationVertical, 0},
    {23135, 0x228AE1BF, FloatCode, Axis::NavigationVertical, 0},
    {23144, 0x228AE1BF, FloatCode, Axis::NavigationVertical, 0},
    {23023, 0xDA558CB7, IntCode, Axis::NavigationHorizontal, 0},
    {23024, 0xDB2C6B97, IntCode, Axis::FreeLookVertical, 0},
}};

constexpr std::array<AxisRead, 6> CaldrethAxes = {{
    {21381, 0x47EDDAF9, FloatCode, Axis::FreeLookHorizontal, 1},
    {21225, 0x47EDDAF9, FloatCode, Axis::FreeLookHorizontal, 1},
    {21130, 0x228AE1BF, FloatCode, Axis::NavigationVertical, 0},
    {21411, 0x228AE1BF, FloatCode, Axis::NavigationVertical, 0},
    {21035, 0xDA558CB7, IntCode, Axis::NavigationHorizontal, 0},
    {21036, 0xDB2C6B97, IntCode, Axis::FreeLookVertical, 0},
}};

// The player script of the first game and the code blocks whose camera reads follow the axes.
constexpr std::uint32_t PlayerModel = 0xB60024E2;
constexpr std::uint32_t NavigationFunction = 22367;
constexpr std::uint32_t FreeLookBlock = 0x5500002D;
constexpr std::uint32_t VerticalBlocks[] = {0x55000018, 0x5500001A, 0x5500003E};
constexpr std::uint32_t NavigationBlock = 0xB6002511;
constexpr std::uint32_t CameraVectors = 0x5D69CF88;

std::int32_t AxisSetting(Axis axis) {
    const Config::InputSettings& input = Config::CurrentSettings().input;
    switch (axis) {
    case Axis::FreeLookHorizontal:
        return input.freeLookHorizontalAxis;
    case Axis::FreeLookVertical:
        return input.freeLookVerticalAxis;
    case Axis::NavigationHorizontal:
        return input.navigationHorizontalAxis;
    case Axis::NavigationVertical:
        return input.navigationVerticalAxis;
    }
    return 0;
}

} // namespace

bool AxisInverted(Axis axis) {
    return AxisSetting(axis) == 1;
}

// The cheap tests on function and type come before the variable lookup by key. An entry whose
// variable does not lie at the read's offset is passed over, so other variables read by the same
// function get no answer.
std::optional<ReadAnswer> AnswerAxisRead(std::span<const AxisRead> table, const ReadRequest& request) {
    if (!request.instance || !request.call.callActive)
        return std::nullopt;
    for (const AxisRead& entry : table) {
        if (!request.call.In(entry.functionId) || entry.typeCode != request.typeCode)
            continue;
        std::uint8_t* variable =
            InstanceVariableAt(*request.instance, entry.variableKey, entry.typeCode, request.offset);
        if (!variable)
            continue;
        const std::int32_t setting = AxisSetting(entry.axis);
        // A setting other than 0 or 1 never flips. With invert 1 the setting 0 flips and 1 does
        // not; with invert 0 it is the other way round.
        const bool flip = (setting == 0 && entry.invert == 1) || (setting == 1 && entry.invert == 0);
        // An int read gets the flip itself as its value; the stored int plays no part beyond
        // identifying the variable.
        if (request.typeCode == IntCode)
            return ReadAnswer{flip ? 1u : 0u, false};
        std::uint32_t bits;
        std::memcpy(&bits, variable, 4);
        // Toggling the top bit changes the sign of an IEEE float and nothing else: 0.5 is
        // 0x3F000000 and becomes 0xBF000000, which is -0.5.
        return ReadAnswer{flip ? bits ^ 0x80000000u : bits, true};
    }
    return std::nullopt;
}

std::optional<ReadAnswer> CameraInputHook::OverrideRead(const ReadRequest& request) const {
    return AnswerAxisRead(VorthaneAxes, request);
}

std::optional<ReadAnswer> CaldrethCameraInputHook::OverrideRead(const ReadRequest& request) const {
    return AnswerAxisRead(CaldrethAxes, request);
}

std::optional<Vec3> HollowmereCameraInputHook::OverrideElement(const ElementRequest& request) const {
    // Passes at top level or inside NavigationFunction. The code block tests below therefore apply
    // to top-level code alone, since a running NavigationFunction is taken by the first branch.
    if ((request.call.callActive && request.call.functionId != NavigationFunction) || !request.instance ||
        !ModelIs(request.worldA, PlayerModel))
        return std::nullopt;
    bool flipX = false;
    bool flipY = false;
    if (request.call.In(NavigationFunction)) {
        flipX = AxisInverted(Axis::NavigationHorizontal);
    } else if (IsResource(request.codeBlock, FreeLookBlock)) {
        flipX = AxisInverted(Axis::FreeLookHorizontal);
    } else if (IsResource(request.codeBlock, VerticalBlocks[0]) ||
               IsResource(request.codeBlock, VerticalBlocks[1]) ||
               IsResource(request.codeBlock, VerticalBlocks[2])) {
        flipY = AxisInverted(Axis::NavigationVertical);
    } else if (IsResource(request.codeBlock, NavigationBlock)) {
        flipX = AxisInverted(Axis::NavigationHorizontal);
        flipY = AxisInverted(Axis::NavigationVertical);
    } else {
        return std::nullopt;
    }
    if (!flipX && !flipY)
        return std::nullopt;

    // The camera vectors: a vec3 array with its header word, at the read's offset.
    Instance& instance = *request.instance;
    const VariableDescriptor* d = FirstVariableNamed(instance, CameraVectors);
    // The read carries just an offset and an index, so the descriptor has to confirm that it aims
    // at this array: same offset, vec3 type, a header present and an index within the element
    // count.
    if (!d || TypeCodeOf(instance, *d) != Vec3Code || d->offset != request.offset ||
        (d->countWord >> 30) == 0 || request.index < 0 ||
        static_cast<std::uint32_t>(request.index) >= d->Count())
        return std::nullopt;
    // Elements are 12 bytes each and start after a 4-byte header word: offset 64 and index 2 give
    // 64 + 4 + 24 = 92, so the buffer must hold at least 104 bytes. The 64-bit sum cannot wrap.
    const std::uint64_t at =
        static_cast<std::uint64_t>(d->offset) + 4 + 12 * static_cast<std::uint64_t>(request.index);
    if (at + 12 > instance.liveVariables.size())
        return std::nullopt;
    Vec3 element;
    // Works on a copy; the script's stored vector keeps its sign, so repeated reads do not flip it
    // back and forth.
    std::memcpy(element.data(), instance.liveVariables.data() + at, 12);
    if (flipX)
        element[0] = -element[0];
    if (flipY)
        element[1] = -element[1];
    return element;
}

} // namespace Engine::AI::Hooks
