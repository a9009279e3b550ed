// INI text: split into lines, read into a document, written back (in the pretty form, the one the
// engine writes) and read again; the document must survive the round trip, and a merge into the file's
// own lines must read back as the document.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "core/config/IniDocument.h"
#include "support/IniFixtures.h"

namespace cfg = Engine::Config;
using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(ini) {
    constexpr bool pretty = true;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);

    std::vector<std::string> kept;
    cfg::IniDocument document;
    cfg::ReadIniLines(cfg::SplitIniLines(text), document, &kept);

    cfg::IniDocument again;
    cfg::ReadIniLines(cfg::SplitIniLines(cfg::FormatIniDocument(pretty, document)), again, nullptr);
    Check(Karnwick::Testing::DescribeIniDocument(again) == Karnwick::Testing::DescribeIniDocument(document),
          "a written document reads back the same");

    cfg::IniDocument merged;
    cfg::ReadIniLines(
        cfg::SplitIniLines(cfg::JoinIniLines(cfg::MergeIniLines(pretty, kept, document, document), false)),
        merged, nullptr);
    Check(Karnwick::Testing::DescribeIniDocument(merged) == Karnwick::Testing::DescribeIniDocument(document),
          "a document merged into its own lines reads back the same");
    return 0;
}
