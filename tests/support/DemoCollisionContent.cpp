#include "support/DemoContent.h"
#include "support/DemoFolder.h"

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t FloorShapeSetKey = 0x0A001210u;
constexpr std::uint32_t FloorMeshKey = 0x0A001211u;

} // namespace

DemoContent DemoCollisionContent() {
    // The floor: one mesh part, a flat square 8 units wide at height 0, with one grid cell. Its stored
    // volume is empty: the load makes it from the mesh.
    GaoWriter floor(false, DemoGame);
    floor.name = "floor";
    floor.mask = 0x100;
    floor.box = {};
    floor.shapeSetKey = FloorShapeSetKey;
    // The body: a dynamic object resting on the floor (its box reaches down to height 0).
    GaoWriter body(false, DemoGame);
    body.name = "body";
    body.mask = 0x1000 | 0x4;
    body.world[14] = DemoBodyRestHeight;
    body.box = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};

    // The pack streams, so the mesh is in the compact layout.
    PackWriter records, nested;
    records.Record(FloorShapeSetKey, ShapeSetBytes(255, 0, {FloorMeshKey}));
    nested.Record(FloorMeshKey, MeshShapeBytes(NoResource, {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}},
                                               {{0, 1, 2}, {0, 2, 3}}, 0, /*full=*/false, /*grid=*/true));
    return {
        {{DemoFloorKey, floor.Bytes()}, {DemoBodyKey, body.Bytes()}}, records.Take(), nested.Take(), {}, {}};
}

} // namespace Karnwick::Testing
