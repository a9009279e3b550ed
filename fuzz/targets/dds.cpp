// DDS images of the menus.
#include "resources/textures/Dds.h"
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "resources/textures/TextureStore.h"

namespace tx = Engine::Resource::Textures;
using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(dds) {
    std::unique_ptr<tx::Texture> record = tx::NewTexture();
    // A recognisable key, so that a decode that fails after writing to the record shows up below.
    record->key = 0x1234;
    if (tx::DecodeDds(std::span<const std::uint8_t>(bytes, size), *record)) {
        // The range test relies on the DXT kinds having consecutive values from PixelsDxt1 to
        // PixelsDxt5.
        Check(record->pixelKind >= tx::PixelsDxt1 && record->pixelKind <= tx::PixelsDxt5, "a DXT pixel kind");
        Check(record->mipCount >= 1, "at least one level");
    } else {
        Check(record->key == 0x1234 && record->pixels.empty(), "a failed decode leaves the record untouched");
    }
    return 0;
}
