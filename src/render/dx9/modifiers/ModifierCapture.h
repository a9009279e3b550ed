// What the modifier late work of one world frame works with: the per-object draw's references (the
// renderer, the sorted list, the owner-record slot, the vision-effect flag) and the vision effect's value
// and alpha an object's render-effect selector set last.
#pragma once

#include <cstdint>

namespace Engine::Render::DX9 {

struct ObjectDrawContext;

struct ModifierCapture {
    const ObjectDrawContext* objects = nullptr;
    std::int32_t visionValue = 0;
    std::uint8_t visionAlpha = 0;
};

} // namespace Engine::Render::DX9
