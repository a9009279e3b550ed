#include "resources/textures/StreamedTextureRead.h"

#include "resources/textures/TextureHeader.h"

namespace Engine::Resource::Textures {
namespace {

bool IsMarkedReference(std::span<const std::uint8_t> bytes, std::uint32_t key) {
    TextureHeader header;
    return ParseTextureHeader(bytes, key, header) && header.marked && header.type == 7;
}

} // namespace

bool ReadStreamedTexture(StreamedRecords& records, std::uint32_t key, std::vector<std::uint8_t>& out) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < records.Count(); ++i) {
        if (records.KeyAt(i) == key)
            found.push_back(i);
    }
    const bool singleReference = found.size() == 1 && IsMarkedReference(records.PayloadAt(found[0]), key);
    if (!singleReference) {
        while (found.size() < 2 && records.CanReadMore()) {
            if (!records.ReadNext())
                break;
            if (records.Count() > 0 && records.KeyAt(records.Count() - 1) == key)
                found.push_back(records.Count() - 1);
            records.Pump();
        }
    }
    if (found.empty())
        return false;
    const std::span<const std::uint8_t> chosen = records.PayloadAt(found.size() >= 2 ? found[1] : found[0]);
    out.assign(chosen.begin(), chosen.end());
    return true;
}

} // namespace Engine::Resource::Textures
