/*
 * Turns a package described by plain structures into its byte form. TqbWriter::Bytes writes the
 * header, leading records, fonts, pages, optional texts and trailer in that order, and calls
 * Element for each element, which in turn uses the small helpers for text, events, references and
 * actions. All of them append to one ByteWriter, so a changed field width shifts everything behind
 * it. Counts come from the containers, except where an element's count or textLength overrides
 * them.
 */
#include "support/TqbWriter.h"

#include "support/ByteWriter.h"

namespace Karnwick::Testing {
namespace {

void Text(ByteWriter& out, const std::u16string& text, std::optional<std::uint32_t> length) {
    // The length counts UTF-16 units, not bytes. An override changes only this number: "ab" with
    // length 5 still writes two units.
    out.U32(length.value_or(static_cast<std::uint32_t>(text.size())));
    for (const char16_t unit : text)
        out.U16(static_cast<std::uint16_t>(unit));
}

void EventList(ByteWriter& out, const TqbEventList& events) {
    out.U32(static_cast<std::uint32_t>(events.size()));
    for (const TqbEvent& event : events) {
        out.U32(event.type);
        // A type 4 event ends after one byte, and its bytes are not written. The other types carry
        // a length and data, and types 0 and 3 add a tail of four and two bytes: type 0 with "ab"
        // takes 20 bytes in all.
        if (event.type == 4) {
            out.U8(0);
            continue;
        }
        out.U32(0).U32(static_cast<std::uint32_t>(event.bytes.size())).Bytes(event.bytes).U8(0).U8(0);
        if (event.type == 0)
            out.U32(0);
        else if (event.type == 3)
            out.U16(0);
    }
}

// u32, u32 length and bytes, no optional u32, one byte.
void Reference(ByteWriter& out) {
    out.U32(0).U32(2).U16(0).U8(0).U8(0);
}

void OptionalReferences(ByteWriter& out, int count, bool present) {
    for (int i = 0; i < count; ++i) {
        // Each reference has its own presence byte, so three absent ones still take three bytes,
        // and three present ones 39.
        out.U8(present ? 1 : 0);
        if (present)
            Reference(out);
    }
}

void InteractiveTail(ByteWriter& out, const std::vector<TqbActionCollection>& actions) {
    out.U8(1).U32(0).U8(0).U8(0).U8(1).U32(0).U8(0);
    out.U32(static_cast<std::uint32_t>(actions.size()));
    for (const TqbActionCollection& collection : actions) {
        out.U32(collection.kind);
        // Every list of a collection is written, an empty one as a zero count, because no index
        // tells which list is which.
        for (const TqbEventList& list : collection.lists)
            EventList(out, list);
    }
}

void Element(ByteWriter& out, const TqbElement& e) {
    out.U32(e.type).U32(e.id).Fill(6).U8(e.singleRecord);
    // An override lets the stated count differ from the records that follow.
    out.U32(e.count.value_or(static_cast<std::uint32_t>(e.records.size())));
    // The record body depends on the element type, and eight more bytes precede it: 46 for type 8,
    // 60 for type 5 and 32 otherwise. The record's events follow directly.
    const std::size_t recordSize = e.type == 8 ? 38 : e.type == 5 ? 52 : 24;
    for (const TqbEventList& events : e.records) {
        out.Fill(8 + recordSize, 0x11);
        EventList(out, events);
    }
    if (e.type <= 4 || e.type == 8)
        Text(out, e.text, e.textLength);
    const auto extraData = [&] {
        out.U8(e.extraData ? 1 : 0);
        if (e.extraData)
            out.U32(0).U32(3).Fill(3, 0x22);
    };
    switch (e.type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        extraData();
        OptionalReferences(out, 1, e.reference);
        // Types 0 and 1 end after the reference; 2, 3 and 4 go on with the interactive tail.
        if (e.type >= 2)
            InteractiveTail(out, e.actions);
        break;
    case 5:
        extraData();
        out.Fill(12);
        break;
    case 8:
        // Type 8 has a fixed body of 31 bytes and takes no notice of extraData, reference or
        // actions.
        out.Fill(12).U8(1).U32(0).U32(2).U16(0).U32(1).U8(0).Fill(3);
        break;
    case 9:
        out.Fill(4).U8(1).U16(0);
        OptionalReferences(out, 2, e.reference);
        InteractiveTail(out, e.actions);
        break;
    case 10:
        out.Fill(9).U8(1).U32(0);
        OptionalReferences(out, 3, e.reference);
        InteractiveTail(out, e.actions);
        break;
    case 12:
        out.Fill(21);
        OptionalReferences(out, 4, e.reference);
        InteractiveTail(out, e.actions);
        break;
    default: // an unknown type: no body beyond the id and the records
        break;
    }
}

} // namespace

// The element starts with one record holding a single type 4 event, the shortest event there is.
TqbElement TqbTextElement(std::uint32_t type, std::uint32_t id, std::u16string text) {
    TqbElement element;
    element.type = type;
    element.id = id;
    element.records.push_back({TqbEvent{4, {}}});
    element.text = std::move(text);
    return element;
}

// The page is added empty, and the caller fills it through the returned reference.
TqbPage& TqbWriter::Page(std::uint32_t type, std::uint32_t id) {
    TqbPage& page = pages.emplace_back();
    page.type = type;
    page.id = id;
    return page;
}

TqbWriter TqbEveryTypePackage(std::u16string text) {
    TqbWriter package;
    package.unchecked = {0xFF, 0x00, 0x7E};
    package.leadingRecords = {"lead", ""};
    package.fontTypes = {0, 0};
    // The id runs on across pages, so ten element types on five pages get ids 1 to 50 without a
    // repeat.
    std::uint32_t id = 1;
    for (std::uint32_t pageType = 0; pageType <= 4; ++pageType) {
        TqbPage& page = package.Page(pageType, 0x100 + pageType);
        for (const std::uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 10u, 12u}) {
            TqbElement element = TqbTextElement(type, id++, text);
            // This second record holds one event of each type from 0 to 4, among them a type 1
            // event with no data.
            element.records.push_back(
                {TqbEvent{0, "ab"}, TqbEvent{1, ""}, TqbEvent{2, "c"}, TqbEvent{3, "d"}, TqbEvent{4, {}}});
            element.extraData = true;
            element.reference = true;
            // Only list 11 has an event; the lists before it are written as empty.
            element.actions.emplace_back().lists[11] = {TqbEvent{3, "e"}};
            page.elements.push_back(element);
        }
    }
    package.hasTexts = true;
    package.texts = {u"discarded", u""};
    package.trailer = "trail";
    return package;
}

