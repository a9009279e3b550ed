// Writers of material resources (kind 5, record versions 0 to 9) for tests, and material trees made in
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Engine::Resource {
struct ListNode;
}

namespace Karnwick::Testing {

struct MaterialLayerFields {
    std::uint32_t extraFlags = 0;
    std::uint32_t layerFlags = 0;
    std::uint32_t u = 0x3F800000; // scale 1, no speed
    std::uint32_t v = 0x3F800000;
    std::uint8_t shellCount = 0; // version 9
    float shellSpacing = 0.0f;
    std::uint32_t wordE = 0; // rate, rotating bit 15, alpha in the top byte (versions 3 and up)
    std::uint32_t textureKey = 0;
};

struct MaterialFields {
    std::uint32_t version = 9;
    std::uint32_t colour = 0x00FFFFFF;
    std::uint32_t secondColour = 0xFFFFFFFF; // versions 8 and 9
    float specular = 0.0f;
    std::uint32_t materialFlags = 26;
    std::uint32_t renderFlags = 0;
    std::vector<MaterialLayerFields> layers;
};

// The record (what follows the resource's kind and version words).
std::vector<std::uint8_t> MaterialRecord(const MaterialFields& fields);
// The whole resource: kind 5, the version, the record.
std::vector<std::uint8_t> MaterialResource(const MaterialFields& fields);
// A material resource of one default layer showing the texture.
std::vector<std::uint8_t> SingleLayerMaterial(std::uint32_t textureKey);
// A key list record of the menu resource packs: u32 4, u32 0, the count, then the keys.
std::vector<std::uint8_t> KeyListRecord(std::initializer_list<std::uint32_t> keys);

// A material list in the loaded lists holding one new material (use counts 0) with `layers` default
// layers; the tree is freed when the last use taken of it is given back.
Engine::Resource::ListNode* NewMaterialList(std::size_t layers);

} // namespace Karnwick::Testing
