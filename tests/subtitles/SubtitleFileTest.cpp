/*
 * Checks the reader that turns the JSON text of a subtitle file into a Document of sound lines,
 * movie lines and menu texts. ParseDocument gives either a document and an empty error, or no
 * document and one message that names the place of the fault; ReadFile does the same for a file on
 * disk. Sound lines are keyed by a hexadecimal ID and movie lines by the name that MovieKey makes,
 * and a later line with the same key replaces the earlier one. The tests share no state beyond the
 * small helpers at the top.
 */
#include "subtitles/SubtitleFile.h"

#include "support/SubtitleFileWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Engine::Subtitles;
namespace kt = Karnwick::Testing;

std::optional<Document> Parse(std::string_view text, std::string& error) {
    // The old text shows whether ParseDocument sets the error itself: after a good parse the tests
    // expect it to be empty.
    error = "stale";
    return ParseDocument(text, error);
}

// start, end (-1: none), speaker, text of each cue.
std::string CuesOf(const Line& line) {
    // std::to_string writes six decimals and the cut keeps four characters, so 1 reads "1.00".
    // Times below 10 therefore show two decimals.
    std::string shown;
    for (const Cue& cue : line.cues)
        shown += std::to_string(cue.start).substr(0, 4) + "-" +
                 (cue.hasEnd ? std::to_string(cue.end).substr(0, 4) : std::string("open")) + " " +
                 cue.speaker + ": " + cue.text + "; ";
    return shown;
}

TEST(SubtitleFile, EveryWayAFileIsWrongGivesItsOneErrorText) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // Indices in the messages count from 0. A line without a "cues" array is itself one cue, so
    // its fault is named lines[0].text and not lines[0].cues[0].text. Where a file has two faults,
    // as under "cue text missing", the first in file order is reported.
    const Case cases[] = {
        {"top-level array", "[]", "the file must contain one JSON object"},
        {"lines not an array", R"({"lines":{}})", "lines must be an array"},
        {"line not an object", R"({"lines":[{"sound":"1","text":"a"},3]})", "lines[1] must be an object"},
        {"no key", R"({"lines":[{"text":"a"}]})",
         R"(lines[0].sound must be a hexadecimal sound ID string, e.g. "1100B0")"},
        {"empty movie", R"({"lines":[{"movie":"","text":"a"}]})",
         R"(lines[0].movie must be a movie file name, e.g. "cine_010")"},
        {"numeric movie", R"({"lines":[{"movie":7,"text":"a"}]})",
         R"(lines[0].movie must be a movie file name, e.g. "cine_010")"},
        {"numeric type", R"({"lines":[{"sound":"1","type":1,"text":"a"}]})",
         "lines[0].type must be a string"},
        {"numeric speaker", R"({"lines":[{"sound":"1","speaker":[],"text":"a"}]})",
         "lines[0].speaker must be a string"},
        {"cues not an array", R"({"lines":[{"sound":"1","cues":{}}]})", "lines[0].cues must be an array"},
        {"cue text missing", R"({"lines":[{"sound":"1"},{"sound":"2","cues":[{"text":"a"},{"text":1}]}]})",
         "lines[0].text must be a string"},
        {"cue text a number", R"({"lines":[{"sound":"2","cues":[{"text":"a"},{"text":1}]}]})",
         "lines[0].cues[1].text must be a string"},
        {"cue not an object", R"({"lines":[{"sound":"2","cues":[null]}]})",
         "lines[0].cues[0] must be an object"},
        {"cue speaker", R"({"lines":[{"sound":"2","cues":[{"text":"a","speaker":false}]}]})",
         "lines[0].cues[0].speaker must be a string"},
        {"negative start", R"({"lines":[{"sound":"1","text":"a","start":-1}]})",
         "lines[0].start must be a number of seconds, at least 0"},
        {"boolean start", R"({"lines":[{"sound":"1","text":"a","start":true}]})",
         "lines[0].start must be a number of seconds, at least 0"},
        {"string start", R"({"lines":[{"sound":"1","text":"a","start":"1"}]})",
         "lines[0].start must be a number of seconds, at least 0"},
        {"end equal to start", R"({"lines":[{"sound":"1","cues":[{"text":"a","start":2,"end":2}]}]})",
         "lines[0].cues[0].end must be a number of seconds after start"},
        {"end without start at 0", R"({"lines":[{"sound":"1","text":"a","end":0}]})",
         "lines[0].end must be a number of seconds after start"},
        {"menu not an object", R"({"menu":[]})", "menu must be an object"},
        {"menu value a number", R"({"menu":{"Common.Auto":"a","Common.Discard":2}})",
         "menu.Common.Discard must be a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Parse(c.text, error));
        // The whole message is compared, so a change of wording in the reader has to be made here
        // too.
        EXPECT_EQ(error, c.error);
    }
}

