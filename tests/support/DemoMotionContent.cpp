#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/PendulumSections.h"

namespace Karnwick::Testing {

namespace {

GaoWriter Moving(const char* name, float x, float y, float z, const ModifierChainWriter& chain) {
    GaoWriter gao = DemoPlacedObject(name, x, y, z);
    gao.mask = 0x2000;
    gao.modifierFlag = 1;
    gao.modifierChain = chain.Bytes();
    gao.stateBits = DemoStepsModifiers;
    return gao;
}

} // namespace

DemoContent DemoMotionContent() {
    namespace S = ModifierSections;
    DemoContent content;

    // Turns back and forth about its own x axis.
    ModifierChainWriter oscillation(false, DemoGame);
    oscillation.Section(42, S::Oscillation(0x1, 0.5f));
    content.objects.push_back({DemoOscillatingKey, Moving("oscillating", 4, 0, 1, oscillation).Bytes()});

    // Slides along x on a sine of one second.
    ModifierChainWriter curve(false, DemoGame);
    curve.Section(45,
                  S::KeyedCurve(DemoGame, 1, 0x10 | 0x20, 0, {}, {S::CurveSine(1, 1.0f, 1.0f, 0.0f, true)}));
    content.objects.push_back({DemoKeyedCurveKey, Moving("keyed curve", 8, 0, 1, curve).Bytes()});

    // A weight hung beside its anchor, so that it swings down under gravity.
    content.objects.push_back({DemoPendulumAnchorKey, DemoPlacedObject("pendulum anchor", 12, 0, 4).Bytes()});
    ModifierChainWriter pendulum(false, DemoGame);
    pendulum.Section(22, S::PendulumAttachment(true, {}));
    GaoWriter weight = Moving("pendulum weight", 13, 0, 4, pendulum);
    weight.mask |= 0x1000 | 0x400000; // hierarchy, attached
    weight.parentKey = DemoPendulumAnchorKey;
    weight.local[12] = 1.0f;
    content.objects.push_back({DemoPendulumWeightKey, weight.Bytes()});

    // A frame with one seat hung from its beam.
    SwingElementRecord seat;
    seat.childKey = DemoSwingSeatKey;
    seat.anchor.matrix.SetTranslation({0.0f, 0.0f, 2.0f});
    ModifierChainWriter swing(false, DemoGame);
    swing.Section(34, S::SwingSet(true, {.elements = {seat}}));
    content.objects.push_back({DemoSwingSetKey, Moving("swing set", 16, 0, 0, swing).Bytes()});
    content.objects.push_back({DemoSwingSeatKey, DemoPlacedObject("swing seat", 16, 0, 1).Bytes()});
    return content;
}

} // namespace Karnwick::Testing
