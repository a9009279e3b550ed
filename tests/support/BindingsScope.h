// Installs a chosen binding map as Engine::Input::CurrentBindings() for a test and puts the previous map
// back when it ends.
//
//   BindingsScope bindings({{0, {KeyboardBinding{4}, GamepadButtonBinding{0}}}});
#pragma once

#include "input/Bindings.h"

#include <utility>

namespace Karnwick::Testing {

class BindingsScope {
public:
    explicit BindingsScope(Engine::Input::BindingMap map) : previous_(std::move(Engine::Input::CurrentBindings())) {
        Engine::Input::CurrentBindings() = std::move(map);
    }
    ~BindingsScope() { Engine::Input::CurrentBindings() = std::move(previous_); }
    BindingsScope(const BindingsScope&) = delete;
    BindingsScope& operator=(const BindingsScope&) = delete;

private:
    Engine::Input::BindingMap previous_;
};

} // namespace Karnwick::Testing
