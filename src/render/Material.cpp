/*
 * Decodes versioned material records into layers, builds each layer's texture matrix, and reduces
 * render flags to six traits for a material or a list of them. ParseMaterialRecord reads through a
 * bounds-checked cursor, and ParseLayer converts older layouts before UnpackUvWords splits the
 * packed words. The UvAnimation methods rebuild those words from the fields whenever they need a
 * speed or compare whole words. ComputeMatrix keeps its result inside the animation, so code that
 * changes the animation's inputs must clear matrixValid.
 */
#include "render/Material.h"

#include "core/math/FastTrig.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Engine::Render {
namespace {

float FromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// The rebuilt word from a scale, a speed half and the word's two step bits.
std::uint32_t Rebuild(float scale, float speedHalf, std::uint32_t highBit, std::uint32_t lowBit) {
    // Inverse of UnpackUvWords. The parts are ORed, so scale needs its lower 17 bits clear and
    // speedHalf its bit 16 clear, or they spill into the step bits. Scale 1, speed half 0.5 and
    // both bits set give 0x3F813F01.
    return Bits(scale) | (Bits(speedHalf) >> 16) | (highBit << 16) | lowBit;
}

// Shifting 0x08001000 as SpeedOf does would give a tiny nonzero float, so it is matched
// explicitly. ParameterValue also reports scale 1 for both words.
bool WordHasNoSpeed(std::uint32_t word) {
    return word == 0 || word == 0x08001000;
}

float SpeedOf(std::uint32_t word) {
    // Bit 0 is shifted along, so a set step bit makes the speed differ slightly from the stored
    // half: 0x3F01 reads as 0.50390625, not 0.5.
    return WordHasNoSpeed(word) ? 0.0f : FromBits(word << 16);
}

// sin(k x 22.5 degrees) as singles.
constexpr float StepSine[16] = {0.0f,       0.3826834f,  0.7071067f,  0.9238795f,  1.0f,        0.9238795f,
                                0.7071067f, 0.3826834f,  0.0f,        -0.3826834f, -0.7071067f, -0.9238795f,
                                -1.0f,      -0.9238795f, -0.7071067f, -0.3826834f};

// Cursor over bytes it doesn't own. A failed read changes neither the position nor the output, and
// at_ never passes size_, so the subtraction in the bounds checks can't wrap.
class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    bool U32(std::uint32_t& out) { return Read(&out, 4); }
    bool U16(std::uint16_t& out) { return Read(&out, 2); }
    bool I16(std::int16_t& out) { return Read(&out, 2); }
    bool U8(std::uint8_t& out) { return Read(&out, 1); }
    bool F32(float& out) { return Read(&out, 4); }
    bool Skip(std::size_t n) {
        if (size_ - at_ < n)
            return false;
        at_ += n;
        return true;
    }
    bool AtEnd() const { return at_ == size_; }

private:
    bool Read(void* out, std::size_t n) {
        if (size_ - at_ < n)
            return false;
        std::memcpy(out, bytes_ + at_, n); // little-endian host
        at_ += n;
        return true;
    }
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Reads one layer in record order; the order and the version tests define the layout, so moving a
// read shifts everything after it. On false the layer may be partly filled and must be dropped.
bool ParseLayer(Reader& in, std::uint32_t version, std::uint32_t materialFlags, MaterialLayer& layer,
                std::int16_t& continuation) {
    if (!in.I16(continuation))
        return false;
    std::uint32_t extra = 0;
    if (version < 7) {
        std::uint16_t x16 = 0;
        if (!in.U16(x16))
            return false;
        extra = x16;
    } else if (!in.U32(extra)) {
        return false;
    }
    std::uint32_t f = 0, u = 0, v = 0, e = 0, key = 0;
    if (!in.U32(f) || !in.U32(u) || !in.U32(v))
        return false;
    if (version == 9) {
        if (!in.U8(layer.shellCount) || !in.F32(layer.shellSpacing) || !in.Skip(8))
            return false;
    }
    // Before version 3 the word is absent and e stays 0, which means no rotation and rate 0; the
    // alpha byte is filled in from f below.
    if (version >= 3 && !in.U32(e))
        return false;
    if (!in.U32(key))
        return false;

    // Modes above 2 move down by one, so 3 becomes 2 and 4 becomes 3. The four-bit kind shrinks to
    // three bits placed one bit higher: 9 is mapped to 7 first, 5 becomes 0xA000, and 8 loses its
    // top bit and becomes 0.
    if (version < 5) {
        std::uint32_t mode = (f >> 16) & 0xF;
        if (mode > 2)
            f = (f & ~0xF0000u) | ((mode - 1) << 16);
        std::uint32_t kind = (f >> 12) & 0xF;
        if (kind == 9)
            kind = 7;
        f = (f & ~0xF000u) | ((kind & 7) << 13);
    }
    if (version < 6) {
        // Older records keep alpha as six bits at bits 24 to 29 of f. They are read as multiples
        // of 4 and stretched towards the byte range with truncation: 128 becomes 129 and the
        // largest value, 252, becomes 254.
        const auto alpha = static_cast<std::uint32_t>(
            std::trunc(static_cast<double>((f >> 22) & 0xFC) * 1.0119047164916992));
        e = (e & 0x00FFFFFFu) | (alpha << 24);
    }
    if (materialFlags & MaterialDecal)
        f |= 0x200;

    layer.uv = UnpackUvWords(u, v);
    // UnpackUvWords returns a fresh value, so the flags and the rate must be set after it. The two
    // scroll bits are removed from layerFlags below, while the flipbook bit stays in it.
    layer.uv.flipbook = (version == 9 && (f & 0x10000000)) ? 1 : 0;
    layer.uv.scrollU = (f >> 30) & 1;
    layer.uv.scrollV = (f >> 31) & 1;
    layer.uv.rotating = (e >> 15) & 1;
    layer.uv.rate = static_cast<std::uint16_t>(e & 0x7FFF);
    layer.extraFlags = extra;
    layer.layerFlags = f & 0x3FFFFFFFu;
    layer.alpha = static_cast<std::uint8_t>(e >> 24);
    layer.textureKey = key;
    layer.repeat = (version == 9 && (extra & 0x80000)) ? 1 : 0;
    return true;
}

} // namespace

