// Test-only writers of the AI resources the script machine loads, around the script assembler
// (support/ScriptAssembler.h):
//   FunctionTableBytes   ".ttt": count, then 88-byte records {-, function id, model key, file key, -, 64
//   bytes} ModelItemsBytes      model item list: 8-byte items {key, tag ".ofc"/".ova"/".ttt"} AiResourceBytes
//   AI resource: {model key, own-variables key} VariableSetWriter    ".ova": variables with explicit name
//   ids, each at the offset where its values land
//                        in the value buffer; tracks and handlers; knobs for damaged sets
//   ScriptResources      keyed resources of all kinds, written as loose archive entries or as one pack
//
//   ScriptResources r;
//   r.Resource(0x100, 0x200).Items(0x200, {{0x300, ".ofc"}, {0x400, ".ova"}})
//    .Code(0x300, "int 1\n op return", 77).Variables(0x400, VariableSetWriter().Int(0xA1, 5).Track(0,
//    0x300));
//   BigWriter big; r.AddTo(big);            // or PackWriter pack = r.Pack();
#pragma once

#include "support/BigWriter.h"
#include "support/PackWriter.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

struct FunctionRecord {
    std::uint32_t id = 0;
    std::uint32_t modelKey = 0;
    std::uint32_t fileKey = 0;
    std::array<std::uint8_t, 64> carried{};
};
std::vector<std::uint8_t> FunctionTableBytes(std::span<const FunctionRecord> records);
std::vector<std::uint8_t> FunctionTableBytes(std::initializer_list<FunctionRecord> records);

struct ModelItem {
    std::uint32_t key = 0;
    std::string tag; // four bytes, e.g. ".ofc"
};
std::vector<std::uint8_t> ModelItemsBytes(const std::vector<ModelItem>& items);

std::vector<std::uint8_t> AiResourceBytes(std::uint32_t modelKey, std::uint32_t ownKey = 0);

class VariableSetWriter {
public:
    // A variable of a type code: its header words and the bytes of its elements as the stream holds them.
    // Its offset is where its values land: after the header words and elements of the variables before it
    // (a pair takes 8 bytes whatever its count; types without stored elements take none).
    VariableSetWriter& Variable(std::uint32_t name, std::uint16_t typeCode, std::uint32_t count,
                                std::vector<std::uint32_t> headerWords, std::vector<std::uint8_t> elements,
                                std::uint8_t flags = 0);
    VariableSetWriter& Int(std::uint32_t name, std::int32_t value, std::uint8_t flags = 0);
    VariableSetWriter& Float(std::uint32_t name, float value, std::uint8_t flags = 0);
    // A 1-D int array: one header word (the element count), then the elements.
    VariableSetWriter& IntArray(std::uint32_t name, std::vector<std::int32_t> values, std::uint8_t flags = 0);
    // A reference variable (type code 39, 40, 42, 43 or 47) holding a resource key.
    VariableSetWriter& Reference(std::uint32_t name, std::uint16_t typeCode, std::uint32_t key);

    VariableSetWriter& Track(int track, std::uint32_t key);
    VariableSetWriter& Handlers(std::vector<std::uint32_t> keys);
    // The header word as given, or Caldreth's list of rewind ranges (bit 31 and their count).
    VariableSetWriter& Header(std::uint32_t header);
    VariableSetWriter& RewindRanges(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges);

    // Knobs for damaged sets: the next variable's descriptor offset (its values still land at the running
    // position), the descriptor byte count, the name capacity, the value byte count, and bytes after it all.
    VariableSetWriter& DescriptorOffset(std::uint32_t offset);
    VariableSetWriter& DescriptorBytes(std::uint32_t bytes);
    VariableSetWriter& NameCapacity(std::uint32_t capacity);
    VariableSetWriter& ValueBytes(std::uint32_t bytes);
    VariableSetWriter& Trailing(std::vector<std::uint8_t> bytes);

    // The offset of a variable by name id (the first with that name).
    std::uint32_t OffsetOf(std::uint32_t name) const;
    std::uint32_t ValueSize() const { return position_; }

    std::vector<std::uint8_t> Build() const;

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t countWord;
        std::uint16_t type;
        std::uint8_t flags;
        std::uint32_t name;
        std::vector<std::uint8_t> stream;
    };
    std::vector<Entry> variables_;
    std::uint32_t position_ = 0;
    std::optional<std::uint32_t> nextOffset_;
    std::uint32_t header_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;
    std::array<std::uint32_t, 5> tracks_{};
    std::optional<std::vector<std::uint32_t>> handlers_;
    std::optional<std::uint32_t> descriptorBytes_;
    std::optional<std::uint32_t> nameCapacity_;
    std::optional<std::uint32_t> valueBytes_;
    std::vector<std::uint8_t> trailing_;
};

class ScriptResources {
public:
    ScriptResources& Add(std::uint32_t key, std::vector<std::uint8_t> bytes);
    ScriptResources& Code(std::uint32_t key, std::string_view text, std::uint32_t functionId = 0);
    ScriptResources& Table(std::uint32_t key, std::initializer_list<FunctionRecord> records);
    ScriptResources& Variables(std::uint32_t key, const VariableSetWriter& set);
    ScriptResources& Items(std::uint32_t key, const std::vector<ModelItem>& items);
    ScriptResources& Resource(std::uint32_t key, std::uint32_t modelKey, std::uint32_t ownKey = 0);

    // Each resource as an archive entry under its key (bytes that would read as a block chain stored
    // as a chain of verbatim blocks).
    void AddTo(BigWriter& big) const;
    // The resources as records of one pack, in the order they were added.
    PackWriter Pack() const;

private:
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> resources_;
};

} // namespace Karnwick::Testing