std::vector<std::uint8_t> TqbWriter::Bytes() const {
    ByteWriter out;
    out.Bytes(magic).U8(unchecked[0]).U8(unchecked[1]).U8(unchecked[2]).U8(mark).U32(version).Fill(5);
    out.U32(static_cast<std::uint32_t>(leadingRecords.size()));
    for (const std::string& record : leadingRecords)
        out.U32(0).U32(static_cast<std::uint32_t>(record.size())).Bytes(record).Fill(8);
    // This number is written as set and is independent of the count of fontTypes after it.
    out.U32(fontSubstitutions);
    out.U32(static_cast<std::uint32_t>(fontTypes.size()));
    for (const std::uint32_t type : fontTypes)
        out.U32(type).U32(4).Bytes(std::string_view("font"));
    out.Fill(224);
    out.U32(static_cast<std::uint32_t>(pages.size()));
    for (const TqbPage& page : pages) {
        out.U32(page.type).U32(page.id).Fill(8).U32(static_cast<std::uint32_t>(page.elements.size()));
        for (const TqbElement& element : page.elements)
            Element(out, element);
        if (page.typeBlock)
            out.Fill(page.type == 2 ? 20 : page.type == 3 ? 40 : page.type == 4 ? 4 : 0);
    }
    out.U8(hasTexts ? 1 : 0);
    // With hasTexts clear, only the zero flag byte is written and texts is ignored, even if
    // filled.
    if (hasTexts) {
        out.U32(0).U32(static_cast<std::uint32_t>(texts.size()));
        for (const std::u16string& text : texts) {
            out.U32(0);
            Text(out, text, std::nullopt);
        }
    }
    out.U32(static_cast<std::uint32_t>(trailer.size())).Bytes(trailer);
    return out.Take();
}

} // namespace Karnwick::Testing
