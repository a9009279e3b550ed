/*
 * Puts an existing controller back to its starting state in place, overwriting each slot with a
 * default one, whose next bone is 255, not 0.
 */
#include "fx/Dissolve.h"

namespace Engine::FX::Dissolve {

Controller* Controller::Init(Controller* controller) {
    for (PointSlot& point : controller->points)
        point = PointSlot{};
    for (Resource::References::HandlePtr& handle : controller->objects)
        handle.reset();
    controller->progress = 0.0f;
    controller->duration = 0.0f;
    controller->flags = 0;
    controller->running = 0;
    return controller;
}

} // namespace Engine::FX::Dissolve
