/*
 * Answers float reads of chosen script variables with a raised value while the debug switch is on.
 * Both hook classes hand their own table to one shared lookup, which builds an answer and leaves
 * the stored variable untouched. No answer means that the plain read goes ahead.
 */
#include "ai/hooks/OneHitKillHooks.h"

#include "ai/hooks/HookTerms.h"
#include "ai/machine/ValueTypes.h"
#include "debug/DebugTools.h"

#include <algorithm>
#include <array>

namespace Engine::AI::Hooks {
namespace {

constexpr float KillingHealth = 99000000.0f;

constexpr std::array<HealthRead, 4> VorthaneReads = {{
    {20392, 0x8004B1CC},
    {20425, 0x8004B1CC},
    {20390, 0x537E587E},
    {22700, 0x71073B9A},
}};

constexpr std::array<HealthRead, 4> CaldrethReads = {{
    {20277, 0x8004B1CC},
    {20325, 0x8004B1CC},
    {20285, 0x537E587E},
    {22226, 0x71073B9A},
}};

} // namespace

std::optional<ReadAnswer> AnswerHealthRead(std::span<const HealthRead> table, const ReadRequest& request) {
    if (!Debug::OneHitKill() || request.typeCode != FloatCode || !request.instance ||
        !request.call.callActive)
        return std::nullopt;
    for (const HealthRead& entry : table) {
        if (!request.call.In(entry.functionId))
            continue;
        const std::uint8_t* variable =
            InstanceVariableAt(*request.instance, entry.variableKey, FloatCode, request.offset);
        // An entry without a float variable at this offset doesn't end the search, since a later
        // entry may fit.
        if (!variable)
            continue;
        const float value = LoadFloat(variable);
        // With 250 stored the script sees 99,000,000, and 150,000,000 is kept as the larger. At 0
        // or below there is no answer, so the script still sees the real value.
        if (value > 0.0f)
            return ReadAnswer{BitsOf(std::max(value, KillingHealth)), true};
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ReadAnswer> OneHitKillHook::OverrideRead(const ReadRequest& request) const {
    return AnswerHealthRead(VorthaneReads, request);
}

std::optional<ReadAnswer> CaldrethOneHitKillHook::OverrideRead(const ReadRequest& request) const {
    return AnswerHealthRead(CaldrethReads, request);
}

} // namespace Engine::AI::Hooks
