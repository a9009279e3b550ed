#include "support/DemoContent.h"

namespace Karnwick::Testing {

DemoContent DemoTetherContent() {
    return {};
}

} // namespace Karnwick::Testing
