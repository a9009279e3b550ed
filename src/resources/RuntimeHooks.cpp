/*
 * Holds the single hook table, constructed on the first call with its hooks empty.
 */
#include "resources/RuntimeHooks.h"

namespace Engine::Resource {

RuntimeHooks& Hooks() {
    static RuntimeHooks hooks;
    return hooks;
}

} // namespace Engine::Resource
