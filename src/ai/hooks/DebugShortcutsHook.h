// Caldreth's debug shortcuts: input tests of a few scripts that would open their developers' shortcuts
// read as not pressed.
#pragma once

#include "ai/hooks/Hook.h"

namespace Engine::AI::Hooks {

class CaldrethDebugShortcutsHook : public Hook {
public:
    // Input 3 of function 22214 of script 0xF300020C, or of code block 0x12001CBC of script 0x12001AAD at
    // top level.
    bool SuppressInputA(const InputRequest& request) const override;
    // Inputs 12 and 14 of code block 0x66038DE7 at top level and 13 and 15 of function 20628, of script
    // 0x66038DDF; inputs 13 to 15 of function 21920 of script 0x82000149.
    bool SuppressInputB(const InputRequest& request) const override;
};

} // namespace Engine::AI::Hooks
