#include "support/AiResources.h"
#include "support/DemoContent.h"
#include "support/PackWriter.h"

#include <string>

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t NodeScriptKey = 0x0A002010u;
constexpr std::uint32_t NodeModelKey = 0x0A002011u;
constexpr std::uint32_t NodeCodeKey = 0x0A002012u;
constexpr std::uint32_t NodeVariablesKey = 0x0A002013u;
// Hierarchy, the behaviour section, a script and an inbox; state bit 18 (updated).
constexpr std::uint32_t NodeOwnerMask = 0x1000 | 0x2000 | 0x20 | 0x8000;
constexpr std::uint32_t NodeOwnerState = 0x40000;

// Sets local vec3 16 to (x, y, z).
std::string LocalPoint(float x, float y, float z) {
    return " local float 16\n float " + std::to_string(x) + "\n op assign\n local float 20\n float " +
           std::to_string(y) + "\n op assign\n local float 24\n float " + std::to_string(z) + "\n op assign\n";
}

// A node's parameter: native 15416 (float), 15418 (int) or 15420 (the vector in local 16).
std::string Parameter(int local, int code, const std::string& value, int native) {
    return " local int " + std::to_string(local) + "\n int " + std::to_string(code) + "\n " + value + "\n lib " +
           std::to_string(native) + "\n";
}

} // namespace

std::string DemoRenderNodeTrack() {
    std::string text;
    // A beam from (-2, 0, 1) to (2, 0, 1).
    text += " local int 0\n int 1\n lib 15400\n op assign\n";
    text += LocalPoint(-2.0f, 0.0f, 1.0f) + Parameter(0, 1200, "local vec3 16", 15420);
    text += LocalPoint(2.0f, 0.0f, 1.0f) + Parameter(0, 1201, "local vec3 16", 15420);
    text += Parameter(0, 1100, "int 0xFF40C0FF", 15418);
    text += " local int 0\n int 0\n int 1\n lib 15410\n"; // shown
    // A spray of particles thrown upwards that fade from yellow to red, in one burst.
    text += " local int 4\n int 13\n lib 15400\n op assign\n";
    text += Parameter(4, 13100, "int " + std::to_string(DemoSprayParticles), 15418);
    text += Parameter(4, 13103, "int 0xFFFFFF00", 15418);
    text += Parameter(4, 13104, "int 0xFFFF8000", 15418);
    text += Parameter(4, 13105, "int 0x80FF0000", 15418);
    text += LocalPoint(-1.0f, -1.0f, 0.5f) + Parameter(4, 13201, "local vec3 16", 15420);
    text += LocalPoint(1.0f, 1.0f, 1.0f) + Parameter(4, 13202, "local vec3 16", 15420);
    text += Parameter(4, 13009, "float 2", 15416) + Parameter(4, 13010, "float 4", 15416);
    text += Parameter(4, 13004, "float 1", 15416) + Parameter(4, 13007, "float -6", 15416);
    text += Parameter(4, 13106, "int " + std::to_string(DemoSprayParticles), 15418);
    text += " local int 4\n int 0\n int 1\n lib 15410\n"; // shown
    // The screen fades in from black: no fade-in, held half a second, faded out in one.
    text += " int 0\n float 0\n float 0.5\n float 1\n lib 15516\n";
    text += "park:\n yield park\n";
    return text;
}

DemoContent DemoRenderNodeContent() {
    DemoContent content;
    GaoWriter owner = DemoPlacedObject("render node owner", 8.0f, 8.0f, 0.0f);
    owner.mask = NodeOwnerMask;
    owner.stateFlags = NodeOwnerState;
    owner.aiModelKey = NodeScriptKey;
    content.objects.push_back({DemoRenderNodeOwnerKey, owner.Bytes()});
    PackWriter records, nested, deeper;
    AddDemoScript(records, nested, deeper, NodeScriptKey, NodeModelKey, NodeCodeKey, NodeVariablesKey,
                  DemoRenderNodeTrack(), VariableSetWriter().Int(0x52, 0));
    content.records = records.Take();
    content.nestedRecords = nested.Take();
    content.deeperRecords = deeper.Take();
    return content;
}

} // namespace Karnwick::Testing
