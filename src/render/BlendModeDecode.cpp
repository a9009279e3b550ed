/*
 * Splits a render-mode word into a four-bit kind and two modifier bits and maps them to a mode
 * number, with the game index deciding which kinds exist. In any game, 0x31080 gives kind 3 with
 * both bits set, so mode 11.
 */
#include "render/BlendModeDecode.h"

namespace Engine::Render {

DecodedBlendMode DecodeBlendMode(int gameIndex, std::uint32_t word) {
    const std::uint32_t kind = (word >> 16) & 15;
    const bool h = (word & 0x1000) != 0;
    const bool a = (word & 0x80) != 0;
    const bool first = gameIndex == 0;
    DecodedBlendMode out{0, true, true};
    switch (kind) {
    case 0:
        out.mode = 0;
        break;
    case 1:
        // Still a valid result: the mode stays 0 and only the blend flag is dropped.
        if (first && h)
            out.carriesFactors = false;
        else
            out.mode = a ? 2 : 1;
        break;
    case 2:
        out.mode = h ? 7 : 6;
        break;
    case 3:
        out.mode = h ? (a ? 11 : 10) : (a ? 9 : 8);
        break;
    case 4:
        out.mode = 3;
        break;
    case 5:
    case 15:
        out.mode = 13;
        break;
    case 6:
        out.mode = h ? 5 : 4;
        break;
    case 7:
        // An empty result has valid false, unlike out, which starts as valid with factors.
        if (!first)
            return {};
        out.mode = a ? 13 : 12;
        break;
    case 10:
    case 11:
    case 13:
        if (first)
            return {};
        out.mode = kind == 10 ? 15 : kind == 11 ? 16 : 14;
        break;
    case 12:
    case 14:
        if (first)
            return {};
        out.mode = a ? 13 : 12;
        break;
    default: // 8, 9
        return {};
    }
    return out;
}

} // namespace Engine::Render
