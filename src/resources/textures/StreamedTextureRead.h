// How a full decode finds a texture among the records that the open pack has streamed so far: a key can
// appear twice in a pack (a reference header first, the texture itself later).
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Resource::Textures {

// The streamed records of the current load, as the game resource loader keeps them.
class StreamedRecords {
public:
    virtual ~StreamedRecords() = default;
    virtual std::size_t Count() const = 0;
    virtual std::uint32_t KeyAt(std::size_t index) const = 0;
    // The payload of the record at an index into out; false when it cannot be had.
    virtual bool PayloadAt(std::size_t index, std::vector<std::uint8_t>& out) = 0;
    // The loader streams a pack and has records left to read.
    virtual bool CanReadMore() const = 0;
    // Appends the next record of the pack; false when it cannot be read.
    virtual bool ReadNext() = 0;
    // The thread's loading pump, when one is installed.
    virtual void Pump() = 0;
};

// The record to decode for a key: a single reference (type 7) record found so far is taken as it is;
// otherwise records are read until a second one with the key turns up, which is taken, else the first.
bool ReadStreamedTexture(StreamedRecords& records, std::uint32_t key, std::vector<std::uint8_t>& out);

} // namespace Engine::Resource::Textures
