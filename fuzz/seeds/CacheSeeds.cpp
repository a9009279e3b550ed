// Seeds of the cache-file readers (the Vulkan pipeline cache, the Direct3D 9 vertex-program keys): valid
// files and files that fail each check.
#include "seeds/SeedWriter.h"
#include "support/FakeVulkan.h"
#include "support/PipelineCacheFiles.h"
#include "support/VertexShaderCacheFile.h"

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

// Each failing file starts as a good one and has a single field changed, so that the check it is
// meant for is not hidden behind another.
void WriteCacheSeeds(SeedWriter& out) {
    const VkPhysicalDeviceProperties adapter = FakeAdapter::Capable("Fuzz").properties;
    out.AddWhole("pipeline_cache", "valid", PipelineCacheFile::For(adapter, 96).Bytes());
    out.AddWhole("pipeline_cache", "header-only", PipelineCacheFile::For(adapter, 0).Bytes());
    PipelineCacheFile foreign = PipelineCacheFile::For(adapter, 16);
    // In Vulkan's cache header the length and the version take four bytes each, so byte 8 begins
    // the vendor ID; flipping one bit makes it another vendor's.
    foreign.payload[8] ^= 1;
    out.AddWhole("pipeline_cache", "foreign-vendor", foreign.Bytes());
    PipelineCacheFile hashed = PipelineCacheFile::For(adapter, 16);
    hashed.payloadHash = 1;
    out.AddWhole("pipeline_cache", "bad-hash", hashed.Bytes());
    PipelineCacheFile shorter = PipelineCacheFile::For(adapter, 16);
    shorter.payloadSize = 100;
    out.AddWhole("pipeline_cache", "size-mismatch", shorter.Bytes());

    VertexShaderCacheFile keys;
    for (const auto& key : VertexShaderCacheFile::SampleKeys())
        keys.Add(key);
    out.AddWhole("vertex_shader_cache", "valid", keys.Bytes());
    out.AddWhole("vertex_shader_cache", "header-only", VertexShaderCacheFile().Bytes());
    VertexShaderCacheFile counted = keys;
    // The copy still carries all the sample records; only the stated count changes.
    counted.count = 2;
    out.AddWhole("vertex_shader_cache", "size-mismatch", counted.Bytes());
    VertexShaderCacheFile invalid = keys;
    // Needs at least one sample key, of more than five elements.
    invalid.records[0][5] = 9;
    out.AddWhole("vertex_shader_cache", "invalid-record", invalid.Bytes());
}

} // namespace Karnwick::Fuzz
