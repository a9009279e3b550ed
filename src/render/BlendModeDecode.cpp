#include "render/BlendModeDecode.h"

namespace Engine::Render {

// Until the material pass decodes the blend kinds, no word has a mode: the blend state is left as it is.
DecodedBlendMode DecodeBlendMode(int, std::uint32_t) {
    return {};
}

} // namespace Engine::Render
