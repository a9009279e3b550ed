/*
 * Turns ".ofc" and ".ttt" resource bytes into what the script machine uses. A code item is handed
 * to the loader before its bytes are read, so a missing or malformed resource still yields an
 * item, only an empty one. A table leaves no item behind: its records go one by one to the
 * installed hook.
 */
#include "ai/FunctionItems.h"

#include "ai/VmHooks.h"
#include "resources/GameResourceLoader.h"

#include <cstring>

namespace Engine::AI {
namespace {

std::uint32_t LoadU32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Fills the item from an ".ofc" resource; false (item untouched) when a declared size runs past the end.
bool ParseFunctionCode(const std::vector<std::uint8_t>& bytes, FunctionCodeItem& item) {
    const std::size_t n = bytes.size();
    if (n < 8)
        return false;
    const std::uint64_t nodeBytes = LoadU32(&bytes[4]);
    // Only whole nodes count towards the layout. With B = 20 this is 16, so the extra size is read
    // at offset 24, while the item's nodes still get 20 bytes, the last 4 of them zero.
    const std::uint64_t wholeNodes = nodeBytes / 8 * 8;
    // The first test guards the second, whose unsigned subtraction would wrap if the nodes ran
    // past the end.
    if (wholeNodes > n - 8 || n - 8 - wholeNodes < 4)
        return false;
    const std::size_t extraAt = 8 + static_cast<std::size_t>(wholeNodes);
    const std::uint64_t extraBytes = LoadU32(&bytes[extraAt]);
    if (extraBytes > n - extraAt - 4)
        return false;
    item.key = LoadU32(bytes.data());
    item.nodes.assign(static_cast<std::size_t>(nodeBytes), 0);
    if (wholeNodes > 0) // fewer than 8 node bytes hold no whole node, and may leave nodes without storage
        std::memcpy(item.nodes.data(), &bytes[8], static_cast<std::size_t>(wholeNodes));
    item.extra.assign(bytes.begin() + static_cast<std::ptrdiff_t>(extraAt + 4),
                      bytes.begin() + static_cast<std::ptrdiff_t>(extraAt + 4 + extraBytes));
    return true;
}

} // namespace

void* LoadFunctionCode(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    if (const std::optional<void*> loaded = loader.FindLoaded(identity); loaded && *loaded) {
        auto* item = static_cast<FunctionCodeItem*>(*loaded);
        if (loader.Owns(item)) {
            ++item->useCount;
            return item;
        }
    }
    FunctionCodeItem* item = loader.Adopt(std::make_unique<FunctionCodeItem>());
    item->useCount = 1;
    std::vector<std::uint8_t> bytes;
    if (loader.ReadResource(identity, bytes) && !bytes.empty())
        ParseFunctionCode(bytes, *item);
    return item;
}

void* LoadFunctionTable(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() < 4)
        return nullptr;
    const std::uint64_t count = LoadU32(bytes.data());
    // Tested before the loop so that an oversized count passes no record at all: 180 bytes hold at
    // most (180 - 4) / 88 = 2.
    if (count > (bytes.size() - 4) / 88)
        return nullptr;
    const auto descriptor = VmHooks().functionDescriptor;
    if (!descriptor)
        return nullptr;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint8_t record[88];
        std::memcpy(record, &bytes[4 + i * 88], 88);
        descriptor(record);
    }
    return nullptr;
}

} // namespace Engine::AI
