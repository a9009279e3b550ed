// Modifier chains for game-object fixtures: the framing (first kind, then per section the flag word, the
// optional mask, the payload and the next kind, ended by 0xFFFFFFFF) and one helper per inline kind that
// writes a section payload in the full or compact layout.
//
//   ModifierChainWriter chain(/*full=*/true, /*game=*/1);
//   chain.Section(7, ModifierSections::ObjectLink(29, 0x1234), 0, /*mask=*/0x1);   // masked: dropped
//   chain.Section(5, ModifierSections::Follower(true));
//   gao.modifierFlag = 1;
//   gao.modifierChain = chain.Bytes();
#pragma once

#include "support/ByteWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

class ModifierChainWriter {
public:
    ModifierChainWriter(bool full, int game) : full_(full), game_(game) {}

    // A section of the kind with its flag word; a mask (second and third game) sets flag bit 29 and
    // follows the flag word.
    ModifierChainWriter& Section(std::uint32_t kind, const std::vector<std::uint8_t>& payload,
                                 std::uint32_t flags = 0, std::optional<std::uint32_t> mask = {});
    std::vector<std::uint8_t> Bytes() const;
    // Where section i's payload begins, counted from the start of the chain.
    std::size_t PayloadOffset(std::size_t index) const;

    bool Full() const { return full_; }
    int Game() const { return game_; }

private:
    struct Entry {
        std::uint32_t kind;
        std::uint32_t flags;
        std::optional<std::uint32_t> mask;
        std::vector<std::uint8_t> payload;
    };
    bool full_;
    int game_;
    std::vector<Entry> entries_;
};

