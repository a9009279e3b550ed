// Puts the menus' unlock state (bits, the third game's word and dust credits, the extra unlock flag)
// back as it was when the scope ends.
#pragma once

#include "menus/Unlocks.h"

namespace Karnwick::Testing {

class UnlockStateScope {
public:
    UnlockStateScope() : saved_(Engine::Menu::Unlocks()) {}
    ~UnlockStateScope() { Engine::Menu::Unlocks() = saved_; }
    UnlockStateScope(const UnlockStateScope&) = delete;
    UnlockStateScope& operator=(const UnlockStateScope&) = delete;

private:
    Engine::Menu::UnlockState saved_;
};

} // namespace Karnwick::Testing
