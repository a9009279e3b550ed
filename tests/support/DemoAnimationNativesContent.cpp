#include "support/AiResources.h"
#include "support/DemoContent.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackWriter.h"
#include "support/ScriptAssembler.h"

#include <string>

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t DirectorScriptKey = 0x0A002410u;
constexpr std::uint32_t DirectorModelKey = 0x0A002411u;
constexpr std::uint32_t DirectorCodeKey = 0x0A002412u;
constexpr std::uint32_t DirectorVariablesKey = 0x0A002413u;
// Hierarchy, the behaviour section, a script and an inbox.
constexpr std::uint32_t DirectorMask = 0x1000 | 0x2000 | 0x20 | 0x8000;
// State bit 18: the object takes part in the updates.
constexpr std::uint32_t DirectorActiveState = 0x40000;
// Animated, hierarchy, and the blend state its overlays play in.
constexpr std::uint32_t DancerMask = 0x2 | 0x1000 | 0x800;

// The dancer's current animation, overlay animation and layer 0's weight, then its animation
// rate with the overlay's status and whether it is idle.
std::string Dumps() {
    return DemoSelect(DemoDancerKey) + " lib 13200\n" + DemoSelect(DemoDancerKey) + " lib 13150\n" +
           DemoSelect(DemoDancerKey) + " int 0\n lib 13104\n lib 4112\n" + DemoSelect(DemoDancerKey) +
           " lib 8471\n" + DemoSelect(DemoDancerKey) + " lib 13161\n" + DemoSelect(DemoDancerKey) +
           " lib 13152\n lib 4112\n";
}

std::string SwitchOwnerLayer(bool on) {
    return DemoSelect(DemoEffectSetOwnerKey) + " int 0\n int 0\n bool " + (on ? "1" : "0") + "\n lib 15006\n";
}

// The director's track: after five steps the dancer starts its overlay and weights its layer, the effect
// owner's material layer goes off; five steps later the dumps, the overlay stops, the dancer requests its
// second animation and the layer comes back; then the dumps every five steps.
std::string DirectorTrack() {
    std::string text = DemoSteps("w", 5);
    text += DemoSelect(DemoDancerKey) + " int 1\n lib 13151\n";
    text += DemoSelect(DemoDancerKey) + " int 0\n float 0.5\n lib 13103\n";
    text += SwitchOwnerLayer(false);
    text += DemoSteps("a", 5);
    text += Dumps();
    text += DemoSelect(DemoDancerKey) + " int 0\n lib 13154\n";
    text += DemoSelect(DemoDancerKey) + " int 1\n lib 13201\n";
    text += SwitchOwnerLayer(true);
    text += "again:\n";
    text += DemoSteps("b", 5);
    text += Dumps();
    text += " jump again\n";
    return text;
}

} // namespace

DemoContent DemoAnimationNativesContent() {
    DemoContent content;
    GaoWriter director = DemoPlacedObject("animation director", DemoDancerX, -4.0f, 0.0f);
    director.mask = DirectorMask;
    director.stateFlags = DirectorActiveState;
    director.aiModelKey = DirectorScriptKey;
    content.objects.push_back({DemoAnimationDirectorKey, director.Bytes()});
    GaoWriter dancer = DemoPlacedObject("dancer", DemoDancerX, 0, 0);
    dancer.mask = DancerMask;
    dancer.stateFlags = DirectorActiveState;
    dancer.animationWords = {NoResource, NoResource, DemoSlottedSkeletonKey};
    dancer.animationSetListKey = DemoSlottedSetListKey;
    content.objects.push_back({DemoDancerKey, dancer.Bytes()});

    PackWriter records, nested, deeper;
    records.Record(DirectorScriptKey, AiResourceBytes(DirectorModelKey));
    nested.Record(DirectorModelKey,
                  ModelItemsBytes({{DirectorCodeKey, ".ofc"}, {DirectorVariablesKey, ".ova"}}));
    deeper.Record(DirectorCodeKey, Script::Ofc(DirectorTrack()));
    deeper.Record(DirectorVariablesKey, VariableSetWriter().Int(0x61, 0).Track(0, DirectorCodeKey).Build());
    content.records = records.Take();
    content.nestedRecords = nested.Take();
    content.deeperRecords = deeper.Take();
    return content;
}

} // namespace Karnwick::Testing
