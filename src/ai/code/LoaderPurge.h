// What a purge of a game resource loader does with the script machine's records that the loader keeps
// (AI instances, models, variable sets and code blocks) and with the machine's references into the
// loader's data. The program installs both steps as the loader's hooks (resources/RuntimeHooks.h).
#pragma once

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::AI {

// The start of a purge: the pending links are cleared, the pointer tokens into the loader's code blocks
// and byte arrays forgotten, and the instances without a model (not the machine's to release) leave the
// loader's index and are freed, last first.
void BeginLoaderPurge(Resource::GameResourceLoader& loader);
// After the loader has let go of its text groups: the function table is cleared (through the machine's
// hook) and the pending links again; the instances, models and variable sets are released, last first
// (an entry its release leaves in the loader leaves the index and is freed, so that the purge ends);
// whatever still names the remaining code blocks lets go of them, and the current-object registers are
// cleared.
void ReleaseLoaderRecords(Resource::GameResourceLoader& loader);

} // namespace Engine::AI
