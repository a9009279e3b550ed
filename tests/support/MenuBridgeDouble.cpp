/*
 * Stands in for the scripts' menu controllers by registering test objects with the resource loader
 * and reading their message inboxes back. Delivered reports the raw message count, whatever the
 * kind, while Requests keeps just the menu commands, so the two can differ. An object without an
 * inbox reads as having received nothing.
 */
#include "support/MenuBridgeDouble.h"

#include "ai/objects/MenuBridge.h"
#include "ai/objects/MessageInbox.h"
#include "resources/GameResourceLoader.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Karnwick::Testing {

vur::ziz::GameObject& MenuBridgeDouble::Register(std::uint32_t key, vur::ziz::GameObject& object) {
    loader_.Register(key, &object);
    return object;
}

std::uint32_t MenuBridgeDouble::Delivered(const vur::ziz::GameObject& object) {
    const Engine::AI::MessageInbox* inbox = object.resourceSlots.inbox;
    return inbox ? inbox->count : 0;
}

std::vector<MenuBridgeDouble::Request> MenuBridgeDouble::Requests(const vur::ziz::GameObject& object) {
    std::vector<Request> requests;
    const Engine::AI::MessageInbox* inbox = object.resourceSlots.inbox;
    if (!inbox)
        return requests;
    // The count is capped at the slot array's size so that the loop cannot read past its end.
    const std::uint32_t held = std::min<std::uint32_t>(inbox->count, std::size(inbox->slots));
    for (std::uint32_t i = 0; i < held; ++i)
        if (inbox->slots[i].kind == Engine::AI::MenuCommandKind)
            requests.push_back({inbox->slots[i].id, inbox->slots[i].argument});
    return requests;
}

} // namespace Karnwick::Testing
