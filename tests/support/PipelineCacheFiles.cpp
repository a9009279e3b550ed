/*
 * Writes a cache file as one byte run: the magic, driver version, pointer size, payload size and
 * payload hash, then the payload.
 */
#include "support/PipelineCacheFiles.h"

#include "core/Fnv1a.h"
#include "support/ByteWriter.h"
#include "support/FakeVulkan.h"

namespace Karnwick::Testing {

PipelineCacheFile PipelineCacheFile::For(const VkPhysicalDeviceProperties& adapter, std::size_t extra) {
    PipelineCacheFile file;
    file.driverVersion = adapter.driverVersion;
    file.payload = PipelineCacheData(adapter, extra);
    return file;
}

std::vector<std::uint8_t> PipelineCacheFile::Bytes() const {
    ByteWriter out;
    out.Bytes(magic);
    out.U32(driverVersion).U32(pointerSize);
    // A size or hash that was set is written as given even where it contradicts the payload, which
    // is how a damaged header is made.
    out.U64(payloadSize.value_or(payload.size()));
    out.U64(payloadHash.value_or(Engine::Fnv1a64(payload)));
    out.Bytes(payload);
    return out.Take();
}

} // namespace Karnwick::Testing
