#include "support/AiResources.h"
#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ScriptAssembler.h"

#include <string>

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t FloorShapeSetKey = 0x0A001210u;
constexpr std::uint32_t FloorMeshKey = 0x0A001211u;
constexpr std::uint32_t BodyScriptKey = 0x0A001220u;
constexpr std::uint32_t BodyModelKey = 0x0A001221u;
constexpr std::uint32_t BodyCodeKey = 0x0A001222u;
constexpr std::uint32_t BodyVariablesKey = 0x0A001223u;
constexpr std::uint32_t BodyVolumesKey = 0x0A001230u;
constexpr std::uint32_t BodyVolumeTableKey = 0x0A001231u;

// Track 0 of the body's script: the body becomes reference object 0 (the player the deck music trigger
// watches), its dynamics flags gain the gravity block and swept motion, its gravity points down (built in
// local 0 from three floats). After DemoBodyProbeSteps steps it casts down at the floor, runs an edge query
// around itself into set 0 and asks whether it rests; the debug sphere native dumps the object hit, the
// set's hit count and the answer. Then the track parks on a yield of its own.
std::string BodyScriptTrack() {
    const std::string flags = std::to_string(static_cast<std::int32_t>(DemoBodyDynamicsFlags));
    std::string text = " int 0\n lib 6031\n"
                       " local int 12\n int " +
                       flags +
                       "\n int 0\n lib 10003\n op assign\n"
                       " local float 0\n float 0\n op assign\n local float 4\n float 0\n op assign\n"
                       " local float 8\n float " +
                       std::to_string(DemoBodyGravity) +
                       "\n op assign\n"
                       " local vec3 0\n lib 10006\n";
    for (int i = 0; i < DemoBodyProbeSteps; ++i)
        text += " yield s" + std::to_string(i) + "\ns" + std::to_string(i) + ":\n";
    // The cast's direction (local 16) and the query's offset (local 32).
    text += " local float 16\n float 0\n op assign\n local float 20\n float 0\n op assign\n"
            " local float 24\n float -4\n op assign\n"
            " local float 32\n float 0\n op assign\n local float 36\n float 0\n op assign\n"
            " local float 40\n float 0\n op assign\n";
    text += " lib 8101\n local vec3 16\n int 256\n int 0\n int 0\n int 1\n lib 11010\n"
            " local int 48\n int 0\n local vec3 32\n float 2\n lib 11161\n op assign\n"
            " int 0\n lib 11162\n lib 11185\n lib 4112\n";
    text += "park:\n yield park\n";
    return text;
}

} // namespace

DemoContent DemoCollisionContent() {
    // The floor: one mesh part, a flat square 8 units wide at height 0, with one grid cell. Its stored
    // volume is empty: the load makes it from the mesh.
    GaoWriter floor(false, DemoGame);
    floor.name = "floor";
    floor.mask = 0x100;
    floor.box = {};
    floor.shapeSetKey = FloorShapeSetKey;
    // The body: a dynamic object above the floor (its box reaches half a unit down) with one collider
    // sphere of that radius from its volume record, and a script that gives it gravity, so that it falls,
    // lands and rests.
    GaoWriter body(false, DemoGame);
    body.name = "body";
    body.mask = 0x1000 | 0x4 | 0x200 | 0x2000 | 0x20;
    body.world[14] = DemoBodyStartHeight;
    body.box = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    body.aiModelKey = BodyScriptKey;
    body.volumeKey = BodyVolumesKey;
    body.stateFlags = 0x40000; // takes part in the updates: its script runs from the first step

    // The pack streams, so the mesh and the volume table are in the compact layout. Each list holds its
    // records in the order the load asks for them: the body's script resource before its volume record.
    PackWriter records, nested, deeper;
    records.Record(FloorShapeSetKey, ShapeSetBytes(255, 0, {FloorMeshKey}));
    records.Record(BodyScriptKey, AiResourceBytes(BodyModelKey));
    records.Record(BodyVolumesKey, WordList({BodyVolumeTableKey}));
    nested.Record(FloorMeshKey, MeshShapeBytes(NoResource, {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}},
                                               {{0, 1, 2}, {0, 2, 3}}, 0, /*full=*/false, /*grid=*/true));
    nested.Record(BodyModelKey, ModelItemsBytes({{BodyCodeKey, ".ofc"}, {BodyVariablesKey, ".ova"}}));
    nested.Record(BodyVolumeTableKey, SphereVolumeTableBytes(false, {{0, 0, 0, DemoBodyRestHeight}}));
    deeper.Record(BodyCodeKey, Script::Ofc(BodyScriptTrack()));
    deeper.Record(BodyVariablesKey, VariableSetWriter().Int(0x51, 0).Track(0, BodyCodeKey).Build());
    return {{{DemoFloorKey, floor.Bytes()}, {DemoBodyKey, body.Bytes()}},
            records.Take(),
            nested.Take(),
            deeper.Take(),
            {}};
}

} // namespace Karnwick::Testing
