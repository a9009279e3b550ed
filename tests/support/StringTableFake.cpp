/*
 * Packs texts into one buffer of zero-terminated strings plus a list of start offsets, then hands
 * both and the item that refers to them to the loader and registers the item under the key.
 */
#include "support/StringTableFake.h"

#include "resources/GameResourceLoader.h"
#include "resources/TextGroups.h"

#include <memory>

namespace Karnwick::Testing {

namespace Resource = Engine::Resource;

void AddStringTable(Resource::GameResourceLoader& loader, std::uint32_t key,
                    const std::vector<std::string>& texts) {
    auto offsets = std::make_unique<Resource::WordArray>();
    auto strings = std::make_unique<Resource::ByteArray>();
    for (const std::string& text : texts) {
        // Taken before the text is appended, so it is the text's start: "ab" and "c" give offsets
        // 0 and 3.
        offsets->words.push_back(static_cast<std::uint32_t>(strings->bytes.size()));
        strings->bytes.insert(strings->bytes.end(), text.begin(), text.end());
        strings->bytes.push_back(0);
    }
    auto item = std::make_unique<Resource::TextGroupItem>();
    item->stringCount = static_cast<std::uint32_t>(texts.size());
    item->offsets = loader.Adopt(std::move(offsets));
    item->strings = loader.Adopt(std::move(strings));
    loader.Register(key, loader.Adopt(std::move(item)));
}

} // namespace Karnwick::Testing
