#include "core/LoadHooks.h"

namespace Engine::Core::LoadingScreen {

ThreadLoadHooks& ThreadHooks() {
    thread_local ThreadLoadHooks hooks;
    return hooks;
}

} // namespace Engine::Core::LoadingScreen