// Each word packs two floats cut to their upper 15 bits, with a step bit at bit 16 and another at
// bit 0. The four bits form a step from 0 to 15, u supplying 8 and 4 and v supplying 2 and 1: u =
// 0x3F800001 with v = 0 gives scaleU 1 and step 4, a quarter turn.
UvAnimation UnpackUvWords(std::uint32_t u, std::uint32_t v) {
    UvAnimation t;
    t.scaleU = FromBits(u & 0xFFFE0000u);
    t.speedHalfU = FromBits((u & 0xFFFFFFFEu) << 16);
    t.scaleV = FromBits(v & 0xFFFE0000u);
    t.speedHalfV = FromBits((v & 0xFFFFFFFEu) << 16);
    t.rotationStep =
        static_cast<std::uint8_t>(((u >> 16) & 1) * 8 + (u & 1) * 4 + ((v >> 16) & 1) * 2 + (v & 1));
    return t;
}

std::uint32_t UvAnimation::WordU() const {
    return Rebuild(scaleU, speedHalfU, (rotationStep >> 3) & 1, (rotationStep >> 2) & 1);
}

std::uint32_t UvAnimation::WordV() const {
    return Rebuild(scaleV, speedHalfV, (rotationStep >> 1) & 1, rotationStep & 1);
}

float UvAnimation::SpeedU() const {
    return SpeedOf(WordU());
}

float UvAnimation::SpeedV() const {
    return SpeedOf(WordV());
}

bool UvAnimation::IsActive(const UvAnimation& t) {
    const std::uint32_t u = t.WordU();
    const std::uint32_t v = t.WordV();
    if (u == 0 || v == 0)
        return false;
    // 0x3F800000 on both axes is scale 1 with no speed and step 0. Only the words count here; the
    // scroll, rotating and flipbook flags are not looked at.
    return !(u == 0x3F800000u && v == 0x3F800000u);
}

// A flipbook keeps its frame count in hundredths in the U speed. Rounding absorbs the precision
// lost in packing: 0.16015625 gives 16. Zero means no usable count, and callers must not divide by
// it.
float UvAnimation::FrameCount(const UvAnimation& t) {
    const float r = std::trunc(t.SpeedU() * 100.0f + 0.5f);
    return std::isfinite(r) && r > 0.0f ? r : 0.0f;
}

