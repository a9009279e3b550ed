// Shared set-up of the shell's tests: fresh shell state, a tick source the test moves, and a recorder
// of the call trace.
#pragma once

#include "core/AppState.h"
#include "core/CallTrace.h"
#include "core/Clock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// The ticks (ns) that the clock reads while a ManualTicks lives.
inline std::uint64_t manualTicks = 1'000'000'000;

inline std::uint64_t ReadManualTicks() {
    return manualTicks;
}

struct ManualTicks {
    ManualTicks() {
        manualTicks = 1'000'000'000;
        Engine::Core::Clock::SetTickSourceForTesting(&ReadManualTicks);
    }
    ~ManualTicks() { Engine::Core::Clock::SetTickSourceForTesting(nullptr); }
    void AdvanceMicros(std::int64_t micros) { manualTicks += static_cast<std::uint64_t>(micros) * 1000; }
};

class TraceRecorder {
public:
    TraceRecorder() { Engine::Core::CallTrace::SetObserver(&Record, this); }
    ~TraceRecorder() { Engine::Core::CallTrace::SetObserver(nullptr, nullptr); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<std::string> calls;

    bool Saw(const std::string& name) const {
        for (const auto& call : calls)
            if (call == name)
                return true;
        return false;
    }
    void Clear() { calls.clear(); }

private:
    static void Record(void* self, const char* name) {
        static_cast<TraceRecorder*>(self)->calls.emplace_back(name);
    }
};

// Fresh shell state with the clock reset on the manual ticks; the clock's first frame resyncs at now.
inline void ResetShell() {
    Engine::Core::App() = Engine::Core::AppState{};
    Engine::Core::SetAppActivity(true);
    Engine::Core::Clock::Reset();
}

} // namespace Karnwick::Testing
