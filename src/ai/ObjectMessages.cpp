#include "ai/ObjectMessages.h"

namespace Engine::AI {

// Idle form until the object messages are built: no message is ever queued.
void CancelMessagesForObject(vur::ziz::GameObject*) {}

} // namespace Engine::AI
