// What the layer records about the calls made on it: the call trace (method, arguments, result; off by
// default), the faults (calls the platform would refuse as invalid) and the failures armed by tests.
// One recorder serves the Direct3D 9 interface and every device and resource made from it. Methods
// check Active() once: while nothing is traced or armed a call costs that one branch.
#pragma once

#include "render/dx9/d3d9/Methods.h"
#include "render/dx9/d3d9/Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

// Up to eight arguments as 64-bit values: integers as they are, pointers as addresses, floats as their
// bits (a double as its float's bits).
struct CallArgs {
    std::array<std::uint64_t, 8> values{};
    std::uint8_t count = 0;
};

template <class T> std::uint64_t ArgValue(T value) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
    else if constexpr (std::is_floating_point_v<T>) {
        const float narrowed = static_cast<float>(value);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &narrowed, sizeof bits);
        return bits;
    } else if constexpr (std::is_enum_v<T>)
        return static_cast<std::uint64_t>(value);
    else if constexpr (std::is_signed_v<T>)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    else
        return static_cast<std::uint64_t>(value);
}

template <class... T> CallArgs Args(T... values) {
    static_assert(sizeof...(T) <= 8, "at most eight traced arguments");
    CallArgs args;
    ((args.values[args.count++] = ArgValue(values)), ...);
    return args;
}

struct TraceEntry {
    Method method{};
    CallArgs args;
    HRESULT result = 0;
    // "SetRenderState(7, 1) = 0x00000000".
    std::string ToString() const;
};

struct Fault {
    Method method{};
    std::string reason;
};

class CallRecorder {
public:
    // True while tracing or while a failure is armed.
    bool Active() const { return active_.load(std::memory_order_relaxed); }

    void SetTracing(bool on);
    std::vector<TraceEntry> Trace() const;
    void ClearTrace();

    // Fails the n-th call (1-based, counted from now) of the method with the result; n = 0 fails every
    // call until disarmed.
    void FailCall(Method method, unsigned nth, HRESULT result);
    void Disarm(Method method);
    void DisarmAll();

    // A refused call: counted, and kept with its reason while fewer than MaxKeptFaults are kept (a
    // long-running program that keeps making a refused call does not grow without end).
    HRESULT Refuse(Method method, std::string reason);
    static constexpr std::size_t MaxKeptFaults = 1024;
    std::size_t FaultCount() const;
    std::vector<Fault> Faults() const;

    // The slow path of a call while Active(): an armed failure returns its result without running the
    // body (and is traced); otherwise the body runs and is traced.
    HRESULT Instrumented(Method method, const CallArgs& args, const std::function<HRESULT()>& body);
    // Records a call whose result is not an HRESULT (traced only, never failed).
    void Note(Method method, const CallArgs& args, HRESULT result);

private:
    struct Armed {
        bool armed = false;
        bool once = false; // the n-th call only, else every call
        unsigned remaining = 0;
        HRESULT result = 0;
    };
    void UpdateActive();

    mutable std::mutex mutex_;
    std::atomic<bool> active_{false};
    bool tracing_ = false;
    std::vector<TraceEntry> trace_;
    std::array<Armed, MethodCount> armed_{};
    std::vector<Fault> faults_;
    std::size_t faultCount_ = 0;
};

template <class ArgsFn, class Body>
[[gnu::noinline]] HRESULT InvokeInstrumented(CallRecorder& recorder, Method method, ArgsFn& args,
                                             Body& body) {
    return recorder.Instrumented(method, args(), std::function<HRESULT()>(body));
}

// Runs a call through the recorder: one branch while it is inactive.
template <class ArgsFn, class Body>
[[gnu::always_inline]] inline HRESULT Invoke(CallRecorder& recorder, Method method, ArgsFn&& args,
                                             Body&& body) {
    if (!recorder.Active()) [[likely]]
        return body();
    return InvokeInstrumented(recorder, method, args, body);
}

} // namespace Engine::Render::DX9::D3D9
