// Every benchmark program runs with the runtime hooks that the program installs at start-up: they are
// installed before main, when this object's statics are initialised.
#include "app/ServiceHooks.h"

namespace {

[[maybe_unused]] const bool runtimeHooksInstalled = (Engine::Core::InstallRuntimeHooks(), true);

} // namespace
