/*
 * Folds alternative flag bits into one bit and lets some bits cancel others, in steps that each
 * work on the previous result.
 */
#include "resources/textures/GraphicFlags.h"

namespace Engine::Resource {
namespace {

constexpr std::uint32_t FlagBit(int n) {
    return 1u << n;
}

std::uint32_t SetFlagBit(std::uint32_t word, int n, bool on) {
    return on ? word | FlagBit(n) : word & ~FlagBit(n);
}

} // namespace

std::uint32_t MapGraphicFlags(std::uint32_t w) {
    w = SetFlagBit(w, 12, (w & (FlagBit(12) | FlagBit(13))) && !(w & FlagBit(14)));
    w = SetFlagBit(w, 15, (w & (FlagBit(15) | FlagBit(16))) != 0);
    w = SetFlagBit(w, 4, (w & (FlagBit(4) | FlagBit(6))) != 0);
    // Uses bit 4 as just rewritten, so an incoming bit 6 also clears bit 2.
    w = SetFlagBit(w, 2, (w & (FlagBit(2) | FlagBit(5))) && !(w & FlagBit(4)));
    if (w & FlagBit(9))
        w &= ~FlagBit(7);
    if (w & FlagBit(10))
        w &= ~FlagBit(8);
    return w;
}

} // namespace Engine::Resource
