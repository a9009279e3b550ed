// Process flags that the start of streaming sets for the code that loads packs and records the rewind.
#pragma once

namespace Engine::World::Streaming {

// The script pack-load native loads its first pack directly (set by Start, cleared by the native).
bool& FirstPackPending();
// The next direct pack load clears the script function table first.
bool& ClearScriptFunctionsOnNextPack();
// The rewind recorder may record the current pack (third game only): false for the no-rewind worlds.
bool& WorldRewindAllowed();

} // namespace Engine::World::Streaming
