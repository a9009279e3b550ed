// Seeds of the subtitle file reader: sound and movie lines with cues, speakers and open ends, the menu
// translations, and files that fail in the schema.
#include "seeds/SeedWriter.h"
#include "support/SubtitleFileWriter.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

void WriteSubtitleSeeds(SeedWriter& out) {
    SubtitleFileWriter file;
    file.Sound("0x1100B0", {{5, std::nullopt, "c"}, {1, 2.5, "a", "Ana"}, {1, std::nullopt, "b"}}, true, "Bo")
        .Sound("1100b1", {})
        .Movie("Video/CINE_010.bik", {{1, 3, "Intro \xC3\xA9t\xC3\xA9"}})
        .Menu("Common.Auto", "Automatique")
        .Menu("Multiplayer.CameraHint", "Appuyez sur le bouton");
    out.AddWhole("subtitle_file", "lines", file.Text(true));
    out.AddWhole("subtitle_file", "empty", "{}");
    out.AddWhole("subtitle_file", "single-cue",
                 R"({"lines":[{"movie":"cine_010","sound":"zz","text":"Intro","start":1,"end":3},)"
                 R"({"sound":"001100B0","type":"Cutscene","speaker":"","text":"x"}]})");
    out.AddWhole("subtitle_file", "bad-end",
                 R"({"lines":[{"sound":"1","cues":[{"text":"a","start":2,"end":2}]}]})");
    out.AddWhole("subtitle_file", "bad-menu", R"({"menu":{"Common.Auto":1}})");
    out.AddWhole("subtitle_file", "array", "[{\"lines\":[]}]");

    // movie_captions: caption strings separated by NUL bytes; choice = state, fade and visibility.
    using namespace std::string_literals;
    out.Add("movie_captions", "two-captions", "(30,0)A\\nB\0(50,5)C/nD\0(-1,-1)"s, 0x81);
    out.Add("movie_captions", "unmatched", "no timing\0(5,-1)x\0"s, 0x9A);
}

} // namespace Karnwick::Fuzz