TEST(SubtitleFile, SoundIdsAreHexadecimalAndFitIn32Bits) {
    struct Case {
        const char* sound;
        std::optional<std::uint32_t> id;
    };
    // The value sets the limit, not the number of digits: "001100B0" passes with its leading
    // zeros, while "100000000" is one more than 0xFFFFFFFF and fails. One prefix is allowed, in
    // either case, and needs a digit after it. The whole string must be used up, so a trailing
    // space is refused.
    const Case cases[] = {
        {"0x1100B0", 0x1100B0},
        {"1100b0", 0x1100B0},
        {"001100B0", 0x1100B0},
        {"0XffffFFFF", 0xFFFFFFFF},
        {"0", 0},
        {"0x", std::nullopt},
        {"", std::nullopt},
        {"1100B0 ", std::nullopt},
        {"-1", std::nullopt},
        {"100000000", std::nullopt},
        {"0x0x1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        std::string error;
        // The sound is pasted into the JSON unescaped, so a case here must not hold a quote or a
        // backslash.
        const std::optional<Document> document =
            Parse(std::string(R"({"lines":[{"sound":")") + c.sound + R"(","text":"a"}]})", error);
        // From here on document and c.id are both set or both empty, which makes *c.id valid in
        // the first branch.
        ASSERT_EQ(document.has_value(), c.id.has_value());
        if (document) {
            EXPECT_EQ(error, "");
            ASSERT_EQ(document->soundLines.size(), 1u);
            EXPECT_EQ(document->soundLines.begin()->first, *c.id);
        } else {
            EXPECT_EQ(error, R"(lines[0].sound must be a hexadecimal sound ID string, e.g. "1100B0")");
        }
    }
}

TEST(SubtitleFile, EmptyDocumentsAndSyntaxErrors) {
    // No key is required and unknown ones are skipped, so all three texts give a valid, empty
    // document.
    for (const char* text : {"{}", R"({"lines":[]})", R"({"other":[1,2], "lines":[]})"}) {
        std::string error;
        const std::optional<Document> document = Parse(text, error);
        ASSERT_TRUE(document) << text;
        EXPECT_EQ(error, "");
        EXPECT_TRUE(document->soundLines.empty() && document->movieLines.empty() && document->menu.empty());
    }
    std::string error;
    EXPECT_FALSE(Parse(R"({"lines": [)", error));
    // Only a fragment is compared, because the rest of the message is worded by the JSON library.
    EXPECT_NE(error.find("[json.exception.parse_error."), std::string::npos) << error; // the library's own
    EXPECT_FALSE(Parse("", error));
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
}

TEST(SubtitleFile, DeepNestingParsesWithoutCrashing) {
    const std::size_t depth = 30000; // far beyond what a recursive reader survives on a thread stack
    // The nested arrays sit under a key the reader does not know and are closed properly, so the
    // document is valid.
    const std::string text = R"({"other":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    std::string error;
    EXPECT_TRUE(Parse(text, error)) << error;
    // Here the text ends at full depth, so the error path has to cope with the nesting as well.
    // Syntax is judged first: the message is a parse error, not the one about the top-level
    // object.
    EXPECT_FALSE(Parse(std::string(depth, '['), error));
    EXPECT_NE(error.find("parse error"), std::string::npos);
}

TEST(SubtitleFile, LinesTheirCuesAndTheirKeys) {
    std::string error;
    // Eight lines leave two movies and four sounds. "13" and "0x13" are the same ID, and
    // "Video/CINE_020.bik" and "CINE_020" reduce to the same key. The cues of sound 10 are out of
    // order on purpose, with two of them starting at 1. A line that has a movie is keyed by it,
    // and its sound is not even checked, or "not hex" would fail the file.
    const std::optional<Document> document = Parse(R"({"lines":[
        {"movie":"cine_010","text":"Intro","start":1,"end":3,"type":"ordinary"},
        {"sound":"10","speaker":"Ana","cues":[{"text":"c","start":5},{"text":"a","start":1,"speaker":""},
                                                {"text":"b","start":3,"speaker":"Bo"},{"text":"a2","start":1}]},
        {"sound":"11","type":"Cutscene","text":"ordinary"},
        {"sound":"12","type":"cutscene","cues":[]},
        {"sound":"13","text":"first"},
        {"sound":"0x13","cues":[]},
        {"movie":"Video/CINE_020.bik","sound":"not hex","text":"movie wins"},
        {"movie":"CINE_020","text":"replaced"}
    ], "menu":{"Common.Auto":"Automatique"}})",
                                                   error);
    ASSERT_TRUE(document) << error;
    ASSERT_EQ(document->movieLines.size(), 2u);
    const Line& intro = document->movieLines.at("cine_010");
    // A movie line counts as a cutscene whatever its type says; this one says "ordinary".
    EXPECT_TRUE(intro.cutscene);
    EXPECT_EQ(CuesOf(intro), "1.00-3.00 : Intro; ");
    EXPECT_EQ(CuesOf(document->movieLines.at("cine_020")), "0.00-open : replaced; ");

    ASSERT_EQ(document->soundLines.size(), 4u);
    EXPECT_FALSE(document->soundLines.at(0x10).cutscene);
    // Sorted by start, file order among equal starts; an empty or absent speaker is the line's.
    EXPECT_EQ(CuesOf(document->soundLines.at(0x10)),
              "1.00-open Ana: a; 1.00-open Ana: a2; 3.00-open Bo: b; 5.00-open Ana: c; ");
    // The type is compared with its exact case: "Cutscene" is no error, but it leaves the line an
    // ordinary one.
    EXPECT_FALSE(document->soundLines.at(0x11).cutscene);
    EXPECT_TRUE(document->soundLines.at(0x12).cutscene);
    EXPECT_TRUE(document->soundLines.at(0x12).cues.empty());
    EXPECT_TRUE(document->soundLines.at(0x13).cues.empty()); // an empty "cues" still replaces
    EXPECT_EQ(document->menu, (std::map<std::string, std::string>{{"Common.Auto", "Automatique"}}));
}

