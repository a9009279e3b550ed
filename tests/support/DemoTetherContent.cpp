#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/TetherFixtures.h"

namespace Karnwick::Testing {

namespace {

// The eight corners of a unit cube about the origin (bit 0: +x, bit 1: +y, bit 2: +z) and its twelve
// triangles, wound to face outwards.
std::vector<std::array<float, 3>> UnitCubeCorners() {
    std::vector<std::array<float, 3>> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    return corners;
}

std::vector<std::array<std::uint16_t, 3>> UnitCubeFaces() {
    return {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
}

} // namespace

DemoContent DemoTetherContent() {
    DemoContent content;

    // The owner lists its three child objects; the tether pins the first and hangs the other two below it,
    // started off to the side so that they fall and swing.
    GaoWriter owner = DemoPlacedObject("tether owner", 20, 0, 4);
    owner.mask = 0x1000 | 0x200000 | 0x1000000 | 0x2000;
    owner.childPairs = {{DemoTetherTopKey, 0}, {DemoTetherMiddleKey, 0}, {DemoTetherEndKey, 0}};
    TetherSection section;
    section.points = {{1, 0}, {0, 1}, {0, 2}};
    section.links = {{0, 1, 1.0f}, {1, 2, 1.0f}};
    ModifierChainWriter chain(false, DemoGame);
    chain.Section(18, TetherSectionBytes(section, /*full=*/false, DemoGame));
    owner.modifierFlag = 1;
    owner.modifierChain = chain.Bytes();
    owner.stateBits = DemoStepsModifiers;
    content.objects.push_back({DemoTetherTopKey, DemoPlacedObject("tether top", 20, 0, 4).Bytes()});
    content.objects.push_back({DemoTetherMiddleKey, DemoPlacedObject("tether middle", 21, 0, 4).Bytes()});
    content.objects.push_back({DemoTetherEndKey, DemoPlacedObject("tether end", 22, 0, 4).Bytes()});
    content.objects.push_back({DemoTetherOwnerKey, owner.Bytes()});

    // A box beside the hanging points: a unit cube volume with a closed mesh part of its six faces.
    GaoWriter box = DemoPlacedObject("tether box", 20, 1.5f, 2);
    box.mask = 0x1000 | 0x100;
    box.box = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    box.shapeSetKey = DemoTetherBoxShapeSetKey;
    content.objects.push_back({DemoTetherBoxKey, box.Bytes()});
    PackWriter records, nested;
    records.Record(DemoTetherBoxShapeSetKey, ShapeSetBytes(255, 0, {DemoTetherBoxMeshKey}));
    nested.Record(DemoTetherBoxMeshKey, MeshShapeBytes(NoResource, UnitCubeCorners(), UnitCubeFaces(), 0,
                                                       /*full=*/false, /*grid=*/true));
    content.records = records.Take();
    content.nestedRecords = nested.Take();
    return content;
}

} // namespace Karnwick::Testing
