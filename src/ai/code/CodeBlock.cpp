/*
 * Builds code blocks from ".ofc" bytes and shares them through the loader by use count. The loader
 * adopts a new block before it is parsed, so a failed parse leaves a valid block without nodes.
 */
#include "ai/code/CodeBlock.h"

#include "core/LittleEndian.h"
#include "resources/GameResourceLoader.h"

#include <cstring>
#include <memory>

namespace Engine::AI {
bool ParseFunctionCode(const std::vector<std::uint8_t>& bytes, CodeBlock& block) {
    const std::size_t n = bytes.size();
    if (n < 8)
        return false;
    const std::uint64_t nodeBytes = LoadU32(&bytes[4]);
    const std::uint64_t wholeNodes = nodeBytes / 8;
    if (wholeNodes * 8 > n - 8 || n - 8 - wholeNodes * 8 < 4)
        return false;
    const std::size_t dataAt = 8 + static_cast<std::size_t>(wholeNodes * 8);
    const std::uint64_t dataBytes = LoadU32(&bytes[dataAt]);
    if (dataBytes > n - dataAt - 4)
        return false;
    // Every size has been checked by now, so a failure above leaves the block as it was.
    block.functionId = LoadU32(bytes.data());
    block.nodes.resize(static_cast<std::size_t>(wholeNodes));
    if (wholeNodes != 0)
        std::memcpy(block.nodes.data(), &bytes[8], static_cast<std::size_t>(wholeNodes * 8));
    if (dataBytes != 0) {
        block.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(dataAt + 4),
                          bytes.begin() + static_cast<std::ptrdiff_t>(dataAt + 4 + dataBytes));
        // DataSize subtracts this byte again: 5 data bytes make a vector of 6 and a size of 5.
        block.data.push_back(0);
    }
    return true;
}

bool CodeBlock::Holds(const Node* node) const {
    // Compared as integers, since the node may point outside this vector, where ordering raw
    // pointers is not reliable. An address in the middle of a node is refused too.
    const auto at = reinterpret_cast<std::uintptr_t>(node);
    const auto begin = reinterpret_cast<std::uintptr_t>(nodes.data());
    return !nodes.empty() && at >= begin && at - begin < nodes.size() * sizeof(Node) &&
           (at - begin) % sizeof(Node) == 0;
}

void* LoadFunctionCode(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    if (const std::optional<void*> loaded = loader.FindLoaded(identity); loaded && *loaded) {
        auto* block = static_cast<CodeBlock*>(*loaded);
        if (loader.Owns(block)) {
            ++block->useCount;
            return block;
        }
    }
    CodeBlock* block = loader.Adopt(std::make_unique<CodeBlock>());
    block->useCount = 1;
    std::vector<std::uint8_t> bytes;
    if (loader.ReadResource(identity, bytes) && !bytes.empty())
        ParseFunctionCode(bytes, *block);
    return block;
}

} // namespace Engine::AI
