#include "world/streaming/WorldStreamer.h"

namespace Engine::World::Streaming {

// Streamed packs register no worlds yet, so there is no world set to commit or unload.
void WorldStreamer::CommitWantedWorlds(bool) {}

void WorldStreamer::UnloadMarkedWorlds(bool) {}

} // namespace Engine::World::Streaming
