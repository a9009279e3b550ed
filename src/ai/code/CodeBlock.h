// A code block: the nodes of one ".ofc" item and the data area its string constants point into, owned by
// the game resource loader, and its reader.
//
// ".ofc": u32 function id, u32 N (bytes of nodes), N/8 nodes of 8 bytes, u32 M, M bytes of data.
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::AI {

struct CodeBlock {
    std::vector<Node> nodes;
    std::uint32_t functionId = 0;
    // The data area followed by one NUL that is not part of it, so that every text that starts inside the
    // area ends inside this vector.
    std::vector<std::uint8_t> data;
    std::int16_t useCount = 0;
    std::uint16_t reserved = 0;

    std::size_t DataSize() const { return data.empty() ? 0 : data.size() - 1; }
    bool Holds(const Node* node) const;
    // The node's index in the block (only for a node the block holds).
    std::size_t IndexOf(const Node* node) const { return static_cast<std::size_t>(node - nodes.data()); }
};

// Fills a block from an ".ofc" resource (nodes, function id, data area); false, with the block untouched,
// when a declared size runs past the end.
bool ParseFunctionCode(const std::vector<std::uint8_t>& bytes, CodeBlock& block);

// Deserializer: the block the loader already holds for the identity (one use more), or a new block with
// one use; an empty resource, or one shorter than the sizes it declares, gives a block without nodes.
void* LoadFunctionCode(Resource::GameResourceLoader& loader, std::uint32_t identity);

} // namespace Engine::AI
