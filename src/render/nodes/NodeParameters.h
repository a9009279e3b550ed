// The scripts' access to a node's parameters by code: type x 1000 + 0 (float fields), + 100 (integer
// fields) or + 200 (vectors), plus the field's index. A code names a field only for the node type it
// begins with; any other code changes nothing and reads as 0. Refused values change nothing.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace vur::ziz {

struct RenderManagerNode;
struct Type12Params;
namespace NodeItems {
struct GridTemplate;
}

namespace NodeParameters {

// The 32-bit word of the float field the code names; 0 when there is none.
std::uint32_t ReadFloat(const RenderManagerNode& node, std::int32_t code);
void WriteFloat(RenderManagerNode& node, std::int32_t code, float value);
void WriteInt(RenderManagerNode& node, std::int32_t code, std::int32_t value);
// The three words as x, y, z.
void WriteVector(RenderManagerNode& node, std::int32_t code, const Engine::Math::Vec3& value);

} // namespace NodeParameters

// The grid template a script selected, or null.
NodeItems::GridTemplate* SelectedGridTemplate(Type12Params& g);

} // namespace vur::ziz
