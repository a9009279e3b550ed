// Writers of minimal BIG archives for tests.
#pragma once

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// The 44-byte BIG header alone: magic, version, file count 0, FAT descriptor count 0 and the start
// world key at byte 40.
std::vector<std::uint8_t> MinimalBigHeader(std::uint32_t version = 38,
                                           std::uint32_t startWorldKey = 0xFFFFFFFFu);

} // namespace Karnwick::Testing
