/*
 * Compiles the four vortex programs once on a background thread and keeps the result for the
 * device code. StartCompile launches the task, WaitPrograms starts it if nobody has and blocks
 * until it is done, and ReleaseCompile drops everything so that a later start compiles again. All
 * of them share one static state under its mutex; the task itself never takes that mutex, so
 * waiting for it with the lock held cannot deadlock.
 */
#include "core/Log.h"
#include "render/dx9/RiftVortex.h"
#include "render/dx9/rift/RiftProgramSources.h"

#include <future>
#include <mutex>
#include <optional>
#include <string>

namespace Engine::Render::DX9::RiftVortex {
namespace {

struct CompileState {
    std::mutex mutex;
    bool started = false;
    std::optional<ProgramTexts> texts;
    std::future<std::optional<Programs>> task;
    std::optional<Programs> programs;
};

CompileState& RiftCompileState() {
    static CompileState state;
    return state;
}

std::optional<Programs> RunCompileTask(ProgramTexts texts) {
    Programs programs;
    if (!CompilePrograms(programs, texts))
        return std::nullopt;
    return programs;
}

} // namespace

D3D9::ComRef<ID3DBlob> CompileProgram(const char* name, std::string_view text, const char* profile,
                                      bool withNoiseLibrary) {
    std::string source;
    if (withNoiseLibrary)
        source.append(NoiseLibrarySource());
    // The views are joined into one string because D3DCompile takes a single buffer; the library
    // goes first so that the program can use its functions.
    source.append(text);
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result = D3DCompile(source.data(), source.size(), name, nullptr, nullptr, "main", profile,
                                      D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
    auto codeRef = D3D9::ComRef<ID3DBlob>::Adopt(code);
    auto errorRef = D3D9::ComRef<ID3DBlob>::Adopt(errors);
    if (SUCCEEDED(result) && codeRef)
        return codeRef;
    std::string message = "unknown error";
    // The error blob's text ends in a newline and a terminating zero, which are trimmed to keep
    // the log message on one line.
    if (errorRef && errorRef->GetBufferSize() > 0) {
        const char* bytes = static_cast<const char*>(errorRef->GetBufferPointer());
        message.assign(bytes, errorRef->GetBufferSize());
        while (!message.empty() && (message.back() == '\0' || message.back() == '\n'))
            message.pop_back();
    }
    Log::Warn(Log::Format("render: rift vortex shader %s failed to compile: %s", name, message.c_str()));
    return {};
}

const ProgramTexts& VortexProgramTexts() {
    static const ProgramTexts texts{TunnelVertexSource(), TunnelPixelSource(), QuadVertexSource(),
                                    SwirlPixelSource()};
    return texts;
}

// Takes effect at the next compile that starts: a running or finished one keeps its texts until
// ReleaseCompile. ReleaseCompile leaves the replacement in place, so a test puts the returned
// texts back itself.
ProgramTexts ReplaceProgramTextsForTesting(const ProgramTexts& texts) {
    CompileState& state = RiftCompileState();
    std::lock_guard lock(state.mutex);
    const ProgramTexts previous = state.texts.value_or(VortexProgramTexts());
    state.texts = texts;
    return previous;
}

bool CompilePrograms(Programs& programs, const ProgramTexts& texts) {
    // Always all four, so that every failing program is reported.
    Programs made;
    made.tunnelVertex = CompileProgram("RiftTunnelVertex", texts.tunnelVertex, "vs_3_0", false);
    made.tunnelPixel = CompileProgram("RiftTunnelPixel", texts.tunnelPixel, "ps_3_0", true);
    made.quadVertex = CompileProgram("RiftQuadVertex", texts.quadVertex, "vs_3_0", false);
    made.swirlPixel = CompileProgram("RiftSwirlPixel", texts.swirlPixel, "ps_3_0", true);
    if (!made.tunnelVertex || !made.tunnelPixel || !made.quadVertex || !made.swirlPixel)
        return false;
    programs = std::move(made);
    return true;
}

void StartCompile() {
    CompileState& state = RiftCompileState();
    std::lock_guard lock(state.mutex);
    if (state.started)
        return;
    state.started = true;
    state.task = std::async(std::launch::async, RunCompileTask, state.texts.value_or(VortexProgramTexts()));
}

const Programs* WaitPrograms() {
    // Called before the lock is taken, since StartCompile locks the same non-recursive mutex.
    StartCompile();
    CompileState& state = RiftCompileState();
    std::lock_guard lock(state.mutex);
    // A future gives its result once, so the first caller moves it into the state and later
    // callers read it there. After a failed compile they get null without a new attempt. The
    // returned pointer lasts until ReleaseCompile.
    if (state.task.valid()) {
        state.programs = state.task.get();
        state.task = {};
    }
    return state.programs ? &*state.programs : nullptr;
}

bool CompileStarted() {
    CompileState& state = RiftCompileState();
    std::lock_guard lock(state.mutex);
    return state.started;
}

void ReleaseCompile() {
    CompileState& state = RiftCompileState();
    std::lock_guard lock(state.mutex);
    if (state.task.valid())
        state.task.wait();
    state.task = {};
    state.programs.reset();
    state.started = false;
}

} // namespace Engine::Render::DX9::RiftVortex
