// The message record that scripts send to objects, and the inbox of five of them that an object with
// flag 0x8000 carries. Delivery and the delayed-message queue belong to the script machine's object
// events; the world only makes and frees inboxes.
#pragma once

#include <cstdint>

namespace Engine::AI {

struct Message {
    std::uint32_t sender = 0; // object token; 0 is replaced by the current object's on delivery
    std::uint32_t subject = 0;
    float first[3] = {};
    float second[3] = {};
    float numbers[2] = {};
    std::uint32_t id = 0;
    std::uint32_t argument = 0;
    std::uint32_t kind = 0;
};
static_assert(sizeof(Message) == 52);

struct MessageInbox {
    Message slots[5];
    std::uint32_t count = 0;
};

} // namespace Engine::AI
