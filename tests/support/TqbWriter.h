// Binary menu packages (".tqb") for tests: header, leading records, fonts, pages with their elements
// (records with event lists, texts, extra data, references, interactive tails with action
// collections), the texts block and the trailer. Every field the reader checks can be set to a wrong
// value, so that one small file shows one fault.
//
//   TqbWriter package;
//   package.Page(0, 0x1234).elements.push_back(TqbTextElement(0, 7, u"Options"));
//   std::vector<std::uint8_t> bytes = package.Bytes();
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// One event: its type (0 to 4 exist) and, for types 0 to 3, the reference-like body's bytes.
struct TqbEvent {
    std::uint32_t type = 4;
    std::string bytes;
};
using TqbEventList = std::vector<TqbEvent>;

struct TqbActionCollection {
    std::uint32_t kind = 1;
    std::array<TqbEventList, 12> lists;
};

struct TqbElement {
    std::uint32_t type = 0; // 0 to 5, 8, 9, 10, 12 exist
    std::uint32_t id = 0;
    std::uint8_t singleRecord = 0;            // the presence byte before the record count
    std::optional<std::uint32_t> count;       // default: the records' number
    std::vector<TqbEventList> records;        // one event list per record written
    std::u16string text;                      // for the types 0 to 4 and 8
    std::optional<std::uint32_t> textLength;  // default: the text's units
    bool extraData = false;                   // extra data present (types 0 to 5)
    bool reference = false;                   // a reference present (types 0 to 4)
    std::vector<TqbActionCollection> actions; // the interactive tail's (types 2, 3, 4, 9, 10, 12)
};

// An element of a text-bearing type with one record and the text.
TqbElement TqbTextElement(std::uint32_t type, std::uint32_t id, std::u16string text);

struct TqbPage {
    std::uint32_t type = 0; // 0 to 4 exist
    std::uint32_t id = 0;
    std::vector<TqbElement> elements;
    bool typeBlock = true; // the 20, 40 or 4 bytes of page types 2, 3 and 4
};

struct TqbWriter {
    std::string magic = "TARVO";
    std::array<std::uint8_t, 3> unchecked{};
    std::uint8_t mark = 0xAB;
    std::uint32_t version = 15;
    std::vector<std::string> leadingRecords;
    std::uint32_t fontSubstitutions = 0;
    std::vector<std::uint32_t> fontTypes; // one font record of each type
    std::vector<TqbPage> pages;
    bool hasTexts = false;
    std::vector<std::u16string> texts;
    std::string trailer;

    TqbPage& Page(std::uint32_t type, std::uint32_t id);
    std::vector<std::uint8_t> Bytes() const;
};

// Pages 0x100 to 0x104 of the five page types, each with one element of every type (ids counting up from
// 1 across the pages) holding the text, two records with events of every type, extra data, references
// and an action collection; leading records, fonts, the texts block and a trailer.
TqbWriter TqbEveryTypePackage(std::u16string text);

} // namespace Karnwick::Testing
