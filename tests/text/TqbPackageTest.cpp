/*
 * Builds TQB packages field by field with TqbWriter, loads their bytes with LoadTqbMenuPackage and
 * checks the resulting map or the thrown message. The map's key pairs a page's number with an
 * element's number, and its value lists the texts found under that pair. Two tests cover which
 * elements yield texts and how the texts are converted; the last damages one thing at a time and
 * expects one message for each damage.
 */
#include "text/TqbPackage.h"

#include "support/MenuTextsScope.h"
#include "support/ThrownMessage.h"
#include "support/TqbWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Engine::Text;
using Karnwick::Testing::TqbElement;
using Karnwick::Testing::TqbTextElement;
using Karnwick::Testing::TqbWriter;

// Needs removed to be at most bytes.size(): the subtraction is unsigned and would wrap round to a
// huge size.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t removed) {
    bytes.resize(bytes.size() - removed);
    return bytes;
}

TEST(TqbPackage, ReadsTheTextsOfTextElementsOnly) {
    const Karnwick::Testing::MenuTextsScope scope(2);
    const MenuTextMap texts = LoadTqbMenuPackage(Karnwick::Testing::TqbEveryTypePackage(u"t").Bytes());
    ASSERT_EQ(texts.size(), 30u) << "six text-bearing element types on five pages";
    for (const auto& [key, list] : texts) {
        // One text per key shows that no two elements shared a key, which would have merged their
        // texts into one list.
        EXPECT_EQ(list, std::vector<std::string>{"t"});
        EXPECT_GE(key.first, 0x100u);
        EXPECT_LE(key.first, 0x104u);
    }
    EXPECT_TRUE(texts.contains({0x100, 1}));
    EXPECT_TRUE(texts.contains({0x100, 7})) << "type 8";
    EXPECT_FALSE(texts.contains({0x100, 6})) << "type 5 has no text";
}

TEST(TqbPackage, RecordsTextsAndRepeatedKeys) {
    const Karnwick::Testing::MenuTextsScope scope(2);
    TqbWriter package;
    auto& page = package.Page(0, 9);
    // The explicit length 3 keeps the zero character and the B in the string; the loaded text is
    // still just "A", as it ends at the zero.
    TqbElement single = TqbTextElement(2, 1, std::u16string(u"A\0B", 3));
    single.singleRecord = 1;
    single.count = 7; // one record all the same
    page.elements.push_back(single);
    // Has element number 1 like the one before, so its text joins that list in page order. The
    // backslash and n become a line feed, and {1025} becomes the single byte A8.
    page.elements.push_back(TqbTextElement(0, 1, u"Caf\u00E9\\n{1025}"));
    page.elements.push_back(TqbTextElement(0, 2, u""));
    const MenuTextMap texts = LoadTqbMenuPackage(package.Bytes());
    ASSERT_TRUE(texts.contains({9, 1}));
    EXPECT_EQ(texts.at({9, 1}), (std::vector<std::string>{"A", "Caf\xE9\n\xA8"}));
    // An empty text still gets its entry, a list with one empty string.
    EXPECT_EQ(texts.at({9, 2}), std::vector<std::string>{""});

    // The count is still checked against what remains.
    TqbWriter huge;
    TqbElement element = TqbTextElement(0, 1, u"x");
    element.singleRecord = 1;
    element.count = 1000;
    huge.Page(0, 9).elements.push_back(element);
    EXPECT_EQ(Karnwick::Testing::ThrownMessage([&] { LoadTqbMenuPackage(huge.Bytes()); }),
              "Invalid TQB count");
}

struct DamageCase {
    const char* message;
    std::function<std::vector<std::uint8_t>()> bytes;
};

TEST(TqbPackage, EachFaultThrowsItsMessage) {
    const Karnwick::Testing::MenuTextsScope scope(2);
    // Copies change into the returned function, because the argument is a temporary that is gone
    // when the loop runs the case. Each call builds a new package, so no damage carries over.
    const auto with = [](const std::function<void(TqbWriter&)>& change) {
        return [change] {
            TqbWriter package;
            package.Page(0, 1).elements.push_back(TqbTextElement(2, 1, u"x"));
            change(package);
            return package.Bytes();
        };
    };
    // The declared reference return type matters: a deduced one would return a copy, and the
    // damage would never reach the package.
    const auto element = [](TqbWriter& p) -> TqbElement& { return p.pages[0].elements[0]; };
    const DamageCase cases[] = {
        {"Unsupported TQB header", with([](TqbWriter& p) { p.magic = "TARVA"; })},
        {"Unsupported TQB header", with([](TqbWriter& p) { p.mark = 0xAC; })},
        {"Unsupported TQB header", with([](TqbWriter& p) { p.version = 14; })},
        {"Truncated TQB",
         [] {
             return std::vector<std::uint8_t>{'T', 'A', 'R', 'V'};
         }},
        {"Truncated TQB", [] { return Cut(TqbWriter().Bytes(), 1); }},
        {"Truncated TQB",
         [] {
             TqbWriter p;
             p.Page(4, 1);
             p.pages[0].typeBlock = false;
             return p.Bytes();
         }},
        {"Invalid TQB count", with([&](TqbWriter& p) { element(p).count = 100000; })},
        {"Unsupported TQB font substitutions", with([](TqbWriter& p) { p.fontSubstitutions = 1; })},
        {"Unsupported TQB font type", with([](TqbWriter& p) {
             p.fontTypes = {0, 2};
         })},
        {"Unsupported TQB page type", with([](TqbWriter& p) { p.pages[0].type = 5; })},
        {"Unsupported TQB element type", with([&](TqbWriter& p) { element(p).type = 11; })},
        {"Invalid TQB presence flag", with([&](TqbWriter& p) { element(p).singleRecord = 2; })},
        {"Invalid TQB text length", with([&](TqbWriter& p) { element(p).textLength = 100000; })},
        {"Unsupported TQB event type", with([&](TqbWriter& p) { element(p).records[0][0].type = 5; })},
        {"Unsupported TQB action collection",
         with([&](TqbWriter& p) { element(p).actions.emplace_back().kind = 2; })},
        {"Trailing TQB data",
         [] {
             // The package before the extra byte is complete, so only the leftover byte can cause
             // the message.
             std::vector<std::uint8_t> bytes = TqbWriter().Bytes();
             bytes.push_back(0);
             return bytes;
         }},
    };
    for (const DamageCase& c : cases)
        EXPECT_EQ(Karnwick::Testing::ThrownMessage([&] { LoadTqbMenuPackage(c.bytes()); }), c.message);
    // The unchanged package loads, which ties each message from a with() case to its one change.
    EXPECT_NO_THROW(LoadTqbMenuPackage(with([](TqbWriter&) {})()));
}

} // namespace
