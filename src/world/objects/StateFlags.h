// The object's 16 setting bytes s0 to s15 as scripts see them: one 16-bit word. Word bits 0 to 15 map to
// the bytes s3, s4, s0, s1, s2, s5, s6, ..., s15. (The state word's own mapping is GameObject's
// PackedStateFlags / LoadStateFlags / SetStateFlags.)
#pragma once

#include <cstdint>

namespace Engine::World {

// A byte counts as set when it is not 0.
std::uint16_t PackBoolBytes(const std::uint8_t (&bytes)[16]);
// Writes 0 or 1 into each byte.
void UnpackBoolBytes(std::uint8_t (&bytes)[16], std::uint16_t word);
// Any of s3 to s15 set: the rewind keeps something of the object.
bool AnyRewindSettingFrom3(const std::uint8_t (&bytes)[16]);
// Any of s3 to s10 or s12 to s15 set.
bool AnyRewindSettingFrom3Except11(const std::uint8_t (&bytes)[16]);

} // namespace Engine::World
