#include "support/GraphicObjectState.h"

#include "core/AppState.h"
#include "resources/Handles.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "support/WorldBuilder.h"

namespace Karnwick::Testing {

GraphicObjectState::GraphicObjectState(int game) : savedGame_(Engine::Core::App().gameIndex) {
    Clear();
    Engine::Core::App().gameIndex = game;
}

GraphicObjectState::~GraphicObjectState() {
    Clear();
    Engine::Core::App().gameIndex = savedGame_;
}

void GraphicObjectState::Clear() {
    Engine::Resource::Requests::Clear();
    // Handles held by records go with the records, before the slots are reset.
    ResetWorldState();
    Engine::Resource::References::ResetAll();
    Engine::Resource::Textures::ResetRegistry();
}

} // namespace Karnwick::Testing
