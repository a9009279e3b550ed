/*
 * Takes the archive and resource layer down, loader first, then stores the given game index.
 */
#include "support/ResourceState.h"

#include "archive/CampaignOverlays.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "resources/Handles.h"
#include "resources/Requests.h"

namespace Karnwick::Testing {

void ResetResourceState(int game) {
    // A reference to the global pointer, so that setting it to null below leaves no pointer to the
    // destroyed loader.
    Engine::Resource::GameResourceLoader*& loader = Engine::Resource::GameResourceLoader::Instance();
    Engine::Resource::DestroyLoader(loader);
    loader = nullptr;
    Engine::Resource::Requests::Clear();
    Engine::Resource::References::ResetAll();
    Engine::Resource::PackOpened() = false;
    vur::Archive::UnmountMainArchive();
    vur::Archive::ClearLevelList();
    vur::Archive::CurrentCampaign() = 0;
    Engine::Core::App().gameIndex = game;
}

} // namespace Karnwick::Testing
