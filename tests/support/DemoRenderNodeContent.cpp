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

// A media screen: a channel (local 32) with one item (36) highlighted by a marker slot (40), whose
// action (44) sends this object the message of kind DemoScreenMessageKind while the item is selected, an
// opening clock entry (48) of 0.1 s, and the action (52) that opens the channel. The indices are dumped.
std::string DemoScreenLines() {
    std::string text;
    text += " local int 32\n string \"demo screen\"\n lib 16102\n op assign\n";
    text += " local int 36\n string \"entry\"\n lib 16103\n op assign\n";
    text += " local int 40\n string \"marker\"\n lib 16105\n op assign\n";
    text += " local int 36\n local int 40\n lib 16142\n";
    text += " local int 32\n local int 36\n int 0\n int 1\n lib 16132\n";
    text += " local int 112\n int " + std::to_string(DemoScreenMessageKind) + "\n op assign\n"; // the kind word
    text += " local int 44\n string \"tell\"\n local record 64\n lib 16114\n op assign\n";
    text += " local int 36\n local int 44\n lib 16140\n";
    text += " local int 48\n string \"opening\"\n int 0\n int 0\n int 0\n float 0\n float 0\n float 0.1\n lib 16120\n"
            " op assign\n";
    text += " local int 32\n local int 48\n int 0\n lib 16135\n";
    text += " local int 52\n string \"show\"\n local int 32\n int 1\n int 0\n lib 16113\n op assign\n";
    text += " local int 32\n local int 44\n local int 52\n lib 4112\n";
    return text;
}

// The beam, the spray and the fade.
std::string NodeLines() {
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
    return text;
}

std::string Parked(const std::string& text) {
    return text + "park:\n yield park\n";
}

} // namespace

std::string DemoRenderNodeTrack() {
    return Parked(NodeLines());
}

std::string DemoScreenTrack() {
    return Parked(DemoScreenLines());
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
                  Parked(NodeLines() + DemoScreenLines()), VariableSetWriter().Int(0x52, 0));
    content.records = records.Take();
    content.nestedRecords = nested.Take();
    content.deeperRecords = deeper.Take();
    return content;
}

} // namespace Karnwick::Testing
