// The script machine's items that the game resource loader builds: function code (".ofc") and function
// tables (".ttt"). What their contents mean is the script machine's business.
//
// ".ofc": u32 key, u32 node bytes B, floor(B / 8) nodes of 8 bytes, u32 extra bytes E, E extra bytes.
// ".ttt": u32 count, then count records of 88 bytes (22 u32 words).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::AI {

struct FunctionCodeItem {
    std::vector<std::uint8_t> nodes; // B bytes, whole nodes copied
    std::uint32_t key = 0;
    std::vector<std::uint8_t> extra;
    std::uint16_t useCount = 0;
};

using FunctionRecord = std::array<std::uint8_t, 88>;

// Deserializers. LoadFunctionCode returns the item already loaded for the identity (one use more) or a
// new one; a resource too short for the sizes it declares gives an empty item. LoadFunctionTable passes
// each record to the function-descriptor hook and returns null (nothing is cached); a table whose
// records do not fit passes nothing.
void* LoadFunctionCode(Resource::GameResourceLoader& loader, std::uint32_t identity);
void* LoadFunctionTable(Resource::GameResourceLoader& loader, std::uint32_t identity);

} // namespace Engine::AI
