// Start-up and teardown of the whole program, in their fixed orders.
#pragma once

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Core {

// Brings every service up; false (or an exception, logged as "Engine initialization failed: %s") ends
// start-up at the failing step.
bool Startup(int argc, char** argv);
// Takes every service down again; copes with a start-up that stopped at any step.
void Teardown();

// The menus' own resource loader (owned), and the reference that is set once the menu resources are
// known to be usable; the loading screen draws only while the reference is set.
Resource::GameResourceLoader* MenuLoader();
Resource::GameResourceLoader* MenuLoaderReference();

} // namespace Engine::Core
