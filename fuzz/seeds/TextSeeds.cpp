// Seeds of the menu text readers: data archives with their local INI text, binary menu packages with
// every element, page and event type, tagged-text packages with nested sections and escapes,
// localized string packages, and game texts with markup tags and placeholder bytes.
#include "seeds/SeedWriter.h"
#include "support/ByteWriter.h"
#include "support/MaterialFixtures.h"
#include "support/PackWriter.h"
#include "support/StringPackageWriter.h"
#include "support/TqbWriter.h"
#include "support/TqmText.h"
#include "support/VurDataWriter.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

// The first archive mixes two file entries with an INI block placed between them. The second holds
// only the minimal INI text, so it exercises the reader with no file entry at all.
void VurDataSeeds(SeedWriter& out) {
    VurDataWriter archive;
    archive.Entry("Menu\\Texture\\SP_01.dds", "DDS ");
    // The text holds a comment, a key with and without spaces round its equals sign, an indented
    // comment, a section header with no closing bracket, and a value with an escaped line break
    // and a braced decimal code.
    archive.Ini("; local texts\r\n[General]\r\nLanguage = French\r\n[Keys]\r\nIOD_1_0=Bouton gauche\r\n"
                "  ;x=1\r\n[Unclosed\r\nLine=a\\nb {233}\r\n");
    // This entry repeats the file name of the first in other letter case and with the other slash.
    // The flag is set through the returned entry, so it must come before Bytes() below.
    archive.Entry("menu/sp_01.DDS", "later").nameEndsInNul = true;
    const std::vector<std::uint8_t> bytes = archive.Bytes();
    out.AddWhole("vurdata", "archive", bytes);
    VurDataWriter minimal;
    minimal.Ini(MinimalLocalIni);
    out.AddWhole("vurdata", "minimal", minimal.Bytes());
}

void TqbSeeds(SeedWriter& out) {
    const TqbWriter package = TqbEveryTypePackage(u"Caf\u00E9 {8364}\\n\u0141");
    out.Add("tqb_package", "every-type", package.Bytes(), 1);

    TqbWriter single;
    // The explicit length 3 keeps the zero character in the middle; without it the string would
    // end after "A".
    TqbElement element = TqbTextElement(0, 7, std::u16string(u"A\0B", 3));
    element.singleRecord = 1;
    element.count = 7;
    single.Page(0, 1).elements.push_back(element);
    out.Add("tqb_package", "single-record", single.Bytes(), 0);
}

void TqmSeeds(SeedWriter& out) {
    out.Add("tqm_package", "sections",
            TqmPackage("Menu", {{"Keys", {{"IOD_1_0", "Left Mouse"}, {"IOD_1_1", "Right {8364}\\n"}}},
                                {"Main", {{"Lang", "Fran{231}ais"}, {"Hint", "Cr{233}er \xE9lan elan"}}}}),
            1);
    // Seven sections are opened and none is closed by a call here, so the order of the calls alone
    // decides the nesting. The last leaf has codes above 255, which do not fit in one byte.
    TqmText nested;
    nested.Open("PACKAGE").Open("A").Raw("loose").Leaf("NAME", " spaced ").Open("CHILDREN");
    nested.Open("T")
        .Leaf("NAME", "k")
        .Leaf("LABEL", "label\r\n")
        .SelfClosing("X")
        .Open("S")
        .Leaf("NAME", "in");
    nested.Open("CHILDREN").Open("T").Leaf("NAME", "k2").Leaf("STRING", "{65409}{1025}");
    out.Add("tqm_package", "nested", nested.Take() + "\r\n", 0);
}

void StringPackageSeeds(SeedWriter& out) {
    // The entries are added as 12, 3 and 4, so the ids do not rise, and the last text is empty.
    // The text of entry 3 needs its length of 4 to carry the zero in its middle.
    StringPackageWriter package;
    package.Entry(12, u"Caf\u00E9 {65}\\n").Entry(3, std::u16string(u"A\0B\u0141", 4)).Entry(4, u"");
    package.trailing = "tail";
    out.AddWhole("string_package", "entries", package.Bytes());
    out.AddWhole("string_package", "smallest", StringPackageWriter{}.Bytes());
}

void GameTextSeeds(SeedWriter& out) {
    out.Add("game_text", "markup", "Go [\\p1\\A] or \\p1\\Q, [\\d1\\] \\d2 \\d4", 0);
    out.Add("game_text", "placeholders", "Press \xB9\xBA or \xB3 \xB4", 1);
}

// u32 length of the base pack, the base pack, the language pack.
std::vector<std::uint8_t> PackPair(PackWriter base, PackWriter language) {
    // Both writers are parameters by value, so taking their bytes leaves the caller's objects
    // alone. Only the base pack has its length in front; the language pack runs to the end of the
    // input.
    const std::vector<std::uint8_t> baseBytes = base.Take();
    const std::vector<std::uint8_t> languageBytes = language.Take();
    return ByteWriter()
        .U32(static_cast<std::uint32_t>(baseBytes.size()))
        .Bytes(baseBytes)
        .Bytes(languageBytes)
        .Take();
}

void LanguageOverlaySeeds(SeedWriter& out) {
    MaterialFields material;
    material.layers = {MaterialLayerFields{.textureKey = 0xA}, MaterialLayerFields{.textureKey = 0xB}};
    // The translated material differs from the base in one place: the texture of its second layer
    // changes from 0xB to 0xC, while the first keeps 0xA.
    MaterialFields translatedMaterial = material;
    translatedMaterial.layers[1].textureKey = 0xC;
    // Key 2 stands twice in the base and three times in the language pack, so repeated keys have
    // to be paired by more than the key. Key 9 exists only in the language pack, and key 1 comes
    // after the first key 2 there, which changes the order.
    out.AddWhole("language_overlay", "translated-added-reordered",
                 PackPair(PackWriter()
                              .Record(1, "one")
                              .Record(2, "two")
                              .Record(2, "two again")
                              .Record(5, MaterialResource(material)),
                          PackWriter()
                              .Record(9, "before")
                              .Record(2, "two")
                              .Record(1, "un")
                              .Record(2, "deux encore")
                              .Record(5, MaterialResource(translatedMaterial))
                              .Record(2, "added")));
    out.AddWhole("language_overlay", "same",
                 PackPair(PackWriter().Record(1, "a"), PackWriter().Record(1, "a")));
}

} // namespace

void WriteTextSeeds(SeedWriter& out) {
    VurDataSeeds(out);
    TqbSeeds(out);
    TqmSeeds(out);
    StringPackageSeeds(out);
    GameTextSeeds(out);
    LanguageOverlaySeeds(out);
}

} // namespace Karnwick::Fuzz
