// Seeds of the Rift transition table (fuzz/targets/rift_table.cpp): valid tables with and without keys,
// and tables whose counts disagree with their size.
#include "seeds/SeedWriter.h"
#include "support/RiftTableWriter.h"

namespace Karnwick::Fuzz {

using Karnwick::Testing::RiftTableWriter;

void WriteRiftSeeds(SeedWriter& out) {
    out.AddWhole("rift_table", "empty-lists", RiftTableWriter().Build());
    out.AddWhole("rift_table", "keys", RiftTableWriter().Approach({1, 2}).Exit({3}).State({4, 5, 6}).Build());
    out.AddWhole("rift_table", "count-past-end", RiftTableWriter().Approach({1}).Counts(2, 0, 0).Build());
    out.AddWhole("rift_table", "trailing", RiftTableWriter().Trailing(4).Build());
}

} // namespace Karnwick::Fuzz
