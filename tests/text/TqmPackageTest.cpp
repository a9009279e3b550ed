/*
 * Feeds tagged text to the TQM reader and checks the texts it collects, keyed by the hashes of a
 * section name and a text name. ParseTqmElement turns one element into a tree, and
 * ReadTqmMenuPackage gives the map for a whole file. Broken markup throws, while well-formed
 * markup that is not a single PACKAGE gives an empty optional.
 */
#include "text/TqmPackage.h"

#include "support/MenuTextsScope.h"
#include "support/ThrownMessage.h"
#include "support/TqmText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Engine::Text;
using Karnwick::Testing::TqmText;

// Hashes the names exactly as given, so " Keys " with its spaces is another section than "Keys".
MenuTextKey Key(std::string_view section, std::string_view key) {
    return {MenuTextNameHash(section), MenuTextNameHash(key)};
}

TEST(TqmPackage, NamesHashAsTheStandardCrc) {
    // The published check value of CRC-32 for these nine digits. The expected maps below use the
    // same hash, so this test alone pins its values.
    EXPECT_EQ(MenuTextNameHash("123456789"), 0xCBF43926u);
    EXPECT_EQ(MenuTextNameHash(""), 0u);
}

TEST(TqmPackage, SectionsAnywhereGiveTheirTexts) {
    const Karnwick::Testing::MenuTextsScope scope(1);
    TqmText text;
    text.Raw(" \r\n").Open("PACKAGE").Leaf("NAME", "Root").Open("CHILDREN");
    text.Open("ITEM").Leaf("NAME", "ignored").Leaf("STRING", "package children are no section").Close();
    text.Close(); // CHILDREN
    text.Open("MENU").Raw("loose text ").Leaf("NAME", " Keys ").Raw(" more loose text").Open("CHILDREN");
    // STRING wins over LABEL when an element has both; the next element has only LABEL, which is
    // then taken. Both are named A, so their texts share one list in file order.
    text.Open("T").Leaf("NAME", "A").Leaf("STRING", "first\\n{233}").Leaf("LABEL", "not taken").Close();
    text.Open("T").Leaf("NAME", "A").Leaf("LABEL", "second").Close();
    text.SelfClosing("T");
    text.Open("T").Leaf("NAME", "no text").Close();
    text.Open("T").Leaf("STRING", "no name").Close();
    // A nested section below a text, and a nested PACKAGE whose parts add nothing.
    text.Open("T").Leaf("NAME", "B").Leaf("STRING", "b").Open("SUB").Leaf("NAME", "Inner").Open("CHILDREN");
    text.Open("T").Leaf("NAME", "C").Leaf("STRING", "c").Close().Close().Close().Close();
    // Take closes the elements still open here, as an unclosed one would make the read throw.
    text.Open("PACKAGE")
        .Leaf("NAME", "Nested")
        .Open("CHILDREN")
        .Open("T")
        .Leaf("NAME", "D")
        .Leaf("STRING", "d");
    const std::string bytes = text.Take() + "\t\r\n ";

    const std::optional<MenuTextMap> texts = ReadTqmMenuPackage(bytes);
    ASSERT_TRUE(texts);
    const MenuTextMap expected = {
        {Key(" Keys ", "A"), {"first\n\xE9", "second"}},
        {Key(" Keys ", "B"), {"b"}},
        {Key("Inner", "C"), {"c"}},
    };
    // Comparing whole maps also proves that "ignored", "D" and the elements lacking a name or a
    // text left no entry.
    EXPECT_EQ(*texts, expected);
}

TEST(TqmPackage, ElementTextsAreTheirRawBytes) {
    std::size_t position = 0;
    const std::string bytes = "<A> x <B/><C>y</C> z </A>";
    const TqmElement a = ParseTqmElement(bytes, position, 0);
    // The position is advanced past the closing tag, here from 0 to 25.
    EXPECT_EQ(position, bytes.size());
    EXPECT_EQ(a.text, "") << "loose text beside children is dropped";
    ASSERT_EQ(a.children.size(), 2u);
    EXPECT_EQ(a.children[0].name, "B");
    EXPECT_EQ(a.children[1].text, "y");
    position = 0;
    // Without children the whitespace is kept as it stands.
    EXPECT_EQ(ParseTqmElement("<A> \r\n</A>", position, 0).text, " \r\n");
}

struct RejectCase {
    std::string bytes;
    const char* message; // "" for a file without a result and without an error
};

TEST(TqmPackage, MalformedFilesThrowOrGiveNoResult) {
    std::string deep;
    // Opens TqmDepthLimit + 2 elements, the root being level 0, so the last lies one level too
    // deep. None is closed, yet the depth error comes first.
    for (int i = 0; i <= TqmDepthLimit + 1; ++i)
        deep += "<E>";
    std::string deepest;
    for (int i = 0; i <= TqmDepthLimit; ++i)
        deepest += "<E>";
    for (int i = 0; i <= TqmDepthLimit; ++i)
        deepest += "</E>";
    const RejectCase cases[] = {
        {"", "Invalid TQM element"},
        {" \t\r\n", "Invalid TQM element"},
        {"x<PACKAGE/>", "Invalid TQM element"},
        {deep, "Invalid TQM element"},
        {"<PACKAGE", "Unterminated TQM tag"},
        {"<>", "Unsupported TQM tag"},
        {"</>", "Unsupported TQM tag"},
        {"<PACKAGE id=1></PACKAGE>", "Unsupported TQM tag"},
        {"<PACK\tAGE/>", "Unsupported TQM tag"},
        {"<PACKAGE>text", "Unterminated TQM element"},
        {"<PACKAGE></PACKAGES>", "Mismatched TQM tag"},
        {"<PACKAGE><A></B></PACKAGE>", "Mismatched TQM tag"},
        {"<PACKAGE></PACKAGE", "Mismatched TQM tag"},
        {"<OTHER></OTHER>", ""},
        {"<PACKAGE/><PACKAGE/>", ""},
        {"<PACKAGE></PACKAGE>x", ""},
    };
    for (const RejectCase& c : cases) {
        std::optional<MenuTextMap> result;
        EXPECT_EQ(Karnwick::Testing::ThrownMessage([&] { result = ReadTqmMenuPackage(c.bytes); }), c.message)
            << c.bytes;
        EXPECT_FALSE(result) << c.bytes;
    }
    std::size_t position = 0;
    // Parsed directly, since ReadTqmMenuPackage gives no result for a root other than PACKAGE.
    EXPECT_NO_THROW(ParseTqmElement(deepest, position, 0)) << "64 levels below the root";
    EXPECT_TRUE(ReadTqmMenuPackage("<PACKAGE/> \r\n\t"));
}

} // namespace
