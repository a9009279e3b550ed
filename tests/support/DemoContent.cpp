/*
 * Small builders for script text and placed objects, shared by the demo parts.
 */
#include "support/DemoContent.h"
#include "support/DemoFolder.h"

namespace Karnwick::Testing {

std::string DemoSelect(std::uint32_t key) {
    return " object " + std::to_string(key) + "\n op select\n";
}

std::string DemoSteps(const std::string& label, int count) {
    std::string text;
    // Each yield names the label right after it, so the script resumes there; reusing a prefix
    // within one script would define labels twice.
    for (int i = 0; i < count; ++i)
        text += " yield " + label + std::to_string(i) + "\n" + label + std::to_string(i) + ":\n";
    return text;
}

GaoWriter DemoPlacedObject(const char* name, float x, float y, float z) {
    GaoWriter gao(false, DemoGame);
    gao.name = name;
    gao.world[12] = x;
    gao.world[13] = y;
    gao.world[14] = z;
    return gao;
}

} // namespace Karnwick::Testing
