// Polling the platform's events as engine events, and the mouse state the event pump reads.
#pragma once

#include "core/platform/Events.h"

namespace Engine::Platform {

// False when the queue is empty.
bool PollEvent(Event& event);
bool CursorVisible();
// The relative mouse motion since the last call.
void RelativeMouseMotion(float& x, float& y);
void SetRelativeMouseMode(bool enabled);
// The main window has input focus.
bool MainWindowHasFocus();

} // namespace Engine::Platform
