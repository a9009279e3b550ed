#include "support/DemoContent.h"

namespace Karnwick::Testing {

DemoContent DemoMotionContent() {
    return {};
}

} // namespace Karnwick::Testing