// The stored matrix excludes du and dv, which are added to the caller's copy only; storing them
// would make the offsets pile up from call to call. A flipbook ignores both.
void UvAnimation::ComputeMatrix(UvAnimation& t, float (&m)[6], float du, float dv) {
    if (t.matrixValid) {
        std::memcpy(m, t.matrix.data(), sizeof m);
        if (!t.flipbook) {
            m[4] += du;
            m[5] += dv;
        }
        return;
    }
    if (t.flipbook) {
        const float n = FrameCount(t);
        // The current frame becomes a U offset: frame 3 of 16 gives 0.1875.
        const float f[6] = {1.0f, 0.0f, 0.0f, 1.0f, n > 0.0f ? t.frame / n : 0.0f, 0.0f};
        std::memcpy(m, f, sizeof m);
        std::memcpy(t.matrix.data(), m, sizeof m);
        t.matrixValid = 1;
        return;
    }
    float s, c;
    if (t.rotating) {
        s = Math::FastSin(t.angle);
        c = Math::FastCos(t.angle);
    } else {
        s = StepSine[t.rotationStep & 15];
        // Cosine is the sine four steps, or 90 degrees, further on; the mask wraps the index, so
        // step 13 reads entry 1.
        c = StepSine[(t.rotationStep + 4) & 15];
    }
    // A scrolling axis uses its running offset. Otherwise the speed acts as a fixed shift in
    // scaled units: speed 0.5 at scale 2 shifts by 1.
    const float tu = t.scrollU ? t.offsetU : t.SpeedU() * t.scaleU;
    const float tv = t.scrollV ? t.offsetV : t.SpeedV() * t.scaleV;
    const float r[6] = {c * t.scaleU, -t.scaleV * s, s * t.scaleU, c * t.scaleV, tu, tv};
    std::memcpy(m, r, sizeof m);
    std::memcpy(t.matrix.data(), m, sizeof m);
    t.matrixValid = 1;
    m[4] += du;
    m[5] += dv;
}

// Angle, offsets and frame keep their values; the next ComputeMatrix builds from them again.
void UvAnimation::ResetState(UvAnimation& t) {
    t.accumulator = 0.0;
    t.matrixValid = 0;
}

// Copies field by field, including type and use count, so a field added to Material is lost here
// unless it is added too.
void MaterialLayer::MoveAssign(Material& target, Material&& source) {
    target.type = source.type;
    target.useCount = source.useCount;
    target.colour = source.colour;
    target.secondColour = source.secondColour;
    target.specularExponent = source.specularExponent;
    target.materialFlags = source.materialFlags;
    target.renderFlags = source.renderFlags;
    target.layers = std::move(source.layers);
}

bool ParseMaterialRecord(const std::uint8_t* bytes, std::size_t size, std::uint32_t version,
                         Material& target) {
    if (version > 9 || (!bytes && size != 0))
        return false;
    Reader in(bytes, size);
    Material parsed;
    std::uint32_t colour = 0, flags = 0, presence = 0, render = 0;
    if (!in.U32(colour))
        return false;
    // Old colours are halved per channel; the mask removes the bit that each channel shifts into
    // its lower neighbour: 0x80FF0040 becomes 0x407F0020.
    parsed.colour = version < 4 ? (colour >> 1) & 0x7F7F7F7Fu : colour;
    if (version >= 8 && (!in.U32(parsed.secondColour) || !in.F32(parsed.specularExponent)))
        return false;
    if (!in.U32(flags) || !in.U32(presence) || !in.U32(render))
        return false;
    // The flags word is read in every version to keep the cursor in place, even where the default
    // replaces it.
    parsed.materialFlags = version <= 1 ? DefaultMaterialFlags : flags;
    parsed.renderFlags = render;
    if (presence != 0) {
        std::int16_t continuation = 0;
        // Nonzero presence promises at least one layer, and each layer's leading value tells
        // whether another follows. Every pass consumes input, so a record that never ends the
        // chain runs out of bytes and fails.
        do {
            MaterialLayer layer;
            if (!ParseLayer(in, version, parsed.materialFlags, layer, continuation))
                return false;
            parsed.layers.push_back(layer);
        } while (continuation != 0);
    }
    if (!in.AtEnd())
        return false;
    // Type and use count belong to the target object, not to the record, and MoveAssign would
    // overwrite them with those of the local material.
    const std::uint32_t type = target.type;
    const std::int32_t uses = target.useCount;
    MaterialLayer::MoveAssign(target, std::move(parsed));
    target.type = type;
    target.useCount = uses;
    return true;
}

// Expects kind and version in the first 8 bytes, then the record. An empty result can mean a
// failure or a material without layers.
std::vector<std::uint32_t> ReadMaterialLayers(const std::vector<std::uint8_t>& resource) {
    if (resource.size() < 8)
        return {};
    std::uint32_t kind = 0, version = 0;
    std::memcpy(&kind, resource.data(), 4);
    std::memcpy(&version, resource.data() + 4, 4);
    if (kind != Resource::GraphicMaterial)
        return {};
    Material material;
    if (!ParseMaterialRecord(resource.data() + 8, resource.size() - 8, version, material))
        return {};
    std::vector<std::uint32_t> keys;
    keys.reserve(material.layers.size());
    for (const MaterialLayer& layer : material.layers)
        keys.push_back(layer.textureKey);
    return keys;
}

