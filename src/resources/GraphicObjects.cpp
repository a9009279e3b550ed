#include "resources/GraphicObjects.h"

namespace Engine::Resource {

GraphicObjectLists& GraphicObjects() {
    static GraphicObjectLists lists;
    return lists;
}

} // namespace Engine::Resource
