/*
 * Holds the revision counter and the keep flag that all pages share, and combines the counter with
 * the font, binding and gamepad state into a stamp that stays equal while none of them changes.
 */
#include "ui/widgets/LayoutRevision.h"

#include "input/Input.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "ui/text/BindingDisplay.h"

namespace Engine::UI {
namespace {

std::uint64_t layoutRevision = 1;
bool keepingLayout = false;

} // namespace

void InvalidateLayout() {
    ++layoutRevision;
}

LayoutStamp CurrentLayoutStamp() {
    return {layoutRevision, Engine::Text::MenuFontGeneration(), FontSetGeneration(), BindingDisplayGeneration(),
            Input::GamepadOpened()};
}

bool KeepingLayout() {
    return keepingLayout;
}

KeptLayoutScope::KeptLayoutScope(bool keep) : previous_(keepingLayout) {
    keepingLayout = keep;
}

KeptLayoutScope::~KeptLayoutScope() {
    // Restoring the saved value instead of clearing it lets passes nest.
    keepingLayout = previous_;
}

} // namespace Engine::UI
