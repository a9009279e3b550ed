/*
 * Shortens script waits and fades around loading by recognising each one exactly. Both hooks share
 * the wait test in SkipsLoadWait and the fade test in IsFade, and differ in the function, duration
 * and code block they pass to the latter.
 */
#include "ai/hooks/LoadTransitionHooks.h"

#include "ai/code/LoadedResources.h"

namespace Engine::AI::Hooks {
namespace {

constexpr std::int32_t FadeKind = 37;

// Exact float comparison works here because the durations passed, 4.0 and 2.0, have exact binary
// forms; a fade of any other length does not match.
bool IsFade(const TransitionRequest& request, std::uint32_t functionId, float duration, std::uint32_t block) {
    return request.call.In(functionId) && request.kind == FadeKind && request.duration == duration &&
           IsResource(request.codeBlock, block);
}

} // namespace

bool SkipsLoadWait(const WaitRequest& request) {
    return request.duration == 0.5f && IsResource(request.running, 0x0B004F87);
}

bool LoadTransitionHook::SkipWait(const WaitRequest& request) const {
    return SkipsLoadWait(request);
}

std::optional<float> LoadTransitionHook::OverrideTransition(const TransitionRequest& request) const {
    if (IsFade(request, 20275, 4.0f, 0xBB000011))
        return 2.0f;
    return std::nullopt;
}

bool CaldrethLoadTransitionHook::SkipWait(const WaitRequest& request) const {
    return SkipsLoadWait(request);
}

std::optional<float> CaldrethLoadTransitionHook::OverrideTransition(const TransitionRequest& request) const {
    if (IsFade(request, 20564, 2.0f, 0x66038DEA))
        return 1.0f;
    return std::nullopt;
}

} // namespace Engine::AI::Hooks
