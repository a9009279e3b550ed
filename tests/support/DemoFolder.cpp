#include "support/DemoFolder.h"

#include "archive/ResourceKeys.h"
#include "support/TextureFixtures.h"

#include <vector>

namespace Karnwick::Testing {

namespace {

// A 4x4 24-bit bitmap texture in two colours, checkered.
std::vector<std::uint8_t> DemoTexture(std::uint32_t key, std::uint8_t shade) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t value = (x + y) % 2 == 0 ? shade : static_cast<std::uint8_t>(255 - shade);
            pixels.insert(pixels.end(), {value, value, value});
        }
    return TextureResource({key, 1, 0, 0, 4, 4, 0}, BitmapPayload(2, 4, 4, 24, 0, 0, {}, pixels));
}

} // namespace

MainArchiveWriter DemoMainArchive() {
    MainArchiveWriter archive;
    archive.StartWorldKey(DemoStartWorldKey);
    std::uint32_t textureKey = 0x0B000001u;
    for (const std::uint32_t world : DemoWorldKeys) {
        std::vector<std::uint32_t> keys;
        PackWriter pack;
        for (std::size_t i = 0; i < DemoTexturesPerWorld; ++i, ++textureKey) {
            keys.push_back(textureKey);
            pack.Record(textureKey, DemoTexture(textureKey, static_cast<std::uint8_t>(textureKey * 40)));
        }
        archive.World(world, keys);
        // A world's pack is stored under the world key folded to its pack key.
        archive.Pack(Engine::Resource::NormalizeKey(world), pack.Take());
    }
    archive.Levels(0, std::vector<std::uint32_t>(DemoWorldKeys.begin(), DemoWorldKeys.end()));
    return archive;
}

std::filesystem::path WriteDemoFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    return DemoMainArchive().Write(folder, DemoGame);
}

} // namespace Karnwick::Testing
