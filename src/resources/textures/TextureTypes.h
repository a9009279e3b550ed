// The payload decoders of the texture types: pure functions from resource bytes to record fields.
#pragma once

#include "resources/textures/TextureHeader.h"
#include "resources/textures/TextureStore.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Resource::Textures {

// Type 1: a payload with an 18-byte bitmap header, optional colour map, raw or run-length pixels.
// Sets width, height, bit depth, pixel kind 0, mip count 1 and the 32-bit pixels.
bool DecodeBitmapPayload(std::span<const std::uint8_t> payload, std::uint8_t formatByte, Texture& record);
// Type 2: a bitmap file payload (pixel data at 54).
bool DecodeBitmapFilePayload(std::span<const std::uint8_t> payload, std::uint8_t formatByte, Texture& record);
// Type 6: raw pixels of the header's size and format byte; 8-bit and 4-bit data stay indices.
bool DecodeRawPayload(const TextureHeader& header, std::span<const std::uint8_t> payload, Texture& record);
// Type 5: the procedural descriptor; sets width, height, pixel kind 0, mip count 1, the flag word's 0x200
// and the procedural state.
bool DecodeProceduralPayload(std::span<const std::uint8_t> payload, Texture& record);

// Type 4: the 64-byte parameter block of a header-only resource.
SharedDescriptor DefaultSharedDescriptor();

// Type 7: source, palette and alternative key by resource size (44 or 48 bytes; others give none).
struct ReferenceKeys {
    std::uint32_t source = NoKey;
    std::uint32_t palette = NoKey;
    std::uint32_t alternative = NoKey;
};
ReferenceKeys ParseReferenceKeys(std::span<const std::uint8_t> resource);
// Applies the reference keys to a type-7 record (palette key, reference key and kind).
void ApplyReferenceKeys(const ReferenceKeys& keys, Texture& record);

// Type 9: the frame list; false for a non-empty payload too short for its frames.
bool ParseAnimationFrames(std::span<const std::uint8_t> payload, std::vector<AnimationFrame>& frames);

// Type 10: a stored level chain.
enum class LevelChainResult {
    Malformed,  // nothing is stored
    HeaderOnly, // layout version 0: the header placeholder as it is
    Described,  // fields set, no pixels (describe mode)
    Indexed,    // the stored index chain is in the pixels; expand it through the palette
    Packed,     // the tight chain is in the pixels
};
LevelChainResult DecodeLevelChain(std::span<const std::uint8_t> resource, bool withPixels, Texture& record);

} // namespace Engine::Resource::Textures
