/*
 * Keeps one queue of deferred draws for each world frame being drawn, on a stack: beginning a
 * frame pushes a queue, replay works on the innermost one, and ending the frame pops it and closes
 * it.
 */
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/deferred/DeferredDrawQueue.h"
#include "render/dx9/world/WorldPasses.h"

#include <vector>

namespace Engine::Render::DX9 {

namespace {

// The queues of the world frames being drawn, innermost last.
std::vector<DeferredDrawQueue*>& FrameQueueStack() {
    static std::vector<DeferredDrawQueue*> stack;
    return stack;
}

} // namespace

void BeginDeferredDraws(vur::render::PcRenderContext* context) {
    vur::render::JournalStep("deferred begin");
    // A null queue is pushed too, so that the matching end pops this frame's entry and not the
    // outer frame's.
    FrameQueueStack().push_back(DeferredDrawQueue::Begin(context));
}

bool ReplayDeferredDraws(vur::render::PcRenderContext*) {
    vur::render::JournalStep("deferred replay");
    std::vector<DeferredDrawQueue*>& stack = FrameQueueStack();
    return stack.empty() || DeferredDrawQueue::Replay(stack.back());
}

void EndDeferredDraws(vur::render::PcRenderContext*) {
    vur::render::JournalStep("deferred end");
    std::vector<DeferredDrawQueue*>& stack = FrameQueueStack();
    if (stack.empty())
        return;
    DeferredDrawQueue* queue = stack.back();
    stack.pop_back();
    DeferredDrawQueue::End(queue);
}

} // namespace Engine::Render::DX9
