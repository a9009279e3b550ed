// Object events: game code and scripts tell an object's AI that something happened by a small event
// index, which runs the handler of that index in the object's variable set and then the handlers of the
// objects that listen on the object's instance for it. The event gate (ai/machine/Machine.h) closes them all.
//
// Events and their senders: 0, 1 the object effects pass; 2 the per-world update; 3 animation settling;
// 4, 5 activation (5 then 4); 6 object destruction; 7 the rewind recorder; 8 the unload notice of world
// streaming; 9 message delivery and streaming; 10 natives; 11 the track runner; 12 a broken binding.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI {

struct CodeBlock;
struct Instance;
struct Listener;
struct Node;

// Sends an event to an object: true when its handlers ran (also when a run was cut short), false when the
// event was not delivered. nested: the caller runs inside a script, whose call arguments must stay.
bool SendObjectEvent(vur::ziz::GameObject* object, std::int32_t event, bool nested);

// Runs one code block for an instance from its first node, with the object current and selected; the
// run's status (Status::Halt: the block killed or unloaded the object, whose instance may be gone).
int RunFunctionOnInstance(Instance* instance, vur::ziz::GameObject* object, CodeBlock* block, bool nested);

// The object of a listener entry while the registry still holds it under the entry's token; null once it
// has been freed.
vur::ziz::GameObject* ListenerObject(const Listener& entry);

// The registers an event run changes, kept for the run's length and put back when the guard ends (also
// when an exception leaves a handler): the selection goes back to the kept current object and instance.
class RegisterGuard {
public:
    RegisterGuard();
    ~RegisterGuard();
    RegisterGuard(const RegisterGuard&) = delete;
    RegisterGuard& operator=(const RegisterGuard&) = delete;

private:
    vur::ziz::GameObject* currentObject_;
    Instance* worldA_;
    std::int32_t valueCount_;
    std::int32_t localsHighWater_;
    CodeBlock* codeBlock_;
    Node** resumeSlot_;
    std::int32_t localsBase_;
    std::int32_t arenaTop_;
};

// The object registry's binding-break sender: the breaking object's token as an object_ref call argument,
// then event 12 to the other object, nested. An event that is not delivered takes its argument back.
void SendBindingBreakEvent(vur::ziz::GameObject* other, std::uint32_t selfToken);

} // namespace Engine::AI
