// What the world asks of the script machine's object messages: dropping the messages that name an
// object that loses its message record or goes away.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI {

// Marks removed every queued message whose target or subject is the object; null does nothing.
void CancelMessagesForObject(vur::ziz::GameObject* object);

} // namespace Engine::AI
