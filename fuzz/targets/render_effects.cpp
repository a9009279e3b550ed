// Kind-28 render-effect sections: the dissolve (sub-type 0) and the palette fades (sub-types 4 and 5).
// The input is the section's version word and then its bytes after the three header words; the choice
// byte picks the sub-type (choice % 3: 0, 4 or 5) and the layout (choice / 3 odd: compact). A read stays
// within the section, keeps only finite floats and a bone list that the bytes held, and a failed read
// moves nothing and leaves the earlier content as it was.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/PaletteFade.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Karnwick::Fuzz::Check;
namespace D = Engine::FX::Dissolve;
namespace PF = Engine::FX::PaletteFade;

void CheckDissolve(const D::Controller& c, std::size_t bytes) {
    Check(std::isfinite(c.duration) && std::isfinite(c.fadeOutDuration) && std::isfinite(c.levelOffset),
          "finite dissolve times");
    if (!c.bones)
        return;
    Check(c.bones->size() <= bytes / 32, "no more bones than the bytes held");
    for (const D::Bone& bone : *c.bones)
        Check(std::isfinite(bone.threshold) && std::isfinite(bone.endLevel) && bone.axis < 3,
              "finite bones with an axis row");
}

} // namespace

KARNWICK_FUZZ_READER(render_effects) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    if (input.data.size() < 4)
        return 0;
    std::uint32_t version = 0;
    std::memcpy(&version, input.data.data(), 4);
    static constexpr std::uint32_t SubTypes[3] = {0, 4, 5};
    const std::uint32_t subType = SubTypes[input.choice % 3];
    const bool compact = (input.choice / 3u) % 2u == 1u;
    // A copy of exactly the section's bytes, so that a read past its end is seen by the sanitizer.
    const std::vector<std::uint8_t> section(input.data.begin() + 4, input.data.end());
    const std::uint8_t* begin = section.data();
    const std::uint8_t* end = begin + section.size();
    const std::uint8_t* at = begin;
    if (subType == 0) {
        D::Controller controller;
        controller.duration = 5.0f;
        std::uint32_t keys[4] = {};
        const bool read = D::ReadSection(controller, version, compact, at, end, keys);
        Check(at >= begin && at <= end, "the cursor stays within the section");
        if (read)
            CheckDissolve(controller, section.size());
        else
            Check(at == begin && controller.duration == 5.0f && !controller.bones,
                  "a failed section moves nothing and keeps the controller");
        return 0;
    }
    PF::Effect effect = PF::Create(77, subType);
    const bool read = PF::ReadSection(effect, version, 1, subType, at, end);
    Check(at >= begin && at <= end, "the cursor stays within the section");
    if (read)
        Check(std::isfinite(effect.duration) && effect.id == 1 && effect.state == PF::Idle,
              "a read fade is finite and idle");
    else
        Check(at == begin && effect.id == 77, "a failed section moves nothing and keeps the fade");
    return 0;
}
