// The game object: its world transform and the parts of its visual that the texture code reads. A
// minimal stand-in until the world code brings the full object; the names are the world's own.
#pragma once

#include "core/math/Transform.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {

// A node of an object's graphic tree: kind 4 a list of nodes, kind 5 a material.
struct GraphicNode {
    std::uint32_t kind = 0;
    // Kind 4: the list's entries (null entries allowed).
    std::vector<GraphicNode*> entries;
    // Kind 5: the registry slot of each layer's texture, the texture key it shows and its flag word
    // (0x100 asks for a private palette).
    std::vector<std::uint16_t> textureSlots;
    std::uint32_t textureKey = 0xFFFFFFFF;
    std::uint32_t flagWord = 0;
};

// What an object shows: its root graphic and its material set (a material or a list of materials).
struct VisualRecord {
    GraphicNode* rootGraphic = nullptr;
    GraphicNode* materials = nullptr;
    std::uint8_t enabled = 1;
};

struct GameObject {
    // 0x4000: the object has a visual record.
    std::uint32_t flagWord = 0;
    // Where the object is in the world.
    Engine::Math::Transform::Value worldTransform = Engine::Math::Transform::Value::Identity();
    VisualRecord* visual = nullptr;
};

} // namespace vur::ziz
