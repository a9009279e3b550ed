/*
 * Builds a demo of script-driven spawning: a scripted object copies a template object, acts on the
 * copy and later kills it. The track is assembled as script text, one instruction a line, and
 * compiled when its code record is written. Both objects get the same mask and state, and each has
 * its own chain of script, model, code and variable records spread over three packs. The
 * template's script only parks, so what happens to the copy during the demo is driven by the
 * spawner's track.
 */
#include "support/AiResources.h"
#include "support/DemoContent.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackWriter.h"
#include "support/ScriptAssembler.h"

#include <string>

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t SpawnerScriptKey = 0x0A001F10u;
constexpr std::uint32_t SpawnerModelKey = 0x0A001F11u;
constexpr std::uint32_t SpawnerCodeKey = 0x0A001F12u;
constexpr std::uint32_t SpawnerVariablesKey = 0x0A001F13u;
constexpr std::uint32_t TemplateScriptKey = 0x0A001F20u;
constexpr std::uint32_t TemplateModelKey = 0x0A001F21u;
constexpr std::uint32_t TemplateCodeKey = 0x0A001F22u;
constexpr std::uint32_t TemplateVariablesKey = 0x0A001F23u;

// Mask bits of both objects: hierarchy, the behaviour section, a script and an inbox.
constexpr std::uint32_t SpawnerScriptedMask = 0x1000 | 0x2000 | 0x20 | 0x8000;
// State bit 18: the objects take part in the updates.
constexpr std::uint32_t SpawnerActiveState = 0x40000;
// The spawner's one variable: the copy (an object reference).
constexpr std::uint32_t SpawnerCopyName = 0x51;

// Emits count yields, each jumping to a label set directly after it, so the track goes on with the
// next line when it resumes. With label "a" and count 10 the labels run from a0 to a9. Each call
// within one track needs its own prefix, or the labels would be defined twice.
std::string SpawnerSteps(const std::string& label, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " yield " + label + std::to_string(i) + "\n" + label + std::to_string(i) + ":\n";
    return text;
}

// std::to_string gives fixed notation with six decimals, so 2.5 becomes "2.500000" and finer
// digits are lost.
std::string SpawnerFloat(float v) {
    return std::to_string(v);
}

// Selects the copy held in the spawner's variable.
constexpr const char* SelectSpawnedCopy = " var object 0\n op select\n";

// Track 0 of the spawner: a copy of the template beside the spawner, moved along its own axes, hung on
// the pendulum's weight, sent a message, hidden and shown; after 10 steps its token, position and message
// count are dumped, after 20 more it is killed.
std::string SpawnerTrack() {
    std::string text;
    // Locals are addressed by byte offset: the floats at 0, 4 and 8 are read together as vec3 0,
    // the spawn position, and those at 16, 20 and 24 as vec3 16, here (1, 0, 0).
    text += " local float 0\n float " + SpawnerFloat(DemoSpawnAt[0]) + "\n op assign\n";
    text += " local float 4\n float " + SpawnerFloat(DemoSpawnAt[1]) + "\n op assign\n";
    text += " local float 8\n float " + SpawnerFloat(DemoSpawnAt[2]) + "\n op assign\n";
    text += " local float 16\n float 1\n op assign\n local float 20\n float 0\n op assign\n"
            " local float 24\n float 0\n op assign\n";
    // The variable is pushed first as the target of the closing assign. This block must come
    // before the others, since they reach the copy through that variable.
    text += " var object 0\n object " + std::to_string(DemoObjectTemplateKey) +
            "\n op select\n local vec3 0\n lib 8112\n lib 8103\n op assign\n";
    text += std::string(SelectSpawnedCopy) + " local vec3 16\n lib 8180\n";
    text += std::string(SelectSpawnedCopy) + " object " + std::to_string(DemoPendulumWeightKey) +
            "\n lib 8156\n lib 4113\n";
    text += std::string(SelectSpawnedCopy) + " int " + std::to_string(DemoCopyMessageId) +
            "\n int 1\n lib 8054\n";
    text += std::string(SelectSpawnedCopy) + " int 1\n lib 8153\n";
    text += std::string(SelectSpawnedCopy) + " int 0\n lib 8153\n";
    text += SpawnerSteps("a", 10);
    // The values are gathered and dumped without a yield between them, because the stack does not
    // live through one.
    text += " var object 0\n" + std::string(SelectSpawnedCopy) + " lib 8101\n" + SelectSpawnedCopy +
            " lib 8060\n lib 4112\n";
    text += SpawnerSteps("b", 20);
    text += std::string(SelectSpawnedCopy) + " lib 8113\n";
    // The track ends by yielding to its own label for good, so the kill above runs once.
    text += "park:\n yield park\n";
    return text;
}

} // namespace

// Links one script across three packs: the script record names the model, the model names the code
// and variables, and each level goes into the next pack. The keys must match along the chain.
// Content builders in other files call it too.
void AddDemoScript(PackWriter& records, PackWriter& nested, PackWriter& deeper, std::uint32_t script,
                   std::uint32_t model, std::uint32_t code, std::uint32_t variables, const std::string& track,
                   const VariableSetWriter& set) {
    records.Record(script, AiResourceBytes(model));
    nested.Record(model, ModelItemsBytes({{code, ".ofc"}, {variables, ".ova"}}));
    deeper.Record(code, Script::Ofc(track));
    // The set arrives const, so a copy is extended with track 0, which points at the code record;
    // callers pass just the variables.
    deeper.Record(variables, VariableSetWriter(set).Track(0, code).Build());
}

DemoContent DemoObjectNativesContent() {
    DemoContent content;
    // The template stands 2 units along y from the spawn point and the spawner 2 units back along
    // x, so neither shares the copy's starting place.
    GaoWriter pattern =
        DemoPlacedObject("spawn template", DemoSpawnAt[0], DemoSpawnAt[1] + 2, DemoSpawnAt[2]);
    pattern.mask = SpawnerScriptedMask;
    pattern.stateFlags = SpawnerActiveState;
    pattern.aiModelKey = TemplateScriptKey;
    GaoWriter spawner = DemoPlacedObject("spawner", DemoSpawnAt[0] - 2, DemoSpawnAt[1], DemoSpawnAt[2]);
    spawner.mask = SpawnerScriptedMask;
    spawner.stateFlags = SpawnerActiveState;
    spawner.aiModelKey = SpawnerScriptKey;
    content.objects.push_back({DemoObjectTemplateKey, pattern.Bytes()});
    content.objects.push_back({DemoSpawnerKey, spawner.Bytes()});

    PackWriter records, nested, deeper;
    AddDemoScript(records, nested, deeper, TemplateScriptKey, TemplateModelKey, TemplateCodeKey,
                  TemplateVariablesKey, "park:\n yield park\n", VariableSetWriter().Int(0x52, 0));
    AddDemoScript(records, nested, deeper, SpawnerScriptKey, SpawnerModelKey, SpawnerCodeKey,
                  SpawnerVariablesKey, SpawnerTrack(), VariableSetWriter().Reference(SpawnerCopyName, 40, 0));
    content.records = records.Take();
    content.nestedRecords = nested.Take();
    content.deeperRecords = deeper.Take();
    return content;
}

} // namespace Karnwick::Testing
