// A run-time material parsed from the fields of the material writers (MaterialFixtures.h).
#pragma once

#include "render/Material.h"
#include "support/MaterialFixtures.h"

#include <stdexcept>

namespace Karnwick::Testing {

inline Engine::Render::Material ParsedMaterial(const MaterialFields& fields) {
    const std::vector<std::uint8_t> record = MaterialRecord(fields);
    Engine::Render::Material material;
    if (!Engine::Render::ParseMaterialRecord(record.data(), record.size(), fields.version, material))
        throw std::logic_error("material fields do not parse");
    return material;
}

// A layer's alpha byte as the writers place it (top byte of word E).
constexpr std::uint32_t LayerAlphaWord(std::uint8_t alpha) {
    return std::uint32_t{alpha} << 24;
}

} // namespace Karnwick::Testing
