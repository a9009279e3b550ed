/*
 * Applies a pair of masks to six separate flag bytes; a bit named in both masks ends as 1.
 */
#include "ai/instances/FlagMasks.h"

namespace Engine::AI {

void ApplyFlagMasks(std::uint8_t (&bytes)[6], std::uint32_t setMask, std::uint32_t clearMask) {
    for (int i = 0; i < 6; ++i) {
        if (setMask & FlagMaskBits[i])
            bytes[i] = 1;
        else if (clearMask & FlagMaskBits[i])
            bytes[i] = 0;
    }
}

} // namespace Engine::AI