TEST(SubtitleFile, MovieKeysAreBareLowerCaseFileNames) {
    struct Case {
        const char* name;
        const char* key;
    };
    // Folders go first, up to the last slash of either kind, then the last extension only, so
    // "a.b.c" keeps "a.b". A dot at the front does not start an extension, which keeps ".hidden"
    // and ".." whole. A name ends at a colon: "c:Movie.mp4" gives "c". A path that ends in a slash
    // has an empty key.
    const Case cases[] = {
        {"Video/CINE_010.bik", "cine_010"},
        {"cine_010", "cine_010"},
        {"CINE_010.BIK", "cine_010"},
        {"a\\b\\Intro.INT", "intro"},
        {"c:Movie.mp4", "c"},
        {"x/.hidden", ".hidden"},
        {"..", ".."},
        {".", "."},
        {"a.b.c", "a.b"},
        {"Folder/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovieKey(c.name), c.key) << c.name;
}

TEST(SubtitleFile, ReadingAFile) {
    kt::TempFolder folder(false);
    std::string error;
    EXPECT_FALSE(ReadFile(folder / "missing.json", error));
    // The message carries no path, so a caller that reports it has to add the file name.
    EXPECT_EQ(error, "cannot open the file");

    // The writer's text goes through a real file and back; the cue's values are start, end, text
    // and speaker.
    const std::filesystem::path path = folder.Write(
        "s.json",
        kt::SubtitleFileWriter().Sound("1100B0", {{0, 2, "Hi", "Ana"}}).Menu("Loading", "Chargement").Text());
    const std::optional<Document> document = ReadFile(path, error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ(CuesOf(document->soundLines.at(0x1100B0)), "0.00-2.00 Ana: Hi; ");
    EXPECT_EQ(document->menu.at("Loading"), "Chargement");
}

} // namespace
