// Loading world transforms, ambient and per-pixel lights into the vertex-program generator's constant
// copies for the world draws. Light block 0 is registers c30-c46 (c30 the ambient, four light slots of
// four registers after it); light block 1 has the same layout in its own array.
#pragma once

#include "core/math/Transform.h"
#include "render/dx9/device/ContextGroups.h"
#include "render/scene/LightsInterface.h"

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// slots[first + j] = column j of the matrix, j = 0..3.
void StoreTransposedMatrix(Float4* slots, std::uint32_t first, const Matrix4x4& matrix);
// The transform as a 4x4 world matrix (axis scales multiplied in when flagged) to the shader transforms.
void UploadWorldTransform(vur::render::PcRenderContext* context, const Math::Transform::Value& transform,
                          const Math::Transform::Flags& flags);
// The packed ambient (red low) as (r, g, b, 1) into c30 and the first register of light block 1.
void SetPerPixelAmbient(vur::render::PcRenderContext* context);
// The light into the next free slot of the selected block; false (nothing written) when the block
// already holds four lights.
bool AddPerPixelLight(vur::render::PcRenderContext* context, const LightRecord& light,
                      const Math::Vec3& eyePosition, const Math::Vec3& eyeDirection);
// The pending key back to an unlit, unskinned, one-texture draw.
void ResetVertexKeyMaterial(vur::render::PcRenderContext* context);

} // namespace Engine::Render::DX9
