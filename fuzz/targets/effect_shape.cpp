// The first game's effect shape section (modifier kind 11), read whole. A read consumes exactly the bytes
// its version holds and empties the run-time state; a failed read changes nothing and moves nothing.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "fx/EffectShape.h"

#include <cstring>
#include <vector>

namespace {

std::size_t ShapeSectionSize(std::uint32_t version) {
    static constexpr std::size_t Sizes[] = {20, 32, 36, 40, 72, 136, 140, 144, 148, 176};
    return version < 10 ? Sizes[version] : 188;
}

} // namespace

KARNWICK_FUZZ_READER(effect_shape) {
    namespace Shape = Engine::FX::EffectShape;
    using Karnwick::Fuzz::Check;
    // A copy of exactly the input, so that a read past its end is seen by the sanitizer.
    const std::vector<std::uint8_t> section(bytes, bytes + size);
    const std::uint8_t* begin = section.data();
    const std::uint8_t* end = begin + section.size();
    const std::uint8_t* at = begin;
    Shape::Parameters p;
    p.maxLevel = -77;
    p.pathPoints.emplace(2);
    p.runWord = 3;
    if (Shape::ReadSection(p, at, end)) {
        std::uint32_t version = 0;
        std::memcpy(&version, begin + 4, 4);
        Check(static_cast<std::size_t>(at - begin) == ShapeSectionSize(version), "the version's size");
        Check(!p.pathPoints && p.pathDirections.empty() && p.runWord == 0, "run-time state cleared");
        Check(p.mode <= 1 && p.unscale <= 1 && p.pathMode <= 1, "flag bytes");
        for (const Shape::Group& g : p.groups)
            Check(g.materialSlot <= 0xFF, "a material slot is a byte");
    } else {
        Check(at == begin, "a failed read moves nothing");
        Check(p.maxLevel == -77 && p.pathPoints && p.runWord == 3, "a failed read changes nothing");
    }
    return 0;
}
