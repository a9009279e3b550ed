// Texture resources of every type, decoded into the texture store in each decode mode with the
// palettes, font descriptors and textures they name, then stepped as animated and procedural
// textures.
//
// The input is a resource pack: its first record is the texture decoded, every record is a resource
// the decoder can read by key. An input that is no pack is the texture's resource itself.
#include "FuzzSupport.h"
#include "Reader.h"
#include "archive/ResourcePack.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"
#include "support/TextureFixtures.h"

namespace tx = Engine::Resource::Textures;

namespace {

void ClearTextures() {
    tx::ClearStore();
    tx::ResetRegistry();
    tx::ClearSharedDescriptors();
    tx::ClearDecodesInProgress();
}

} // namespace

KARNWICK_FUZZ_READER(texture) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Karnwick::Fuzz::SetGame(Karnwick::Fuzz::GameOfChoice(input.choice));
    tx::CreateStore();

    Karnwick::Testing::MemoryResourceReader reader;
    const vur::Archive::ResourcePack pack =
        vur::Archive::ParseResourcePack(std::vector<std::uint8_t>(input.data.begin(), input.data.end()));
    std::uint32_t key = 0x12340001;
    if (pack.valid && !pack.records.empty()) {
        key = pack.records.front().key;
        for (const vur::Archive::PackRecord& record : pack.records) {
            const auto payload = pack.Payload(record);
            reader.resources.try_emplace(record.key, payload.begin(), payload.end());
        }
    } else {
        reader.resources[key] = std::vector<std::uint8_t>(input.data.begin(), input.data.end());
    }

    switch (input.choice / 3 % 4) {
    case 0:
        tx::DecodeTextureResource(reader, key, tx::DecodeMode::Full);
        break;
    case 1:
        tx::DecodeTextureResource(reader, key, tx::DecodeMode::Describe);
        tx::DecodeTextureResource(reader, key, tx::DecodeMode::Complete);
        break;
    case 2:
        tx::LoadTextureSlot(reader, key);
        break;
    default:
        tx::DecodeTextureResource(reader, key, tx::DecodeMode::Complete);
        break;
    }
    (void)tx::Resolve(key);
    for (int step = 0; step < 3; ++step)
        tx::StepAnimatedTextures(1.0f / 60.0f);
    ClearTextures();
    return 0;
}
