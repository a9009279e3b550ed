#include "support/DemoContent.h"
#include "support/DemoFolder.h"

namespace Karnwick::Testing {

GaoWriter DemoPlacedObject(const char* name, float x, float y, float z) {
    GaoWriter gao(false, DemoGame);
    gao.name = name;
    gao.world[12] = x;
    gao.world[13] = y;
    gao.world[14] = z;
    return gao;
}

} // namespace Karnwick::Testing
