// An object's collision shape instance (flags 0x200 or 0x400) and the shape set it refers to. The loader
// builds the shape sets and the collision code reads them; spawned copies share the template's set.
#pragma once

#include "world/TransformValue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Collision {

// The shapes themselves belong to the loader and the collision code.
struct ShapeSet {
    std::uint8_t shapeCount = 0;
    std::uint16_t useCount = 0;
};

struct ShapeInstance {
    ShapeSet* shapeSet = nullptr;
    std::uint8_t count = 0;
    std::uint8_t countCopy = 0;
    std::uint8_t thirdByte = 0;
    std::vector<std::uint32_t> shapeIndices;
    std::vector<std::uint32_t> second;
    std::uint16_t index = 0xFFFF;
    std::uint32_t value = 0;
    std::uint8_t reserved[6] = {};
    std::uint8_t thirdGameByte = 0;  // copied by spawns in the third game only
    World::TransformValue transform; // a copy of the owner's world transform
};

// The global owning lists; erasing an entry frees the record.
namespace ShapeInstances {
std::vector<std::unique_ptr<ShapeInstance>>& All();
}
namespace ShapeSets {
std::vector<std::unique_ptr<ShapeSet>>& All();
}

} // namespace Engine::Collision
