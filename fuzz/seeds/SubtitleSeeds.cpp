// Seeds of the subtitle file reader: sound and movie lines with cues, speakers and open ends, the menu
// translations, and files that fail in the schema.
#include "seeds/SeedWriter.h"
#include "support/SubtitleFileWriter.h"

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
}

} // namespace Karnwick::Fuzz
