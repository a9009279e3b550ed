// The names shown for bindings and actions on the controls page, in prompts and in text markup.
#pragma once

#include "input/Bindings.h"

#include <string>

namespace Engine::Input {

// The name of a binding; plain returns it as it is, otherwise it is bracketed ("[Space]") and cut to
// 15 bytes ("[" + 11 bytes + "..]") when longer.
std::string BindingDisplayName(const Binding& binding, bool plain);
// The controls page's label of an action.
std::string ActionLabel(std::uint8_t action);

} // namespace Engine::Input
