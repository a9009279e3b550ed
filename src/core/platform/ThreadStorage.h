// What a worker thread of our own (not one SDL created) does before it ends: release the thread-local
// storage SDL may have given it, so that a finished thread leaves nothing behind.
#pragma once

namespace Engine::Platform {

void ReleaseThreadStorage();

} // namespace Engine::Platform
