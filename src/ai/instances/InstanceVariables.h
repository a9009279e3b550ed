// Instance variables: preparing a variable set for the machine, building an instance's stored defaults
// (the model's defaults with the instance's own values merged in, packed with LZO1X-1 when the buffer is
// larger than 32 bytes) and copying variables from the defaults into the live buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Engine::AI {

struct Instance;
struct VariableDescriptor;
struct VariableSet;

// Defaults of more than this many bytes are packed; the shared work area for packing and unpacking holds
// ScratchBytes.
inline constexpr std::size_t PackThreshold = 32;
inline constexpr std::size_t ScratchBytes = 22000;

// Resolves the defaults of reference-typed variables to run-time values and turns type codes into type
// indexes. Nothing for a set without values.
void PrepareVariableSet(VariableSet& set);

// Once per instance (while its live buffer is empty): one model use more, both buffers sized to the
// model's defaults, and the stored defaults made (own variables merged and released).
void SetUpInstanceVariables(Instance& instance);
// The stored defaults from the model's defaults and the instance's own variables, matched by name id.
void MergeOwnVariables(Instance& instance);

// The defaults to copy variables from: the stored defaults (unpacked into the work area when packed), or
// the model's value buffer when there are none. Valid until the next packing or unpacking.
std::span<const std::uint8_t> ReadStoredDefaults(const Instance& instance);

// Copies one variable (its header words, then its elements) from the defaults to the live buffer at the
// same offset; a variable that does not lie inside both is not copied.
void CopyVariable(const VariableDescriptor& descriptor, std::span<const std::uint8_t> defaults,
                  std::vector<std::uint8_t>& live);

// The packed form of a buffer: u32 packed length, then the LZO1X-1 stream; false (nothing written) when
// the buffer or its packed form does not fit the work area.
bool PackDefaults(std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& packed);
// Unpacks a packed form into the work area; empty when its length word runs past the bytes after it, the
// stream is damaged or it does not unpack to `size` bytes.
std::span<const std::uint8_t> UnpackDefaults(std::span<const std::uint8_t> packed, std::size_t size);

} // namespace Engine::AI
