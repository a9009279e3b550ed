// Seeds of the kind-28 render-effect sections: the dissolve in each layout of its versions with bones,
// and the palette fades of sub-types 4 and 5 in each version (fuzz/targets/render_effects.cpp).
#include "seeds/SeedWriter.h"
#include "support/ByteWriter.h"
#include "support/RenderEffectSections.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

// The version goes in front as a 32-bit word. The part is already laid out for a version, so
// callers must pass the same number to both.
std::vector<std::uint8_t> WithVersion(std::uint32_t version, const std::vector<std::uint8_t>& part) {
    ByteWriter out;
    out.U32(version).Bytes(part);
    return out.Data();
}

} // namespace

void WriteRenderEffectSeeds(SeedWriter& out) {
    DissolveBoneFields bone;
    bone.threshold = 20.0f;
    // Only the first of the seven links differs from 255.
    bone.links = {1, 255, 255, 255, 255, 255, 255};
    bone.flagByte = 0x21;
    bone.endLevel = 200.0f;
    bone.axisLength = 1.0f;
    // The second bone keeps its default values, so each section holds a filled bone and a default
    // one.
    const DissolveFields dissolve{.flags = 0xB, .keys = {1, 2, 3, 4}, .bones = {bone, DissolveBoneFields{}}};
    // Eight versions in two layouts give 16 seeds. The choice byte is 0 for full and 3 for
    // compact, since 1 and 2 belong to the fades below.
    for (std::uint32_t version : {0u, 4u, 8u, 10u, 13u, 14u, 15u, 17u})
        for (bool compact : {false, true})
            out.Add("render_effects",
                    "dissolve-v" + std::to_string(version) + (compact ? "-compact" : "-full"),
                    WithVersion(version, DissolvePart(version, compact, dissolve)),
                    static_cast<std::uint8_t>(compact ? 3 : 0));
    // The alpha of 300 is more than a byte can hold.
    const PaletteFadeFields fade{.duration = 2.0f, .listIndex = 1, .highAlpha = 300, .count = 3, .linkId = 2};
    // Sub-type 4 takes choice 1 and sub-type 5 takes choice 2, which makes ten fade seeds.
    for (std::uint32_t subType : {4u, 5u})
        for (std::uint32_t version : {17u, 18u, 19u, 20u, 24u})
            out.Add("render_effects", "fade" + std::to_string(subType) + "-v" + std::to_string(version),
                    WithVersion(version, PaletteFadePart(subType, version, fade)),
                    static_cast<std::uint8_t>(subType == 4 ? 1 : 2));
}

} // namespace Karnwick::Fuzz
