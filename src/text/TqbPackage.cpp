/*
 * Walks a binary menu package front to back with one cursor and collects the texts met on the way.
 * ReadTqbMenuPackage handles the header, fonts, pages and closing blocks and calls ReadElement for
 * each page element, while the Skip methods step over nested structures. An element has no overall
 * length to jump by, so each field's size must be right for the next to be found, and unknown
 * types are refused. All reads end in Take, which alone moves the position.
 */
#include "text/TqbPackage.h"

#include "core/LittleEndian.h"
#include "text/MenuTextEncoding.h"

#include <stdexcept>
#include <string_view>

namespace Engine::Text {
namespace {

constexpr std::string_view TqbMagic = "TARVO";
constexpr std::uint32_t TqbVersion = 15;
constexpr std::uint8_t TqbHeaderMark = 0xAB;
constexpr std::size_t FontTableSize = 224;
constexpr int ActionCollectionEventLists = 12;

[[noreturn]] void Fail(const char* message) {
    throw std::runtime_error(message);
}

bool CarriesText(std::uint32_t type) {
    return type <= 4 || type == 8;
}

// Bytes of each element record after its first 8, by element type.
std::uint64_t RecordSize(std::uint32_t type) {
    return type == 8 ? 38 : type == 5 ? 52 : 24;
}

} // namespace

// The test comes before the move, so position_ never passes the end and Remaining cannot wrap; a
// failed read leaves the cursor where it was. The pointer refers to the caller's bytes and is not
// a copy.
const std::uint8_t* TqbReader::Take(std::uint64_t count) {
    if (count > Remaining())
        Fail("Truncated TQB");
    const std::uint8_t* at = bytes_.data() + position_;
    position_ += static_cast<std::size_t>(count);
    return at;
}

std::uint8_t TqbReader::ReadU8() {
    return *Take(1);
}

std::uint32_t TqbReader::ReadU32() {
    return LoadU32(Take(4));
}

void TqbReader::Skip(std::uint64_t count) {
    Take(count);
}

std::uint32_t TqbReader::ReadCount() {
    const std::uint32_t count = ReadU32();
    // Bounds loops by the data left: with 40 bytes remaining, a count of 11 is refused before any
    // item is read.
    if (count > Remaining() / 4)
        Fail("Invalid TQB count");
    return count;
}

bool TqbReader::ReadPresence() {
    const std::uint8_t flag = ReadU8();
    if (flag > 1)
        Fail("Invalid TQB presence flag");
    return flag == 1;
}

std::string TqbReader::ReadText() {
    const std::uint32_t units = ReadU32();
    if (units > Remaining() / 2)
        Fail("Invalid TQB text length");
    // The whole field is taken before the search for a 0 unit, so an early end of the text does
    // not shift what follows.
    const std::uint8_t* at = Take(std::uint64_t{units} * 2);
    std::u16string text;
    text.reserve(units);
    for (std::uint32_t i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(LoadU16(at + 2 * i));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return DecodePackageText(text);
}

void TqbReader::SkipExtraData() {
    if (!ReadPresence())
        return;
    Skip(4);
    Skip(ReadU32());
}

void TqbReader::SkipReference() {
    Skip(4);
    Skip(ReadU32());
    if (ReadPresence())
        Skip(4);
    Skip(1);
}

void TqbReader::SkipEventList() {
    const std::uint32_t events = ReadCount();
    for (std::uint32_t i = 0; i < events; ++i) {
        const std::uint32_t type = ReadU32();
        if (type > 4)
            Fail("Unsupported TQB event type");
        // Type 4 has a one-byte body and no reference; types 1 and 2 have the reference alone.
        if (type == 4) {
            Skip(1);
            continue;
        }
        SkipReference();
        if (type == 0)
            Skip(4);
        else if (type == 3)
            Skip(2);
    }
}

void TqbReader::SkipOptionalReferences(int count) {
    for (int i = 0; i < count; ++i)
        if (ReadPresence())
            SkipReference();
}

void TqbReader::SkipInteractiveTail() {
    for (int i = 0; i < 4; ++i)
        if (ReadPresence())
            Skip(4);
    Skip(1);
    const std::uint32_t collections = ReadCount();
    for (std::uint32_t i = 0; i < collections; ++i) {
        if (ReadU32() != 1)
            Fail("Unsupported TQB action collection");
        for (int list = 0; list < ActionCollectionEventLists; ++list)
            SkipEventList();
    }
}

void TqbReader::ReadElement(std::uint32_t type, std::uint32_t pageId, MenuTextMap& texts) {
    if (type > 12 || type == 6 || type == 7 || type == 11)
        Fail("Unsupported TQB element type");
    const std::uint32_t elementId = ReadU32();
    Skip(6);
    const bool single = ReadPresence();
    const std::uint32_t count = ReadCount();
    // With the flag set exactly one record follows, whatever the count says; the count is still
    // read because it occupies its four bytes either way.
    const std::uint32_t records = single ? 1 : count;
    for (std::uint32_t i = 0; i < records; ++i) {
        // The event list after each fixed part varies in length, so records cannot be skipped as
        // one block. The fixed part is 60 bytes for type 5, 46 for type 8 and 32 for the rest.
        Skip(8 + RecordSize(type));
        SkipEventList();
    }
    // The text lies between the records and the type's tail, so it has to be read at this point.
    // Elements sharing both ids add to the same list in package order.
    if (CarriesText(type))
        texts[{pageId, elementId}].push_back(ReadText());
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        SkipExtraData();
        SkipOptionalReferences(1);
        if (type >= 2)
            SkipInteractiveTail();
        break;
    case 5:
        SkipExtraData();
        Skip(12);
        break;
    case 8:
        Skip(12);
        if (ReadPresence())
            Skip(4);
        // The second length exists only when the first is not 0; reading it regardless would
        // consume the bytes of the next field.
        if (const std::uint32_t length = ReadU32(); length != 0) {
            Skip(length);
            Skip(ReadU32());
        }
        Skip(3);
        break;
    case 9:
        Skip(4);
        if (ReadPresence())
            Skip(2);
        SkipOptionalReferences(2);
        SkipInteractiveTail();
        break;
    case 10:
        Skip(9);
        if (ReadPresence())
            Skip(4);
        SkipOptionalReferences(3);
        SkipInteractiveTail();
        break;
    default: // 12
        Skip(21);
        SkipOptionalReferences(4);
        SkipInteractiveTail();
        break;
    }
}

MenuTextMap ReadTqbMenuPackage(TqbReader& reader) {
    if (reader.Remaining() < TqbMagic.size())
        Fail("Truncated TQB");
    for (const char expected : TqbMagic)
        if (reader.ReadU8() != static_cast<std::uint8_t>(expected))
            Fail("Unsupported TQB header");
    reader.Skip(3);
    // The operands run left to right, so the mark byte is consumed before the version.
    if (reader.ReadU8() != TqbHeaderMark || reader.ReadU32() != TqbVersion)
        Fail("Unsupported TQB header");
    reader.Skip(5);

    const std::uint32_t leading = reader.ReadCount();
    for (std::uint32_t i = 0; i < leading; ++i) {
        reader.Skip(4);
        reader.Skip(reader.ReadU32());
        reader.Skip(8);
    }
    if (reader.ReadCount() != 0)
        Fail("Unsupported TQB font substitutions");
    const std::uint32_t fonts = reader.ReadCount();
    for (std::uint32_t i = 0; i < fonts; ++i) {
        if (reader.ReadU32() != 0)
            Fail("Unsupported TQB font type");
        reader.Skip(reader.ReadU32());
    }
    reader.Skip(FontTableSize);

    MenuTextMap texts;
    const std::uint32_t pages = reader.ReadCount();
    for (std::uint32_t page = 0; page < pages; ++page) {
        const std::uint32_t pageType = reader.ReadU32();
        if (pageType > 4)
            Fail("Unsupported TQB page type");
        const std::uint32_t pageId = reader.ReadU32();
        reader.Skip(8);
        const std::uint32_t elements = reader.ReadCount();
        for (std::uint32_t i = 0; i < elements; ++i)
            reader.ReadElement(reader.ReadU32(), pageId, texts);
        reader.Skip(pageType == 2 ? 20 : pageType == 3 ? 40 : pageType == 4 ? 4 : 0);
    }

    if (reader.ReadPresence()) {
        reader.Skip(4);
        const std::uint32_t count = reader.ReadCount();
        for (std::uint32_t i = 0; i < count; ++i) {
            reader.Skip(4);
            // Read for its checks and to move the cursor; the decoded text is dropped.
            reader.ReadText();
        }
    }
    reader.Skip(reader.ReadU32());
    // The layout must account for every byte, so a wrong size that did not run past the end can
    // still show up here.
    if (reader.Remaining() != 0)
        Fail("Trailing TQB data");
    return texts;
}

MenuTextMap LoadTqbMenuPackage(std::span<const std::uint8_t> bytes) {
    TqbReader reader(bytes);
    return ReadTqbMenuPackage(reader);
}

} // namespace Engine::Text
