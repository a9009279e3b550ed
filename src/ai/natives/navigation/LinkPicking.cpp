/*
 * Chooses one link from a list by random draw, lowest length or best direction. The functions keep
 * no state and return pointers into the caller's list, so a result is valid only as long as that
 * list.
 */
#include "ai/natives/navigation/LinkPicking.h"

#include "navigation/ObjectAccess.h"

namespace Engine::AI::Natives::NavigationLinks {

const Navigation::Link* RandomLink(std::span<const Navigation::Link> links, std::uint32_t r) {
    const std::uint64_t count = links.size();
    if (count == 0 || count >= (std::uint64_t{1} << 31))
        return nullptr;
    // With 5 links, draw 16384 gives 81920 / 32767 = 2, and the top draw 32767 gives 5, which is
    // brought back to 4.
    std::uint64_t i = static_cast<std::uint64_t>(r) * count / 0x7FFFu;
    if (i == count)
        --i;
    return &links[i];
}

const Navigation::Link* CheapestLink(std::span<const Navigation::Link> links) {
    const Navigation::Link* best = nullptr;
    for (const Navigation::Link& link : links)
        if (!best || link.length < best->length)
            best = &link;
    return best;
}

const Navigation::Link* LinkAlong(std::span<const Navigation::Link> links, std::uint32_t mask,
                                  const Math::Vec3& from, const Math::Vec3& direction) {
    const Navigation::Link* best = nullptr;
    // Below -1, the lowest dot product of two unit vectors, so a link pointing straight away can
    // still be chosen.
    float bestScore = -2.0f;
    for (const Navigation::Link& link : links) {
        if (!link.target)
            break;
        if (mask != 0 && (link.mask & mask) == 0)
            continue;
        const Math::Vec3 towards = Math::Normalize3(Navigation::ObjectPosition(*link.target) - from);
        const float score = Math::Dot(towards, direction);
        if (score > bestScore) {
            bestScore = score;
            best = &link;
        }
    }
    return best;
}

} // namespace Engine::AI::Natives::NavigationLinks
