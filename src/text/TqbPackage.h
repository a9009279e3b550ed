// Binary menu packages (".tqb", the third game): fonts, pages, page elements with their records, events
// and actions, and the texts of text-bearing elements. The engine draws its own menus, so a package is
// read only for its texts, keyed by (page id, element id); everything else is validated and skipped.
#pragma once

#include "text/MenuTextKey.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Engine::Text {

// A bounded little-endian read cursor over a package's bytes. Every failure throws std::runtime_error
// with a fixed message; a read or skip past the end throws "Truncated TQB".
class TqbReader {
public:
    explicit TqbReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return bytes_.size() - position_; }

    std::uint8_t ReadU8();
    std::uint32_t ReadU32();
    void Skip(std::uint64_t count);
    // A u32 count of items of at least 4 bytes each: "Invalid TQB count" when more than remain.
    std::uint32_t ReadCount();
    // One byte, 0 or 1 ("Invalid TQB presence flag" otherwise).
    bool ReadPresence();
    // u32 n and n UTF-16 units ("Invalid TQB text length" when they cannot fit); the text ends at the
    // first 0 unit, all n are consumed; decoded as a package text.
    std::string ReadText();
    // Presence; when set: u32, u32 length and that many bytes.
    void SkipExtraData();
    // u32, u32 length and that many bytes, presence (when set: u32), one byte.
    void SkipReference();
    // A count of events, each a u32 type and its body.
    void SkipEventList();
    // The body of an element of the type (its id, records and type-specific tail); appends the
    // element's text, when its type carries one, to the page's texts.
    void ReadElement(std::uint32_t type, std::uint32_t pageId, MenuTextMap& texts);

private:
    const std::uint8_t* Take(std::uint64_t count);
    void SkipInteractiveTail();
    void SkipOptionalReferences(int count);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Reads a whole package from the reader's start; throws on any fault of the layout.
MenuTextMap ReadTqbMenuPackage(TqbReader& reader);
// The same over the file's bytes.
MenuTextMap LoadTqbMenuPackage(std::span<const std::uint8_t> bytes);

} // namespace Engine::Text
