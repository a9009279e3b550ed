#include "support/DemoContent.h"

namespace Karnwick::Testing {

DemoContent DemoCollisionContent() {
    return {};
}

} // namespace Karnwick::Testing
