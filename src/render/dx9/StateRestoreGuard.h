// Puts back the part of the renderer's material state that a drawing scope changes, however the scope
// ends: the current texture and the colour, alpha reference, texture selector and render-mode word; the
// renderer then sends every state group and its draw flags again before the next draw.
#pragma once

#include <cstdint>

struct IDirect3DBaseTexture9;

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

class StateRestoreGuard {
public:
    // Nothing is saved or restored without a renderer.
    explicit StateRestoreGuard(vur::render::PcRenderContext* context);
    ~StateRestoreGuard();
    StateRestoreGuard(const StateRestoreGuard&) = delete;
    StateRestoreGuard& operator=(const StateRestoreGuard&) = delete;

private:
    vur::render::PcRenderContext* context_;
    IDirect3DBaseTexture9* texture_ = nullptr;
    std::uint32_t block_[4] = {}; // colour, alpha reference, texture selector, render-mode word
};

} // namespace Engine::Render::DX9
