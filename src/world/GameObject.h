// The game object and the parts of its visual that the texture code reads. A minimal stand-in until the
// world code brings the full object; the names are the world's own.
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Navigation {
struct LinkSet;
}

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
    // 0x4000: the object has a visual record; 0x40000: it has a link set.
    std::uint32_t flagWord = 0;
    VisualRecord* visual = nullptr;
    // Three axis rows, then the world position.
    float worldMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // 1 while the object is activated.
    std::uint8_t active = 0;
    // The object's navigation links (flag 0x40000), owned through the navigation's link set list.
    Engine::Navigation::LinkSet* linkSet = nullptr;
};

} // namespace vur::ziz
