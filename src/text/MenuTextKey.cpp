/*
 * Hashes menu text names by complementing the profiles' CRC-32 result.
 */
#include "text/MenuTextKey.h"

#include "profiles/Crc32.h"

namespace Engine::Text {

std::uint32_t MenuTextNameHash(std::string_view name) {
    return ~Saves::Crc32(name);
}

} // namespace Engine::Text
