#include "support/RaceWorldKit.h"

#include "archive/ResourceKeys.h"
#include "multiplayer/NativeWatch.h"
#include "multiplayer/RaceRules.h"
#include "multiplayer/RaceTracker.h"
#include "support/AiResources.h"
#include "support/ObjectResourceWriters.h"
#include "support/WorldPackWriters.h"

#include <array>
#include <string>

namespace Karnwick::Testing {
namespace {

namespace mp = Engine::Multiplayer;

constexpr int GameIndex = 2;
// Flag words: a behaviour section with an AI model, and the inbox with them.
constexpr std::uint32_t ScriptedMask = 0x2000u | 0x20u;
constexpr std::uint32_t ListeningMask = ScriptedMask | 0x8000u;
// The natives the scripts use.
constexpr int LoadWorldNative = 8006;
constexpr int AddStreamingZoneNative = 8026;
constexpr int CountMessagesNative = 8060;
constexpr int TakeLastMessageNative = 8051;
constexpr int UiCommandNative = 16186;
constexpr std::uint32_t StartMapRequest = 1001;
constexpr int ReturnToFrontEndCommand = 4;
constexpr std::uint32_t ZoneEnteredMessage = 206;
constexpr int ActivateSlotNative = 8001;
// Where a message's id and argument lie in the record the script copies into its locals.
constexpr int MessageIdOffset = 40;
constexpr int MessageArgumentOffset = 44;

std::string Lib(int id) {
    return " lib " + std::to_string(id) + "\n";
}
std::string Int(std::int64_t value) {
    return " int " + std::to_string(value) + "\n";
}

// A scripted object: its record and its AI resource, model, code and variables (keys base to base + 3),
// written level by level as a world load asks for them.
struct ScriptedObject {
    std::uint32_t key;
    std::uint32_t base;
    std::uint32_t mask;
    std::string code;
    VariableSetWriter variables;
};

// The pack of one world: its plain objects and its scripted objects, then the scripted objects' AI
// resources, models, code and variables, each depth in the order the load asks for them.
std::vector<std::uint8_t> WorldWithScripts(std::uint32_t worldKey, std::vector<PackObject> objects,
                                           const std::vector<ScriptedObject>& scripted) {
    std::array<ScriptResources, 3> levels;
    for (const ScriptedObject& s : scripted) {
        GaoWriter gao(false, GameIndex);
        gao.mask = s.mask;
        gao.aiModelKey = s.base;
        objects.push_back({s.key, gao.Bytes()});
        levels[0].Resource(s.base, s.base + 1);
        levels[1].Items(s.base + 1, {{s.base + 2, ".ofc"}, {s.base + 3, ".ova"}});
        VariableSetWriter variables = s.variables;
        levels[2].Code(s.base + 2, s.code).Variables(s.base + 3, variables.Track(0, s.base + 2));
    }
    std::vector<std::uint8_t> pack = WorldPackBytes(worldKey, objects);
    for (const ScriptResources& level : levels) {
        const std::vector<std::uint8_t> bytes = level.Pack().Take();
        pack.insert(pack.end(), bytes.begin(), bytes.end());
    }
    return pack;
}

// A level: a list pack naming its one world.
void AddLevel(MainArchiveWriter& archive, std::uint32_t levelKey, std::uint32_t worldKey,
              std::vector<std::uint8_t> worldPack) {
    archive.Pack(Engine::Resource::NormalizeKey(worldKey), worldPack);
    AddListPack(archive, levelKey, WorldListWriter().World(worldKey));
}

// The section controller reports its section complete on every step (the tracker takes a report once).
// Before the course's last section it first places the zone toward the next level for the zone's owner
// (on its second step: on its first, the load has not placed the owner in its world yet), naming itself
// as the object told of the entry.
std::string ControllerCode(const mp::RaceSection& section, const mp::RaceSection* next) {
    const std::string report = "report:\n var int 4\n" + Int(mp::ProgressCode | mp::RaceSectionSteps) +
                               Int(RaceCommandGroup) + Lib(UiCommandNative) + " op assign\n yield report\n";
    if (!next)
        return report;
    return " yield place\nplace:\n var int 8\n object " + std::to_string(section.keyB) +
           "\n op wordassign\n" + Int(RaceSectionWorldRecordKey(*next)) + Int(RaceSectionLevelKey(*next)) +
           " var int 8\n" + Int(1) + Int(0) + " object " + std::to_string(next->worldKey) + "\n op select\n" +
           Lib(AddStreamingZoneNative) + report;
}

// A message taken from the inbox of the object of a key into the locals (nothing when it has none or is
// not loaded: then on to `empty`), its id pushed.
std::string TakeMessage(std::uint32_t key, const std::string& empty) {
    const std::string select = Int(key) + " op select\n";
    return select + Lib(CountMessagesNative) + " ifzero " + empty + "\n" + select + " local record 0\n" +
           Lib(TakeLastMessageNative) + " op wholeassign\n local int " + std::to_string(MessageIdOffset) +
           "\n";
}

// The message's argument pushed from the locals.
std::string MessageArgument() {
    return " local int " + std::to_string(MessageArgumentOffset) + "\n";
}

// The return to the front end's pages (UI command 4).
std::string ReturnToFrontEnd() {
    return " var int 0\n" + Int(ReturnToFrontEndCommand) + Int(0) + Lib(UiCommandNative) + " op assign\n";
}

// The front-end controller's script: it reads its inbox on every step, and a start request (1001) whose
// map number is a named course's first section's loads that section's level. The load replaces the front
// end's world, and with it the controller: it is the last thing the controller does.
std::string FrontEndControllerCode(const std::vector<std::string_view>& courses) {
    std::string code = "listen:\n" + TakeMessage(RaceFrontEndControllerKey, "idle") + Int(StartMapRequest) +
                       " op eq\n ifzero listen\n";
    int label = 0;
    for (const std::string_view id : courses) {
        const mp::Course* course = mp::FindCourse(id);
        if (!course)
            continue;
        const mp::RaceSection& first = mp::SectionTable()[course->Route()[0]];
        const std::string skip = "map" + std::to_string(label++);
        code += MessageArgument() + Int(first.hookValue) + " op eq\n ifzero " + skip + "\n" +
                Int(RaceSectionLevelKey(first)) + Lib(LoadWorldNative) + skip + ":\n";
    }
    return code + " jump listen\nidle:\n yield listen\n";
}

// The in-game controller's script: a request to leave the level (0) returns to the front end's pages and
// loads the front end's level. The load replaces the controller's world, so the return comes first.
std::string InGameControllerCode() {
    return "listen:\n" + TakeMessage(RaceInGameControllerKey, "idle") + Int(0) + " op eq\n ifzero listen\n" +
           ReturnToFrontEnd() + Int(RaceFrontEndLevelKey) + Lib(LoadWorldNative) +
           " jump listen\nidle:\n yield listen\n";
}

} // namespace

std::string RaceWorldScript(const std::vector<std::string_view>& courses) {
    // The front end's level (the front-end controller's world), then the return to the front end's pages.
    std::string code = Int(RaceFrontEndLevelKey) + Lib(LoadWorldNative) + Int(0) + Lib(ActivateSlotNative) +
                       ReturnToFrontEnd();
    std::vector<std::uint32_t> zoneControllers;
    for (const std::string_view id : courses)
        if (const mp::Course* course = mp::FindCourse(id)) {
            const std::span<const std::uint8_t> route = course->Route();
            for (std::size_t i = 0; i + 1 < route.size(); ++i)
                zoneControllers.push_back(mp::SectionTable()[route[i]].keyB);
        }
    for (std::size_t i = 0; i < zoneControllers.size(); ++i) {
        const std::string here = "zone" + std::to_string(i);
        code += here + ":\n" + TakeMessage(zoneControllers[i], "zone" + std::to_string(i + 1)) +
                Int(ZoneEnteredMessage) + " op eq\n ifzero " + here + "\n" + MessageArgument() +
                Lib(LoadWorldNative) + " jump " + here + "\n";
    }
    return code + "zone" + std::to_string(zoneControllers.size()) + ":\n yield zone0\n";
}

std::uint32_t RaceSectionLevelKey(const mp::RaceSection& section) {
    return section.currentWorldKey;
}

std::uint32_t RaceSectionWorldRecordKey(const mp::RaceSection& section) {
    return section.currentWorldKey + 0x01000000u;
}

void AddRaceCourse(MainArchiveWriter& archive, const mp::Course& course) {
    const std::span<const std::uint8_t> route = course.Route();
    for (std::size_t i = 0; i < route.size(); ++i) {
        const mp::RaceSection& section = mp::SectionTable()[route[i]];
        const mp::RaceSection* next = i + 1 < route.size() ? &mp::SectionTable()[route[i + 1]] : nullptr;
        std::vector<PackObject> plain{{section.keyA, GaoWriter(false, GameIndex).Bytes()}};
        if (next)
            plain.push_back({next->worldKey, GaoWriter(false, GameIndex).Bytes()});
        const std::uint32_t base = 0x0D000000u + static_cast<std::uint32_t>(route[i]) * 0x100u;
        const std::vector<ScriptedObject> scripted{
            {section.keyB, base, ListeningMask, ControllerCode(section, next),
             VariableSetWriter().Int(mp::ControllerBusyVariable, 0).Int(0x51, 0).Int(0x52, 0)},
            {RaceInGameControllerKey, base + 0x10u, ListeningMask, InGameControllerCode(),
             VariableSetWriter().Int(0x51, 0)}};
        const std::uint32_t world = RaceSectionWorldRecordKey(section);
        AddLevel(archive, RaceSectionLevelKey(section), world, WorldWithScripts(world, plain, scripted));
    }
}

void AddRaceFrontEnd(MainArchiveWriter& archive, const std::vector<std::string_view>& courses) {
    const ScriptedObject controller{RaceFrontEndControllerKey, 0x0C000040u, ListeningMask,
                                    FrontEndControllerCode(courses), VariableSetWriter().Int(0x51, 0)};
    AddLevel(archive, RaceFrontEndLevelKey, RaceFrontEndWorldKey,
             WorldWithScripts(RaceFrontEndWorldKey, {}, {controller}));
}

} // namespace Karnwick::Testing
