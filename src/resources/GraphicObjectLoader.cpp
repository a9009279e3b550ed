// Stand-in until graphic objects are decoded: requests for them leave their slots null.
#include "resources/GraphicObjectLoader.h"

namespace Engine::Resource {

void* LoadGraphicObject(GameResourceLoader&, std::uint32_t) {
    return nullptr;
}

} // namespace Engine::Resource
