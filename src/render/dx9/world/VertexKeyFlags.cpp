/*
 * Edits the pending vertex-program key and the one constant tied to it. Setting the draw scalar
 * keeps constant and key flag in step, while the instanced bind swaps in a changed key for a
 * single Bind call. Dirty flags tell the generator what to pick up.
 */
#include "render/dx9/world/VertexKeyFlags.h"

#include "render/dx9/shaders/VertexShaderGenerator.h"

namespace Engine::Render::DX9 {

namespace {

constexpr std::size_t ExtrusionRegister = 29;
constexpr std::size_t ExtrusionComponent = 3;

} // namespace

float DrawScalar(const VertexShaderGenerator& generator) {
    return generator.constants[ExtrusionRegister][ExtrusionComponent];
}

void SetDrawScalar(VertexShaderGenerator& generator, float scalar) {
    float& stored = generator.constants[ExtrusionRegister][ExtrusionComponent];
    if (!(scalar == stored)) {
        stored = scalar;
        generator.extrudeDirty = true;
    }
    // Tested apart from the constant, so a key changed elsewhere is corrected even when the scalar
    // is the same. A NaN counts as non-zero here.
    const std::uint8_t extrude = scalar != 0.0f ? 1 : 0;
    if (generator.pendingKey.normalExtrude != extrude) {
        generator.pendingKey.normalExtrude = extrude;
        generator.keyDirty = true;
    }
}

VertexShaderVariantKey InstancedQuadKey(const VertexShaderVariantKey& key) {
    // Fields not set below pass through from the pending key.
    VertexShaderVariantKey instanced = key;
    instanced.packedLayout = 1;
    instanced.transform = 1;
    instanced.normal = 1;
    instanced.vertexColor = 1;
    instanced.texcoordCount = 1;
    instanced.skinning = 0;
    instanced.swapTexcoordSets = 0;
    instanced.pointSize = 0;
    instanced.tangentLightVectors = 0;
    instanced.tangentHalfVectors = 0;
    return instanced;
}

bool BindInstancedProgram(VertexShaderGenerator& generator, std::uint32_t boneLimit) {
    const VertexShaderVariantKey pending = generator.pendingKey;
    generator.pendingKey = InstancedQuadKey(pending);
    generator.keyDirty = true;
    const bool bound = generator.Bind(nullptr, boneLimit);
    generator.pendingKey = pending;
    // Without this second mark, the generator could take the instanced program as current for the
    // restored key. It is reached after a failed bind too.
    generator.keyDirty = true;
    return bound;
}

} // namespace Engine::Render::DX9
