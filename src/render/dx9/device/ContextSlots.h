// The process-wide renderer-object pointers that activation, the frame and the teardown set.
#pragma once

namespace vur::render {

struct PcRenderContext;

PcRenderContext*& ActiveContextSlot();
PcRenderContext*& BufferOwnerContextSlot();
PcRenderContext*& FrameContextSlot();
PcRenderContext*& CreatedContextSlot();

} // namespace vur::render
