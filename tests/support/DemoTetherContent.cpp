#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/TetherFixtures.h"

namespace Karnwick::Testing {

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

    // A box beside the hanging points: an object whose volume is a unit cube.
    GaoWriter box = DemoPlacedObject("tether box", 20, 1.5f, 2);
    box.mask = 0x1000;
    box.box = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    content.objects.push_back({DemoTetherBoxKey, box.Bytes()});
    return content;
}

} // namespace Karnwick::Testing
