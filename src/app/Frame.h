// One turn of the main loop: events, the frame's timing, the movie or menu frame, the due fixed steps,
// one draw, and the end of the frame.
#pragma once

namespace Engine::Core {

void Frame();
// Audio end-of-frame work, the deferred release of visuals, and streaming upkeep.
void EndFrame();

} // namespace Engine::Core
