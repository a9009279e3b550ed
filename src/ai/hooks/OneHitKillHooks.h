// The debug one-hit kill: while the diagnostics window's "1 hit kill" switch is on, the scripts' health
// reads of a few functions see at least 99,000,000.
#pragma once

#include "ai/hooks/Hook.h"

#include <cstdint>
#include <span>

namespace Engine::AI::Hooks {

struct HealthRead {
    std::uint32_t functionId;
    std::uint32_t variableKey;
};

// For a float read while the switch is on: the first entry of the running function with a float variable
// at the read's offset decides: a value above 0 reads as the larger of it and 99,000,000; otherwise the
// plain variable is read.
std::optional<ReadAnswer> AnswerHealthRead(std::span<const HealthRead> table, const ReadRequest& request);

// Vorthane: slot 3.
class OneHitKillHook : public Hook {
public:
    std::optional<ReadAnswer> OverrideRead(const ReadRequest& request) const override;
};

// Caldreth: slot 3.
class CaldrethOneHitKillHook : public Hook {
public:
    std::optional<ReadAnswer> OverrideRead(const ReadRequest& request) const override;
};

} // namespace Engine::AI::Hooks
