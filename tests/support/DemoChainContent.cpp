#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/HangingChainKit.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "world/components/framework/Modifier.h"
#include "world/components/hangingchain/ConstraintController.h"

namespace Karnwick::Testing {

namespace {

namespace C = Engine::World::Components;

// Setting bit 4 of the behaviour header: the frame update steps the object's modifiers.
constexpr std::uint16_t ChainOwnerStepsModifiers = 0x10;
// Mask bits of the owner: hierarchy, behaviour, child list, the children given as objects.
constexpr std::uint32_t ChainOwnerMask = 0x1000 | 0x2000 | 0x200000 | 0x1000000;
// A child bound by its own world transform rather than one of its child transforms.
constexpr std::uint32_t ChainLinkWholeObject = 0xFFFFFFFFu;

constexpr float ChainOwnerX = 20.0f;
constexpr float ChainOwnerZ = 4.0f;

GaoWriter ChainLinkObject(const char* name, float x, float z) {
    GaoWriter gao(false, DemoGame);
    gao.name = name;
    gao.world[12] = x;
    gao.world[14] = z;
    return gao;
}

} // namespace

DemoContent DemoChainContent() {
    namespace S = ModifierSections;
    DemoContent content;

    // The first link is pinned under the owner; the others start level with it, a segment apart, and
    // fall into a hanging line while the owner turns back and forth.
    ChainSection section;
    section.points = {{C::ChainPinnedPoint, 0}};
    for (std::uint32_t i = 1; i < DemoChainLinkKeys.size(); ++i)
        section.points.emplace_back(C::ChainFreePoint, i);
    ModifierChainWriter chain(false, DemoGame);
    chain.Section(42, S::Oscillation(0x1, 0.5f));
    chain.Section(C::HangingChainKind, HangingChainSection(section, DemoGame), C::ModifierAlternatePass);

    GaoWriter owner = ChainLinkObject("chain owner", ChainOwnerX, ChainOwnerZ);
    owner.mask = ChainOwnerMask;
    owner.modifierFlag = 1;
    owner.modifierChain = chain.Bytes();
    owner.stateBits = ChainOwnerStepsModifiers;
    for (std::uint32_t key : DemoChainLinkKeys)
        owner.childPairs.emplace_back(key, ChainLinkWholeObject);
    content.objects.push_back({DemoChainOwnerKey, owner.Bytes()});

    for (std::size_t i = 0; i < DemoChainLinkKeys.size(); ++i)
        content.objects.push_back(
            {DemoChainLinkKeys[i],
             ChainLinkObject("chain link", ChainOwnerX + section.segmentLength * static_cast<float>(i),
                             ChainOwnerZ - 1.0f)
                 .Bytes()});
    return content;
}

} // namespace Karnwick::Testing