// An index past the end picks the last child: 5 in a list of three gives child 2. Only one level
// is followed, so a list inside the list yields null, as does an empty one.
Material* MaterialElement(Resource::GraphicObject* materials, std::size_t index) {
    if (materials && materials->type == Resource::GraphicList) {
        const auto& children = static_cast<const Resource::ListNode*>(materials)->children;
        materials = children.empty() ? nullptr : children[std::min(index, children.size() - 1)];
    }
    if (!materials || materials->type != Resource::GraphicMaterial)
        return nullptr;
    return static_cast<Material*>(materials);
}

MaterialTraits TraitsOfFlags(std::uint32_t w) {
    // Entry order matters, because CollectMaterialTraits combines entries by index. Mask 0x13
    // contains 3, so entry 0 implies entry 1, while 0x10 sets entry 1 alone.
    return {(w & 3) != 0,    (w & 0x13) != 0,  (w & 0x80) != 0,
            (w & 0x40) != 0, (w & 0x400) != 0, (w & 0x200) != 0};
}

void MaterialTraitsOf(MaterialTraits& out, const Resource::GraphicObject* material, std::int32_t group) {
    out = {};
    // A list nested in a list is followed with group 0; the depth bound keeps a cyclic list finite.
    for (int depth = 0; material && depth < 64; ++depth) {
        if (material->type == Resource::GraphicMaterial) {
            out = TraitsOfFlags(static_cast<const Material*>(material)->renderFlags);
            return;
        }
        if (material->type != Resource::GraphicList)
            return;
        const auto* list = static_cast<const Resource::ListNode*>(material);
        // Group -1 asks for the flags stored on the list itself; other negative groups keep the
        // default traits.
        if (group == -1) {
            out = TraitsOfFlags(list->value);
            return;
        }
        if (group < 0 || list->children.empty())
            return;
        const std::size_t last = list->children.size() - 1;
        material = list->children[std::min(static_cast<std::size_t>(group), last)];
        group = 0;
    }
}

void CollectMaterialTraits(MaterialTraits& out, const Resource::GraphicObject* material,
                           const Resource::MeshRecord* mesh) {
    if (!material) {
        out = {true, true, false, false, false, false};
        return;
    }
    if (material->type == Resource::GraphicMaterial) {
        out = TraitsOfFlags(static_cast<const Material*>(material)->renderFlags);
        return;
    }
    if (material->type != Resource::GraphicList) {
        out = {};
        return;
    }
    // Starting values for the merge: false for the entries joined with or, true for 3 and 5, which
    // hold only if every element's material has them. Without a mesh or elements these values are
    // the result.
    out = {false, false, false, true, false, true};
    if (!mesh)
        return;
    for (const Resource::MeshElement& element : mesh->elements) {
        MaterialTraits group;
        MaterialTraitsOf(group, material, static_cast<std::int32_t>(element.material));
        for (int i : {0, 1, 2, 4})
            out[i] = out[i] || group[i];
        for (int i : {3, 5})
            out[i] = out[i] && group[i];
    }
}

namespace TextureTransform {
float ParameterValue(const UvAnimation& t, std::int32_t type) {
    switch (type) {
    case 0:
        return WordHasNoSpeed(t.WordU()) ? 1.0f : t.scaleU;
    case 1:
        return WordHasNoSpeed(t.WordV()) ? 1.0f : t.scaleV;
    case 2:
    case 3: {
        // Gives the same shift as ComputeMatrix but from the current fields, bypassing the stored
        // matrix and without du or dv.
        if (t.flipbook) {
            if (type == 3)
                return 0.0f;
            const float n = UvAnimation::FrameCount(t);
            return n > 0.0f ? t.frame / n : 0.0f;
        }
        if (type == 2)
            return t.scrollU ? t.offsetU : t.SpeedU() * t.scaleU;
        return t.scrollV ? t.offsetV : t.SpeedV() * t.scaleV;
    }
    case 4:
        return t.SpeedU();
    case 5:
        return t.SpeedV();
    case 6:
        // Sixteen steps make a full turn, so step 4 reports 0.25.
        return static_cast<float>(t.rotationStep) * 0.0625f;
    case 7:
        return static_cast<float>(t.rate);
    default:
        return 0.0f;
    }
}
} // namespace TextureTransform

} // namespace Engine::Render
