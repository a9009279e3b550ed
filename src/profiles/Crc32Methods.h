// The two ways the checksum is computed; Engine::Saves::Crc32 picks one once, at run time. Each takes
// the running register (0xFFFFFFFF before the first byte) and returns it after the bytes, without final
// inversion, so both give exactly the same values on every length and alignment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::Saves::Crc32Methods {

// Five interleaved lanes of 8-byte words through tables, then slice-by-8; runs on every processor.
std::uint32_t Tables(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

// The processor has the carry-less multiply (PCLMULQDQ) and SSE4.1 that Folding needs.
bool FoldingSupported();
// Folds 64 bytes per round with carry-less multiplies and ends with a Barrett reduction; inputs
// shorter than one round, and the last bytes of a longer one, go through the tables. Only call it
// when FoldingSupported() is true.
std::uint32_t Folding(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

} // namespace Engine::Saves::Crc32Methods