namespace ModifierSections {

// Kind 5: one ignored word in the full layout, nothing in the compact one.
std::vector<std::uint8_t> Follower(bool full);
// Kind 6: option word, texture key and shadow parameter word (68 bytes full, 53 compact); in the third
// game option bit 9 adds the extension word and what it announces.
std::vector<std::uint8_t> Shadow(bool full, std::uint32_t options, std::uint32_t textureKey,
                                 std::uint32_t parameter, std::uint32_t extension = 0);
// Kind 7: version (a child slot follows from version 29), mode, value, link id, object key.
std::vector<std::uint8_t> ObjectLink(std::uint32_t version, std::uint32_t key, std::int32_t linkId = -1,
                                     std::int32_t childSlot = 3);
// Kind 32, a halo: mode, occlusion size and halo size (each followed by an ignored word below mode 3), the
// pull towards the camera, the offset, the two flicker intensities and the graphic key (none: 0xFFFFFFFF).
struct HaloSection {
    std::uint32_t mode = 3;
    float occlusionSize = 0.3f;
    float haloSize = 4.0f;
    float pull = 1.0f;
    float offset[3] = {};
    float lowIntensity = 255.0f;
    float highIntensity = 255.0f;
    std::uint32_t graphicKey = 0xFFFFFFFFu;
};
std::vector<std::uint8_t> Halo(const HaloSection& halo);
// Kind 13: the three rates.
std::vector<std::uint8_t> Attachment(bool full, float x, float y, float z);
// Kind 15 of type 3: mode word, the two lists of {id, value} and the volumes (a box each).
std::vector<std::uint8_t> SpatialSound(std::uint32_t mode, const std::vector<std::uint32_t>& first,
                                       const std::vector<std::uint32_t>& second);
// Kind 15 of type 3 with a first list of {id, value} entries, no second list, and one box volume given
// by its largest corner, then its smallest, in the owner's space.
std::vector<std::uint8_t> SpatialSoundBox(std::uint32_t mode,
                                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& first,
                                          const std::array<float, 6>& box);
// Kind 15 of an unknown type: the byte length and that many bytes.
std::vector<std::uint8_t> SpatialSoundSkip(std::uint32_t type, std::uint32_t length, std::size_t bytes);
// Kind 16: mode (nine values and, full, 256 bytes follow for mode 256).
std::vector<std::uint8_t> Kind16(bool full, std::uint32_t mode);
// Kind 19 of a version: its size follows the version (4, 48, 52 or 56 bytes).
std::vector<std::uint8_t> Spring(std::uint32_t version);
// Kind 23 of version 0 (4 bytes) or of version 2 and type 0 with a graphic key and controller id.
std::vector<std::uint8_t> Surface(bool full, std::uint32_t version, std::uint32_t key = 0,
                                  std::uint32_t id = 0);
// Kind 23 of version 4 and the given type (0, 1, 2 or 5) with its two words, the sixteen parameter words,
// the graphic key (none by default) and controller id 0.
std::vector<std::uint8_t> SurfaceParameters(std::uint32_t type, std::uint32_t first, std::uint32_t second,
                                            const std::array<std::uint32_t, 16>& words,
                                            std::uint32_t key = 0xFFFFFFFFu);
// Kind 30 without a vertex list: the particle object of the key is bound to the owner.
std::vector<std::uint8_t> MeshParticles(std::uint32_t particleKey);
// Kind 25, 26, 49: their fixed sizes with the given float in every float place.
std::vector<std::uint8_t> ThreeLink(float value);
std::vector<std::uint8_t> ScaleFactors(float value);
std::vector<std::uint8_t> Ellipsoid(float value);
// Kind 28: version, selector, sub-kind, then the sub-kind's bytes as given.
std::vector<std::uint8_t> FxController(std::uint32_t version, std::uint32_t selector, std::uint32_t subKind,
                                       const std::vector<std::uint8_t>& part = {});
// Kind 28 sub-kind 1's part for a version (16, 52 or 68 bytes).
std::vector<std::uint8_t> BurstPart(std::uint32_t version, std::uint32_t key, float duration,
                                    float point = 0.0f);
// Kind 32 of a mode.
std::vector<std::uint8_t> Halo(std::uint32_t mode, std::uint32_t key);
// Kind 35: the set id and its voice ids.
std::vector<std::uint8_t> VoiceSet(std::uint32_t id, const std::vector<std::uint32_t>& voices);
// Kind 36: version, words A to D, and (version 2 or more, word A 0) the object-list key.
std::vector<std::uint8_t> ResourceItem(std::uint32_t version, std::uint32_t mode, std::uint32_t listKey);
// Kind 37 of a type, with or without the extended part.
std::vector<std::uint8_t> MaterialPass(std::uint32_t type, bool extended, float value = 1.0f);
// Kind 37 of type 0 (a sine inside a time window, the animator's mode 1) on a layer slot: outputs bit 0
// output A, bit 1 output B; value = amplitude x sin((t - start) / (end - start) x cycles x 6.28 + phase)
// + offset while the periodic time is inside [start, end].
struct SineAnimation {
    std::uint32_t outputs = 3;
    std::uint32_t slot = 0;
    float amplitude = 1.0f, phase = 0.0f, cycles = 1.0f, start = 0.0f, end = 1.0f, period = 1.0f, offset = 0.0f;
};
std::vector<std::uint8_t> LayerSine(const SineAnimation& sine);
// Kinds 38 and 43: the object key.
std::vector<std::uint8_t> HandleBinding(std::uint32_t key);
// Kind 40 of version 1 (5 bytes).
std::vector<std::uint8_t> Boundary(std::uint8_t shape);
// Kind 42 with the axes of the option word.
std::vector<std::uint8_t> Oscillation(std::uint32_t options, float value = 1.0f);
// Kind 45: version, flags (bits 0, 4, 8 the groups, 1-3, 5-7, 9-11 the channels, 12 clock mode, 13 follow,
// 14 accumulate), from version 2 the followed key and the offset, in the third game from version 3 twelve
// unused bytes, then the curve records (one per channel bit, in channel order) as given.
std::vector<std::uint8_t> KeyedCurve(int game, std::uint32_t version, std::uint32_t flags,
                                     std::uint32_t followedKey = 0, std::array<float, 3> offset = {},
                                     const std::vector<std::vector<std::uint8_t>>& curves = {});
// Its curve records: a ramp (start, end, delay, length, period; triangle), a ramp drawn from three
// ranges (start, end and delay minimum and maximum), noise and a sine (the phase offset is written only
// for a version other than 0).
std::vector<std::uint8_t> CurveRamp(float start, float end, float delay, float length, float period,
                                    bool triangle = false);
std::vector<std::uint8_t> CurveDrawnRamp(std::array<float, 6> ranges, float length, float period,
                                         bool triangle = false);
std::vector<std::uint8_t> CurveNoise(float minimum, float maximum, float factor, float frequency);
std::vector<std::uint8_t> CurveSine(std::uint32_t version, float amplitude, float period, float phaseOffset,
                                    bool fullPeriod);
// Kind 44: the source object key.
std::vector<std::uint8_t> ParticleSource(std::uint32_t key);
// Kind 46 of a version.
std::vector<std::uint8_t> TrailRender(std::uint32_t version, std::uint32_t key);
// Kind 46 of version 2 with the trail's fields as they are numbered (attach point, capacity, head length,
// start half width and colour, middle index, half width and colour, tail length, end half width and
// colour) and the graphic key.
struct TrailRenderFields {
    float attach[3] = {0, 0, 0};
    std::uint32_t capacity = 16;
    float headLength = 0.2f;
    float startHalfWidth = 0.15f;
    std::uint32_t startColour = 0xFFFFFFFFu;
    std::uint32_t middleIndex = 4;
    float middleHalfWidth = 0.1f;
    std::uint32_t middleColour = 0xFFFFC040u;
    float tailLength = 0.2f;
    float endHalfWidth = 0.02f;
    std::uint32_t endColour = 0x00FF4000u;
    std::uint32_t key = 0xFFFFFFFFu;
};
std::vector<std::uint8_t> TrailRender(const TrailRenderFields& fields);
// Kind 21: version (116 bytes, 120 above version 3), an identity transform record, impulse scale,
// ripple flag, near distance, far damping (at 72 before version 3, at 104 from it) and far distance.
std::vector<std::uint8_t> WaterSurface(std::uint32_t version, bool ripple, float impulseScale = 1.0f,
                                       float nearDistance = 0.0f, float farDamping = 0.9f,
                                       float farDistance = 0.0f);
// Kind 24: version (8, 60, 72 bytes; from 8 on 76, plus 28 with splash records, plus 4 from 9), the push
// scale and, from version 3, the three-point flag; every other float is 0.5.
std::vector<std::uint8_t> Floater(std::uint32_t version, float pushScale, bool threePoint = false,
                                  bool splash = false);
// Kind 27 of a version (48, 64, 68 or 76 bytes): strengths, field and radial flags, radii, two-sided.
struct WindFields {
    float minimum = 0.0f, maximum = 1.0f;
    bool field = false, radial = false, twoSided = false;
    float inner = 0.0f, outer = 0.0f;
};
std::vector<std::uint8_t> WindSource(std::uint32_t version, const WindFields& fields = {});
// Kind 27 with a non-zero first word: 4 bytes that leave every default.
std::vector<std::uint8_t> EmptyWindSource();
// Kind 50: its ignored bytes.
std::vector<std::uint8_t> Placeholder(bool full);

} // namespace ModifierSections
} // namespace Karnwick::Testing
