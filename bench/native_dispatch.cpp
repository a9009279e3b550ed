// A native call from a script through the library table and its typed adapter, against Lua 5.4 calling a
// C function of the same work registered with lua_pushcfunction: a loop of N calls of 10522 (extract a bit
// field) whose result is stored in a local. Prints ns per call, the ratio Lua / ours (above 1: ours is
// faster) and the heap allocations per call while our loop runs (there must be none).
#include "ai/code/CodeBlock.h"
#include "ai/code/PrepareCode.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/Interpreter.h"
#include "ai/machine/Registers.h"
#include "ai/natives/BitNatives.h"
#include "ai/natives/Registration.h"
#include "core/AppState.h"
#include "support/ScriptAssembler.h"

#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

namespace AI = Engine::AI;
// Both loops run this many calls, and the checks and the per-call figures use it too, so a new
// value needs no other edit.
constexpr int CallCount = 100000;
// NativeLoop splices this text in during static initialisation, so it must stay defined above
// NativeLoop: objects in one file initialise in order of definition.
const std::string N = std::to_string(CallCount);

// i = 0; while (i < N) { r = ExtractBits(i, 4, 4); i += 1; }
const std::string NativeLoop = "local int 0\n int 0\n op assign\n"
                               "loop:\n local int 0\n int " +
                               N +
                               "\n op lt\n ifzero done\n"
                               " local int 16\n local int 0\n int 4\n int 4\n lib 10522\n op assign\n"
                               " local int 0\n op inc\n jump loop\n"
                               "done:";

// The chunk returns a function, so compiling stays outside the timing. It finds extract as a
// global on each pass and returns i for the caller's check.
const char* LuaLoop =
    "return function(n) local i = 0 local r = 0 while i < n do r = extract(i, 4, 4) i = i + 1 end "
    "return i end";

// Calls the same ExtractBits as the script's native, so the two loops differ in how a call is made
// and not in its work. The returned 1 tells Lua how many results were pushed.
int LuaExtract(lua_State* lua) {
    const auto value = static_cast<std::int32_t>(luaL_checkinteger(lua, 1));
    const auto shift = static_cast<std::int32_t>(luaL_checkinteger(lua, 2));
    const auto count = static_cast<std::int32_t>(luaL_checkinteger(lua, 3));
    lua_pushinteger(lua, AI::Natives::ExtractBits(value, shift, count));
    return 1;
}

// Offsets are in bytes: the script keeps i at 0 and r at 16. Copying with memcpy avoids alignment
// and aliasing trouble.
std::int32_t LocalAt(std::uint32_t offset) {
    std::int32_t v;
    std::memcpy(&v, AI::LocalsArena + offset, 4);
    return v;
}

void OursNativeCalls(benchmark::State& state) {
    AI::InitIdTables();
    AI::SetUpMachine();
    Engine::Core::App().gameIndex = 1;
    AI::Natives::RegisterAll();
    std::unique_ptr<AI::CodeBlock> block = Karnwick::Testing::Script::Block(NativeLoop);
    AI::PrepareCode(*block);
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        // RunNodes gets the address of this pointer, so each iteration sets it back to the first
        // node and clears the value count.
        AI::Node* resume = block->nodes.data();
        AI::Regs.valueCount = 0;
        const int status = AI::RunNodes(block.get(), &resume, 0, 0, false);
        allocated += Karnwick::Bench::HeapAllocations() - before;
        // The last call has i = 99999 (0x1869F), whose bits 4 to 7 are 9, so r must hold that
        // call's result while i has reached 100000.
        if (status != 7 || LocalAt(0) != CallCount ||
            LocalAt(16) != AI::Natives::ExtractBits(CallCount - 1, 4, 4))
            state.SkipWithError("the script did not call to the end");
    }
    state.counters["allocations_per_call"] =
        static_cast<double>(allocated) / (static_cast<double>(state.iterations()) * CallCount);
}

void LuaNativeCalls(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    lua_pushcfunction(lua, LuaExtract);
    lua_setglobal(lua, "extract");
    if (luaL_dostring(lua, LuaLoop) != LUA_OK) {
        state.SkipWithError("lua chunk failed");
        lua_close(lua);
        return;
    }
    // luaL_ref pops the function and keeps it in the registry. lua_call consumes the copy it runs,
    // so each iteration pushes a new one.
    const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        lua_pushinteger(lua, CallCount);
        lua_call(lua, 1, 1);
        if (lua_tointeger(lua, -1) != CallCount)
            state.SkipWithError("lua did not call to the end");
        // Without this pop the stack would grow by one result per iteration.
        lua_pop(lua, 1);
    }
    lua_close(lua);
}

BENCHMARK(OursNativeCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(LuaNativeCalls)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter({{"native call loop", "OursNativeCalls", "LuaNativeCalls"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // Seconds covers a whole loop: 1 ms over 100000 calls prints as 10 ns per call.
    const double ours = reporter.Seconds("OursNativeCalls");
    const double lua = reporter.Seconds("LuaNativeCalls");
    if (ours > 0 && lua > 0)
        std::printf("native call: ours %.2f ns/call, Lua 5.4 %.2f ns/call, ratio Lua/ours %.3f\n",
                    ours * 1e9 / CallCount, lua * 1e9 / CallCount, lua / ours);
    return 0;
}
