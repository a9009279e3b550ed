#include "resources/Requests.h"

namespace Engine::Resource::Requests {

// Interim form until the request queue lands: nothing is ever queued.
void Reset() {}

} // namespace Engine::Resource::Requests
