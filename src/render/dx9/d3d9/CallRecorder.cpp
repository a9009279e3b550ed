/*
 * Traces calls, collects the reasons for refused ones and can make a chosen method fail on demand.
 * Instrumented takes a call through all of it: it looks up the method's armed failure, runs the
 * body or substitutes the injected result, and notes the outcome. One mutex guards the trace, the
 * faults and the armed failures, while an atomic flag sums up whether tracing or an armed failure
 * is on.
 */
#include "render/dx9/d3d9/CallRecorder.h"

#include <cstdio>

namespace Engine::Render::DX9::D3D9 {

std::string_view MethodName(Method method) {
    // The list macro turns each entry into a string, so the names stand in list order and the enum
    // value serves as index.
    static constexpr std::string_view names[] = {
#define KARNWICK_D3D9_METHOD_NAME(name) #name,
        KARNWICK_D3D9_METHODS(KARNWICK_D3D9_METHOD_NAME)
#undef KARNWICK_D3D9_METHOD_NAME
    };
    const auto index = static_cast<std::size_t>(method);
    return index < MethodCount ? names[index] : std::string_view("?");
}

std::string TraceEntry::ToString() const {
    std::string text(MethodName(method));
    text += '(';
    for (std::uint8_t i = 0; i < args.count; ++i) {
        if (i)
            text += ", ";
        // A 64-bit value has at most 20 decimal digits, so 24 characters also hold the terminator.
        char number[24];
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(args.values[i]));
        text += number;
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, ") = 0x%08X", static_cast<unsigned>(result));
    return text + tail;
}

void CallRecorder::SetTracing(bool on) {
    std::lock_guard lock(mutex_);
    tracing_ = on;
    UpdateActive();
}

std::vector<TraceEntry> CallRecorder::Trace() const {
    std::lock_guard lock(mutex_);
    return trace_;
}

void CallRecorder::ClearTrace() {
    std::lock_guard lock(mutex_);
    trace_.clear();
}

void CallRecorder::FailCall(Method method, unsigned nth, HRESULT result) {
    std::lock_guard lock(mutex_);
    // With nth 0 each call fails until disarmed; with nth 3 two calls pass, the third fails and
    // the failure disarms itself. Arming again replaces the earlier setting.
    armed_[static_cast<std::size_t>(method)] = Armed{true, nth != 0, nth, result};
    UpdateActive();
}

void CallRecorder::Disarm(Method method) {
    std::lock_guard lock(mutex_);
    armed_[static_cast<std::size_t>(method)] = Armed{};
    UpdateActive();
}

void CallRecorder::DisarmAll() {
    std::lock_guard lock(mutex_);
    armed_.fill(Armed{});
    UpdateActive();
}

HRESULT CallRecorder::Refuse(Method method, std::string reason) {
    std::lock_guard lock(mutex_);
    // The count goes on after the kept list is full, so FaultCount can exceed the size of Faults.
    ++faultCount_;
    if (faults_.size() < MaxKeptFaults)
        faults_.push_back(Fault{method, std::move(reason)});
    return D3DERR_INVALIDCALL;
}

std::size_t CallRecorder::FaultCount() const {
    std::lock_guard lock(mutex_);
    return faultCount_;
}

std::vector<Fault> CallRecorder::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

HRESULT CallRecorder::Instrumented(Method method, const CallArgs& args,
                                   const std::function<HRESULT()>& body) {
    bool fail = false;
    HRESULT injected = 0;
    {
        // The lock covers only the armed lookup. The body runs outside it because it may call
        // Refuse, which takes the same mutex.
        std::lock_guard lock(mutex_);
        Armed& armed = armed_[static_cast<std::size_t>(method)];
        if (armed.armed) {
            if (!armed.once)
                fail = true;
            else if (--armed.remaining == 0) {
                fail = true;
                armed.armed = false;
                UpdateActive();
            }
            injected = armed.result;
        }
    }
    // An injected failure skips the body altogether, so the call has no effect, yet it is traced
    // like a real one.
    const HRESULT result = fail ? injected : body();
    Note(method, args, result);
    return result;
}

void CallRecorder::Note(Method method, const CallArgs& args, HRESULT result) {
    std::lock_guard lock(mutex_);
    if (tracing_)
        trace_.push_back(TraceEntry{method, args, result});
}

// Callers hold the mutex, since this reads the tracing flag and the armed table; it must follow
// each change to either.
void CallRecorder::UpdateActive() {
    bool active = tracing_;
    for (const Armed& armed : armed_)
        active = active || armed.armed;
    active_.store(active, std::memory_order_relaxed);
}

} // namespace Engine::Render::DX9::D3D9
