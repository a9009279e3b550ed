/*
 * Reports chosen inputs as not pressed, each matched by script model together with a running
 * function or a top-level code block. The two operations cover different scripts, and a request
 * that matches none of them returns false.
 */
#include "ai/hooks/DebugShortcutsHook.h"

#include "ai/code/LoadedResources.h"
#include "ai/hooks/HookTerms.h"

namespace Engine::AI::Hooks {

bool CaldrethDebugShortcutsHook::SuppressInputA(const InputRequest& request) const {
    if (request.inputIndex != 3)
        return false;
    if (ModelIs(request.worldA, 0xF300020C) && request.call.In(22214))
        return true;
    return ModelIs(request.worldA, 0x12001AAD) && !request.call.callActive &&
           IsResource(request.codeBlock, 0x12001CBC);
}

bool CaldrethDebugShortcutsHook::SuppressInputB(const InputRequest& request) const {
    const std::int32_t input = request.inputIndex;
    if (ModelIs(request.worldA, 0x66038DDF)) {
        // The two cases exclude each other, since one needs no active call and the other an active
        // one.
        if (!request.call.callActive && IsResource(request.codeBlock, 0x66038DE7))
            return input == 12 || input == 14;
        if (request.call.In(20628))
            return input == 13 || input == 15;
        return false;
    }
    return ModelIs(request.worldA, 0x82000149) && request.call.In(21920) && input >= 13 && input <= 15;
}

} // namespace Engine::AI::Hooks
