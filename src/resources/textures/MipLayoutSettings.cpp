// Where the mip layout meets the video settings and the current game.
#include "core/AppState.h"
#include "resources/textures/MipLayout.h"

namespace Engine::Resource::Textures {

// "full_texture_resolution_enabled" is on by default; this reads the video settings once they exist.
MipLayout DescribeMipLayout(const Texture& record, bool interfaceTexture) {
    return DescribeMipLayout(record, interfaceTexture, MipLayoutOptions{true, Core::CurrentGame()});
}

} // namespace Engine::Resource::Textures
