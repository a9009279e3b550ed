/*
 * Folds three separate inputs into one counter by comparing them with a snapshot remembered from
 * the previous call, so a cache has a single number to compare.
 */
#include "ui/text/BindingDisplay.h"

#include "core/config/Settings.h"
#include "input/ActionQueries.h"
#include "input/Bindings.h"

namespace Engine::UI {
namespace {

struct SeenBindingDisplay {
    std::uint64_t generation = 0;
    std::uint64_t bindings = 0;
    bool gamepad = false;
    std::int32_t iconFamily = 0;
    bool seen = false;
};

SeenBindingDisplay seenBindingDisplay;

} // namespace

std::uint64_t BindingDisplayGeneration() {
    SeenBindingDisplay& seen = seenBindingDisplay;
    const std::uint64_t bindings = Input::BindingsGeneration;
    const bool gamepad = Input::ActiveDevice() == Input::GamepadDevice;
    const std::int32_t family = Config::CurrentSettings().input.controllerIconsType;
    // The flag makes the first call raise the counter to 1 even when the values equal the
    // snapshot's defaults, so 0 stays free for texts without placeholders.
    if (!seen.seen || bindings != seen.bindings || gamepad != seen.gamepad || family != seen.iconFamily) {
        ++seen.generation;
        seen.bindings = bindings;
        seen.gamepad = gamepad;
        seen.iconFamily = family;
        seen.seen = true;
    }
    return seen.generation;
}

} // namespace Engine::UI
