// The pixel half of the fixed-function emulation: the numbered pixel-shader profiles (0 the fixed-function
// stages, 1-40 small programs, 41 and 42 empty) assembled at device start and after every reset, checked
// with ValidateDevice, and the water programs. All profiles are required: device start fails without them.
#pragma once

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

struct PixelShaderMgr {
    // Releases and makes every profile: the main list goes on after a failure, the shadow list stops at
    // its first; true only when all were made. False without a device.
    static bool CreateProfiles(vur::render::PcRenderContext* context);
    // Assembles and creates one profile under a source name; an existing profile is kept. A failure is
    // logged ("render: failed to create required pixel shader profile %u").
    static bool CreateProfile(vur::render::PcRenderContext* context, std::uint32_t number, const char* source,
                              std::size_t length, const char* sourceName);
    // 11, 12, 13 (not with depth-texture shadow maps), then the receivers 28-37 of the map kind in use.
    static bool CreateShadowProfiles(vur::render::PcRenderContext* context);
    // Binds each created profile with the fixed vertex format and asks the device to validate it.
    static bool ValidateProfiles(vur::render::PcRenderContext* context);
    // Makes sure profile 10 exists (the water pass).
    static bool CreateWaterProfile(vur::render::PcRenderContext* context);
    // The 43 profiles released and their bytes cleared (profile 0's created byte stays).
    static void ReleaseProfiles(vur::render::PcRenderContext* context);
};

struct VertexShaderMgr {
    // The water vertex program, made when there is a device, none yet and water effects are on; it
    // becomes the current vertex program.
    static void CreateWaterShader(vur::render::PcRenderContext* context);
    static void ReleaseWaterShader(vur::render::PcRenderContext* context);
};

} // namespace Engine::Render::DX9
