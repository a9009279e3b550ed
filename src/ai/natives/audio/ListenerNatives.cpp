// Where the game sound listens from, as scripts place it: the object whose place is the listener's, the
// object whose axes are, and a focus object the listener keeps between two distances of while the focus
// is on. The binding exists while the game sound does; nothing changes while the audio session is not
// ready, and the focus then reads as no object.
#include "ai/natives/Adapter.h"
#include "ai/natives/audio/AudioNativeRows.h"

#include "audio/session/Session.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Audio::Session;

// The binding scripts may change, or null.
Session::ListenerBinding* Binding() {
    Session::ListenerBinding& binding = Session::ListenerBinding::Current();
    return Session::IsReady() && binding.initialised ? &binding : nullptr;
}

// The tokens are stored as given; the session follows them only while they name live objects.
void SetListenerObject(ObjectArg listener) {
    if (Session::ListenerBinding* binding = Binding())
        binding->positionToken = listener.token;
}

void SetListenerOrientationObject(ObjectArg orientation) {
    if (Session::ListenerBinding* binding = Binding())
        binding->orientationToken = orientation.token;
}

// The distances are kept squared.
void SetListenerFocus(ObjectArg focus, float minimum, float maximum) {
    Session::ListenerBinding* binding = Binding();
    if (!binding)
        return;
    binding->anchorToken = focus.token;
    binding->minimumSquared = minimum * minimum;
    binding->maximumSquared = maximum * maximum;
}

void EnableListenerFocus(bool on) {
    if (Session::ListenerBinding* binding = Binding())
        binding->anchorSwitch = on ? 1 : 0;
}

ObjectRef GetListenerFocus() {
    const Session::ListenerBinding* binding = Binding();
    return {binding ? binding->anchorToken : 0};
}

constexpr NativeRow ListenerTable[] = {
    Row<SetListenerObject>(15831),
    Row<SetListenerOrientationObject>(15833),
    Row<SetListenerFocus>(15859),
    Row<EnableListenerFocus>(15860),
    Row<GetListenerFocus>(15864),
};

} // namespace

NativeRows ListenerRows() {
    return ListenerTable;
}

} // namespace Engine::AI::Natives
