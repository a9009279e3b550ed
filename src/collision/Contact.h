// A contact record of a world: the two objects in contact, each held by a shared reference. The collision
// code fills the world's contact list; the world clears it.
#pragma once

#include <memory>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Collision {

struct Contact {
    vur::ziz::GameObject* first = nullptr;
    vur::ziz::GameObject* second = nullptr;
    std::shared_ptr<vur::ziz::GameObject> references[2];
};

} // namespace Engine::Collision
