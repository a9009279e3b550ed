// The debug tools as the shell sees them: the debug UI (F1), the free camera of the debug pause (P, T)
// and the object inspector.
#pragma once

#include "debug/DebugUi.h"
#include "debug/FreeCamera.h"
#include "debug/Inspector.h"
