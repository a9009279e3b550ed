// Resets the process-wide state of the archive and resource layer between tests: the main archive and
// its tables, the campaign, the request queue, the handles, the global loader and the game index.
#pragma once

namespace Karnwick::Testing {

void ResetResourceState(int game = 0);

} // namespace Karnwick::Testing
