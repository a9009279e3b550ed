// The data archive "VURData.bf": directory and local INI text. A parsed archive's entries lie inside
// its bytes, and its INI entry is there.
#include "Check.h"
#include "Reader.h"
#include "text/LocalisationData.h"

namespace menutext = Engine::Text;
using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(vurdata) {
    const std::optional<menutext::LocalisationData> data =
        menutext::LocalisationData::Parse(std::string(reinterpret_cast<const char*>(bytes), size));
    if (!data)
        return 0;
    Check(data->archive.size() == size, "the archive keeps every byte");
    for (const auto& [name, entry] : data->entries)
        Check(entry.offset <= size && entry.size <= size - entry.offset, "an entry lies inside the bytes");
    Check(data->FindFile("VUR4PCLOCAL.DAT").has_value(), "the INI entry is there");
    menutext::DefaultLanguageSetting(*data);
    return 0;
}
