// Where the mip layout meets the video settings and the current game.
#include "core/AppState.h"
#include "core/config/VideoSettings.h"
#include "resources/textures/MipLayout.h"

namespace Engine::Resource::Textures {

MipLayout DescribeMipLayout(const Texture& record, bool interfaceTexture) {
    return DescribeMipLayout(record, interfaceTexture,
                             MipLayoutOptions{Config::FullTextureResolutionEnabled(), Core::CurrentGame()});
}

} // namespace Engine::Resource::Textures
