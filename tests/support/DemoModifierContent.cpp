#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ModifierChainWriter.h"

namespace Karnwick::Testing {

namespace {

// An object of the demo world carrying a modifier chain.
PackObject WithChain(std::uint32_t key, const char* name, const ModifierChainWriter& chain) {
    GaoWriter gao(false, DemoGame);
    gao.name = name;
    gao.mask = 0x2000;
    gao.modifierFlag = 1;
    gao.modifierChain = chain.Bytes();
    return {key, gao.Bytes()};
}

} // namespace

DemoContent DemoModifierContent() {
    ModifierChainWriter follower(false, DemoGame);
    follower.Section(5, ModifierSections::Follower(false))
        .Section(7, ModifierSections::ObjectLink(29, 0x0A00F00Fu), 0, /*mask=*/0x1) // masked out: dropped
        .Section(26, ModifierSections::ScaleFactors(1.0f))
        .Section(16, ModifierSections::Kind16(false, 0));
    ModifierChainWriter scaled(false, DemoGame);
    scaled.Section(26, ModifierSections::ScaleFactors(1.0f)).Section(5, ModifierSections::Follower(false));
    // The masked section's link still loads its object, so the pack holds it: a request for a key the
    // pack lacks would read past every record after it.
    GaoWriter linked(false, DemoGame);
    linked.name = "linked";
    PackWriter records;
    records.Record(0x0A00F00Fu, linked.Bytes());
    return {{WithChain(0x0A001101u, "modifier chain", follower), WithChain(0x0A001102u, "scaled", scaled)},
            records.Take(),
            {},
            {},
            {}};
}

} // namespace Karnwick::Testing
