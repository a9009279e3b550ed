#include "support/DemoContent.h"

namespace Karnwick::Testing {

DemoContent DemoChainContent() {
    return {};
}

} // namespace Karnwick::Testing
