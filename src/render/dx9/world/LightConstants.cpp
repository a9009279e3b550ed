/*
 * Fills the vertex shader inputs held in the render context: the world matrix, the ambient colour,
 * the lights and the material part of the shader key. Lights go into one of two blocks, picked by
 * lightBlockSelector, so the selector must be set before a light is added or the key is reset.
 * Slot 0 of a block is the ambient and each light takes the next four slots.
 */
#include "render/dx9/world/LightConstants.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/VertexLighting.h"

namespace Engine::Render::DX9 {

// Slot first + j receives column j, so four slots from first on are overwritten.
void StoreTransposedMatrix(Float4* slots, std::uint32_t first, const Matrix4x4& matrix) {
    for (std::uint32_t j = 0; j < 4; ++j)
        slots[first + j] = {matrix[0][j], matrix[1][j], matrix[2][j], matrix[3][j]};
}

void UploadWorldTransform(vur::render::PcRenderContext* context, const Math::Transform::Value& transform,
                          const Math::Transform::Flags& flags) {
    const Math::Transform::Value expanded = VertexLighting::ExpandWorldMatrix(transform, flags);
    Math::Matrix4 world;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            world.m[row][column] = expanded.m[row][column];
    // Set after the copy, so the corner is 1 whatever the expansion left there.
    world.m[3][3] = 1.0f;
    ShaderTransforms::SetModelView(context->shaderTransforms, context->vertexShaders, world);
}

void SetPerPixelAmbient(vur::render::PcRenderContext* context) {
    // Red is the low byte: 0x00FF8000 gives (0, 0.502, 1). The top byte is ignored and w is 1.
    const std::uint32_t c = context->lightingConstants.packedAmbient;
    const Float4 ambient = {static_cast<float>(c & 0xFFu) / 255.0f,
                            static_cast<float>(c >> 8 & 0xFFu) / 255.0f,
                            static_cast<float>(c >> 16 & 0xFFu) / 255.0f, 1.0f};
    // Both blocks get the ambient, so it holds whichever one the selector picks.
    context->vertexShaders.constants[30] = ambient;
    context->vertexShaders.lightBlock1[0] = ambient;
}

// Returns false and changes nothing once the block has four lights.
bool AddPerPixelLight(vur::render::PcRenderContext* context, const LightRecord& light,
                      const Math::Vec3& eyePosition, const Math::Vec3& eyeDirection) {
    VertexShaderGenerator& generator = context->vertexShaders;
    const std::uint32_t block = generator.lightBlockSelector ? 1 : 0;
    LightBlockState& state = generator.lightBlockState[block];
    const std::uint32_t b = state.lightCount;
    if (b >= 4)
        return false;
    state.lightTypes[b] = static_cast<std::uint8_t>(light.type);
    Float4* registers = block == 0 ? generator.constants.data() + 30 : generator.lightBlock1.data();
    // Light 2 starts at slot 9, which is constant 39 in block 0. Its slots are position,
    // direction, colour, then range and cone values; those a light type does not use keep their
    // old contents.
    const std::uint32_t first = 4 * b + 1;
    if (light.type != LightType::Directional) {
        registers[first] = {eyePosition.x, eyePosition.y, eyePosition.z, 1.0f};
        registers[first + 3] = {light.outerRadius, light.rangeScale, light.cosineOffset, light.cosineScale};
    }
    if (light.type != LightType::Point)
        registers[first + 1] = {eyeDirection.x, eyeDirection.y, eyeDirection.z, 0.0f};
    registers[first + 2] = {light.colour[0], light.colour[1], light.colour[2], 1.0f};
    if (block == 1)
        generator.lightColors[b] = {light.specular[0], light.specular[1], light.specular[2], 1.0f};
    state.lightCount = b + 1;
    generator.keyDirty = true;
    return true;
}

// The fields are written before the comparison with the bound key. A match leaves keyDirty as it
// was, so an earlier request is not lost. The light count is not reset here, only the types.
void ResetVertexKeyMaterial(vur::render::PcRenderContext* context) {
    VertexShaderGenerator& generator = context->vertexShaders;
    VertexShaderVariantKey& key = generator.pendingKey;
    key.transform = 1;
    key.texcoordCount = 1;
    key.texcoordMode = 0;
    key.lighting = 0;
    key.skinning = 0;
    key.tangentLightVectors = 0;
    key.tangentHalfVectors = 0;
    key.firstLight = 0;
    generator.boneCount = 0;
    generator.lightBlockState[generator.lightBlockSelector ? 1 : 0].lightTypes = {};
    if (!(generator.boundKeyValid && key == generator.boundKey))
        generator.keyDirty = true;
}

} // namespace Engine::Render::DX9
