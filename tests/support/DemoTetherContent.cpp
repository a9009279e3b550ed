#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/TetherFixtures.h"

namespace Karnwick::Testing {

namespace {

// Setting bit 4 of the behaviour header: the frame update steps the object's modifiers.
constexpr std::uint16_t TetherStepsModifiers = 0x10;

GaoWriter PlacedTetherObject(const char* name, float x, float y, float z) {
    GaoWriter gao(false, DemoGame);
    gao.name = name;
    gao.world[12] = x;
    gao.world[13] = y;
    gao.world[14] = z;
    return gao;
}

} // namespace

DemoContent DemoTetherContent() {
    DemoContent content;

    // The owner lists its three child objects; the tether pins the first and hangs the other two below it,
    // started off to the side so that they fall and swing.
    GaoWriter owner = PlacedTetherObject("tether owner", 20, 0, 4);
    owner.mask = 0x1000 | 0x200000 | 0x1000000 | 0x2000;
    owner.childPairs = {{DemoTetherTopKey, 0}, {DemoTetherMiddleKey, 0}, {DemoTetherEndKey, 0}};
    TetherSection section;
    section.points = {{1, 0}, {0, 1}, {0, 2}};
    section.links = {{0, 1, 1.0f}, {1, 2, 1.0f}};
    ModifierChainWriter chain(false, DemoGame);
    chain.Section(18, TetherSectionBytes(section, /*full=*/false, DemoGame));
    owner.modifierFlag = 1;
    owner.modifierChain = chain.Bytes();
    owner.stateBits = TetherStepsModifiers;
    content.objects.push_back({DemoTetherTopKey, PlacedTetherObject("tether top", 20, 0, 4).Bytes()});
    content.objects.push_back({DemoTetherMiddleKey, PlacedTetherObject("tether middle", 21, 0, 4).Bytes()});
    content.objects.push_back({DemoTetherEndKey, PlacedTetherObject("tether end", 22, 0, 4).Bytes()});
    content.objects.push_back({DemoTetherOwnerKey, owner.Bytes()});

    // A box beside the hanging points: an object whose volume is a unit cube.
    GaoWriter box = PlacedTetherObject("tether box", 20, 1.5f, 2);
    box.mask = 0x1000;
    box.box = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    content.objects.push_back({DemoTetherBoxKey, box.Bytes()});
    return content;
}

} // namespace Karnwick::Testing
