/*
 * Snapshots part of a context's render mode on construction and writes it back on destruction; the
 * guard keeps only a pointer, so the context must outlive it.
 */
#include "render/dx9/StateRestoreGuard.h"

#include "render/dx9/PcRenderContext.h"

#include <cstring>

namespace Engine::Render::DX9 {

StateRestoreGuard::StateRestoreGuard(vur::render::PcRenderContext* context) : context_(context) {
    if (!context_)
        return;
    const RenderModeState& state = context_->renderMode;
    texture_ = state.currentTexture;
    block_[0] = state.colour;
    block_[1] = state.alphaReference;
    // Copying the four bytes keeps the selector's exact bit pattern, with no numeric conversion on
    // the way in or out.
    std::memcpy(&block_[2], &state.textureSelector, 4);
    block_[3] = state.word;
}

StateRestoreGuard::~StateRestoreGuard() {
    if (!context_)
        return;
    RenderModeState& state = context_->renderMode;
    state.currentTexture = texture_;
    state.colour = block_[0];
    state.alphaReference = block_[1];
    std::memcpy(&state.textureSelector, &block_[2], 4);
    state.word = block_[3];
    state.dirtyGroups = 0xFFFFFFFFu;
    state.lastDrawFlags = 0xFFFFFFFFu;
}

} // namespace Engine::Render::DX9
