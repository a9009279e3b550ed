// Seeds of the Vulkan pipeline-cache reader: a valid file for the fake kit's adapter and files that
// fail each check.
#include "seeds/SeedWriter.h"
#include "support/FakeVulkan.h"
#include "support/PipelineCacheFiles.h"

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

void WriteCacheSeeds(SeedWriter& out) {
    const VkPhysicalDeviceProperties adapter = FakeAdapter::Capable("Fuzz").properties;
    out.AddWhole("pipeline_cache", "valid", PipelineCacheFile::For(adapter, 96).Bytes());
    out.AddWhole("pipeline_cache", "header-only", PipelineCacheFile::For(adapter, 0).Bytes());
    PipelineCacheFile foreign = PipelineCacheFile::For(adapter, 16);
    foreign.payload[8] ^= 1;
    out.AddWhole("pipeline_cache", "foreign-vendor", foreign.Bytes());
    PipelineCacheFile hashed = PipelineCacheFile::For(adapter, 16);
    hashed.payloadHash = 1;
    out.AddWhole("pipeline_cache", "bad-hash", hashed.Bytes());
    PipelineCacheFile shorter = PipelineCacheFile::For(adapter, 16);
    shorter.payloadSize = 100;
    out.AddWhole("pipeline_cache", "size-mismatch", shorter.Bytes());
}

} // namespace Karnwick::Fuzz
