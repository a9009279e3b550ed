// Materials: the stored record of a single material with its texture layers (record versions 0 to 9),
// the per-layer texture-coordinate ("UV") animation with its 2 x 3 texture matrix, the six material
// traits that drawing code asks for, and the parameter read-out for scripts.
//
// A material is also a graphic object of type 5 (its first word is the type, the second its use count),
// so material trees of lists and materials are shared and released like any graphic tree; every material
// is owned by the material registry (render/MaterialAnimation.h).
#pragma once

#include "resources/GraphicObjects.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine::Render {

// The transform part of a layer. A packed texture-coordinate word holds a scale in its high half and a
// speed in its low half (each the upper half of a single); their lowest bits together form the static
// rotation step.
struct UvAnimation {
    float scaleU = 0.0f;
    float speedHalfU = 0.0f;
    std::uint8_t scrollU = 0;
    float offsetU = 0.0f;
    float scaleV = 0.0f;
    float speedHalfV = 0.0f;
    std::uint8_t scrollV = 0;
    float offsetV = 0.0f;
    std::uint8_t rotationStep = 0; // 0..15, a sixteenth of a turn each
    std::uint8_t rotating = 0;
    std::uint16_t rate = 0; // 15 bits: tenths of a degree per second, or the flipbook rate
    float angle = 0.0f;     // radians
    double accumulator = 0.0;
    std::uint8_t flipbook = 0;
    float frame = 0.0f;
    float frameTime = 0.0f;
    std::array<float, 6> matrix{};
    std::uint8_t matrixValid = 0;

    // The packed words rebuilt from the two values and the step bits.
    std::uint32_t WordU() const;
    std::uint32_t WordV() const;
    float SpeedU() const;
    float SpeedV() const;

    static bool IsActive(const UvAnimation& t);
    static float FrameCount(const UvAnimation& t);
    static void ComputeMatrix(UvAnimation& t, float (&m)[6], float du, float dv);
    // Puts the running state back as a layer without animation has it: the time accumulator and the
    // cached matrix cleared.
    static void ResetState(UvAnimation& t);
};

// Builds a transform from a layer's U and V words (scroll flags, rotation and flipbook set by the caller).
UvAnimation UnpackUvWords(std::uint32_t u, std::uint32_t v);

struct Material;

struct MaterialLayer {
    // Moves the seven header words (type, use count, the colours, the specular exponent, the material
    // and render flags) and the layer list of one material into another.
    static void MoveAssign(Material& target, Material&& source);

    std::uint16_t textureSlot = 0; // the texture registry slot, bound when the key is registered
    std::uint32_t extraFlags = 0;
    std::uint32_t layerFlags = 0; // bits 30 and 31 removed; bits 13-15 blend kind, 16-19 blend mode
    std::uint8_t alpha = 0;
    std::uint32_t textureKey = 0; // 0 for none
    UvAnimation uv;
    std::uint8_t repeat = 0; // bit 19 of the extra flags, version 9 only
    std::uint8_t shellCount = 0;
    float shellSpacing = 0.0f;
};

inline constexpr std::uint32_t DefaultMaterialColour = 0x00FFFFFF;
inline constexpr std::uint32_t DefaultMaterialFlags = 26;
inline constexpr std::uint32_t MaterialDecal = 0x40;
inline constexpr std::uint32_t MaterialRuntimeCopy = 0x100;

struct Material : Resource::GraphicObject {
    Material() : GraphicObject(Resource::GraphicMaterial) {}
    std::uint32_t colour = DefaultMaterialColour; // 0xAARRGGBB
    std::uint32_t secondColour = 0xFFFFFFFF;
    float specularExponent = 0.0f;
    std::uint32_t materialFlags = DefaultMaterialFlags;
    // The draw summary: bits 0-1 lit by the world; traits read bits 0x13, 6, 7, 9 and 10.
    std::uint32_t renderFlags = 0;
    std::vector<MaterialLayer> layers;
};

// Parses a material record (the bytes after the resource's kind and version words). On success the
// target takes the parsed values (keeping its own type and use count, since it may already be shared);
// a record with a version above 9, short data or bytes left over is rejected and the target is left as
// it was.
bool ParseMaterialRecord(const std::uint8_t* bytes, std::size_t size, std::uint32_t version,
                         Material& target);
// The texture keys of a whole material resource (kind and version first), in layer order; empty when
// the resource is short, not of kind 5 or rejected.
std::vector<std::uint32_t> ReadMaterialLayers(const std::vector<std::uint8_t>& resource);

// A material (kind 5) itself, or element `index` of a material list (kind 4; an index past the end takes
// the last element); null for another kind, an empty list or an element that is not a material.
Material* MaterialElement(Resource::GraphicObject* materials, std::size_t index);

// Six traits: [0] lit, [1] lit or 0x10, [2] bit 7, [3] bit 6, [4] bit 10, [5] bit 9 of a render-flags word.
using MaterialTraits = std::array<bool, 6>;
MaterialTraits TraitsOfFlags(std::uint32_t renderFlags);
// A single material, or a material list (type 4) by group index (-1: the list's own flags).
void MaterialTraitsOf(MaterialTraits& out, const Resource::GraphicObject* material, std::int32_t group);
// What a mesh drawn with the material shows: none gives (lit, lit, no, no, no, no); a list combines the
// entries its index groups use.
void CollectMaterialTraits(MaterialTraits& out, const Resource::GraphicObject* material,
                           const Resource::MeshRecord* mesh);

namespace TextureTransform {
// Types 0..7 (scale U, scale V, offset U, offset V, speed U, speed V, rotation step, rate); 0 otherwise.
float ParameterValue(const UvAnimation& t, std::int32_t type);
} // namespace TextureTransform

} // namespace Engine::Render
