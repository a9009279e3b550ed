// The per-game script hooks: small objects, one class per concern, that recognise a precise script
// situation (a function id, a variable key, a resource key, a constant) and answer with a replacement
// value or an effect, so that the games' scripts follow this system's options and controls. The base
// answers nothing; each class overrides the operations of its concern. The machine asks the hooks of the
// running game at fixed points (ai/hooks/ScriptHooks.h). Hooks keep no state; they read the current settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace Engine::AI {
struct CodeBlock;
struct Instance;
} // namespace Engine::AI

namespace Engine::AI::Hooks {

// The innermost running function: its id, when a call is active.
struct CallContext {
    std::uint32_t functionId = 0;
    bool callActive = false;

    bool In(std::uint32_t id) const { return callActive && functionId == id; }
};

// A read of an int (type code 33) or float (34) instance variable at an offset.
struct ReadRequest {
    Instance* instance = nullptr;
    CallContext call;
    std::uint32_t offset = 0;
    std::uint16_t typeCode = 0;
};
struct ReadAnswer {
    std::uint32_t bits = 0;
    bool isFloat = false;
};

// A read of element `index` of a vec3 instance array at an offset.
struct ElementRequest {
    Instance* instance = nullptr;
    Instance* worldA = nullptr;
    const CodeBlock* codeBlock = nullptr;
    CallContext call;
    std::uint32_t offset = 0;
    std::int32_t index = 0;
};
using Vec3 = std::array<float, 3>;

// The int constants a hook's OverrideConstant may replace: one constant inside one function, or (for a hook
// that does not say) any constant anywhere. The machine does not ask a hook outside its watch.
struct ConstantWatch {
    bool anywhere = true;
    std::uint32_t functionId = 0;
    std::int32_t constant = 0;
};

// An int constant pushed by the running code.
struct ConstantRequest {
    Instance* worldA = nullptr;
    CallContext call;
    std::int32_t constant = 0;
};

// An input test of a script.
struct InputRequest {
    Instance* worldA = nullptr;
    const CodeBlock* codeBlock = nullptr;
    CallContext call;
    std::int32_t inputIndex = 0;
};

// A script wait of a duration, with the code block that runs it.
struct WaitRequest {
    Instance* instance = nullptr;
    const CodeBlock* running = nullptr;
    float duration = 0.0f;
};

// A script transition of a kind and duration.
struct TransitionRequest {
    Instance* instance = nullptr;
    const CodeBlock* codeBlock = nullptr;
    CallContext call;
    std::int32_t kind = 0;
    float duration = 0.0f;
};

// What a hook watches over one track run: notified with the instance after the run.
class Observation {
public:
    virtual ~Observation() = default;
    virtual void Notify(Instance& instance) = 0;
};

class Hook {
public:
    virtual ~Hook() = default;
    // Input suppression: true reports the input as not pressed.
    virtual bool SuppressInputA(const InputRequest&) const { return false; }
    virtual bool SuppressInputB(const InputRequest&) const { return false; }
    virtual std::optional<ReadAnswer> OverrideRead(const ReadRequest&) const { return std::nullopt; }
    virtual std::optional<Vec3> OverrideElement(const ElementRequest&) const { return std::nullopt; }
    virtual std::optional<std::int32_t> OverrideConstant(const ConstantRequest&) const {
        return std::nullopt;
    }
    virtual ConstantWatch WatchedConstant() const { return {}; }
    virtual void MarkFastForward(Instance&) const {}
    virtual std::unique_ptr<Observation> ObserveTrackRun(Instance&) const { return nullptr; }
    virtual void ApplySettings(Instance&) const {}
    virtual bool SkipWait(const WaitRequest&) const { return false; }
    virtual std::optional<float> OverrideTransition(const TransitionRequest&) const { return std::nullopt; }
};

} // namespace Engine::AI::Hooks
