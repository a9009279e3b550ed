// The resource request queue.
#pragma once

namespace Engine::Resource::Requests {

// Empties the queue and its bookkeeping.
void Reset();

} // namespace Engine::Resource::Requests
