// The Direct3D 9 vertex-program cache file: a file is taken only when its header matches and its size
// is exactly the header and the counted records; otherwise it is marked to be written again. Without a
// device no program is made, so every record is decoded and none is kept.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"

#include <cstring>

using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(vertex_shader_cache) {
    const std::filesystem::path path =
        Karnwick::Fuzz::WriteScratchFile("vertex-shaders.bin", std::span<const std::uint8_t>(bytes, size));
    Engine::Render::DX9::VertexShaderGenerator generator;
    generator.cachePath = path.string();
    generator.LoadCache();
    std::uint32_t header[4] = {};
    if (size >= sizeof header)
        std::memcpy(header, bytes, sizeof header);
    const bool acceptable = size >= 16 && header[0] == 0x4353565A && header[1] == 2 && header[2] == 29 &&
                            size == 16 + 29ull * header[3];
    Check(generator.cacheDirty != acceptable, "a file is taken exactly when its header and size agree");
    Check(generator.VariantCount() == 0, "no program without a device");
    generator.cachePath.clear();
    return 0;
}
