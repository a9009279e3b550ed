// The script machine's interpreter against Lua 5.4 on the same two loops: counting a local to N, and
// calling a small function N times (its argument and result passed the script way, through the
// call-argument stack). Reports ns per loop iteration and the ratio Lua / ours (above 1: ours is faster).
// Every run also counts heap allocations while the loop runs; the interpreter must make none. The
// "ByHandlers" runs take every node through its handler (no in-line steps), to show what those save.
#include "ai/code/CodeBlock.h"
#include "ai/code/FunctionTable.h"
#include "ai/code/PrepareCode.h"
#include "ai/machine/Calls.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/InlineSteps.h"
#include "ai/machine/Interpreter.h"
#include "ai/machine/Registers.h"
#include "support/ScriptAssembler.h"

#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace {

namespace AI = Engine::AI;
constexpr int LoopCount = 100000;

// Must stay above the scripts: strings at namespace scope are initialised in order of definition,
// and both scripts append this one.
const std::string N = std::to_string(LoopCount);

// i = 0; while (i < N) i += 1;
const std::string CountingScript = "local int 0\n int 0\n op assign\n"
                                   "loop:\n local int 0\n int " +
                                   N +
                                   "\n op lt\n ifzero done\n"
                                   " local int 0\n op inc\n jump loop\n"
                                   "done:";

// fn 1 (x) returns x + 1; i = 0; while (i < N) i = f(i);
const std::string CallingScript = "fn 1\n op takearg\n int 1\n op add\n op pusharg\n endfn\n"
                                  "local int 0\n int 0\n op assign\n"
                                  "loop:\n local int 0\n int " +
                                  N +
                                  "\n op lt\n ifzero done\n"
                                  " call 1\n local int 0\n op pusharg\n endargs\n"
                                  " local int 0\n op takearg\n op assign\n jump loop\n"
                                  "done:";

// Each chunk returns a function instead of running the loop, so compiling it stays outside the
// timed part.
const char* LuaCounting = "return function(n) local i = 0 while i < n do i = i + 1 end return i end";
const char* LuaCalling = "local function f(x) return x + 1 end\n"
                         "return function(n) local i = 0 while i < n do i = f(i) end return i end";

// resume points into the nodes owned by block and stays null until a run sets it. Moving a Machine
// leaves the block where it is, since only the unique_ptr moves.
struct Machine {
    std::unique_ptr<AI::CodeBlock> block;
    AI::Node* resume = nullptr;
};

// The machine's tables and registers are global, so each run sets them up again and empties the
// function table before its own script goes in. Linking comes last, once the block is prepared and
// the record for function 1 is registered. The record is registered for the counting script too,
// though that script defines no function.
Machine Prepare(const std::string& script) {
    AI::InitIdTables();
    AI::SetUpMachine();
    AI::ClearFunctionTable();
    Machine m{Karnwick::Testing::Script::Block(script)};
    AI::PrepareCode(*m.block);
    std::uint8_t record[88] = {};
    record[4] = 1; // function id 1
    AI::RegisterFunctionRecord(record);
    AI::LinkLoadedFunctions();
    return m;
}

// Reads the scripts' "local int 0" from the first four bytes of the locals arena. Both scripts
// keep their loop counter there, so the check in RunOurs depends on that slot.
std::int32_t Counter() {
    std::int32_t i;
    std::memcpy(&i, AI::LocalsArena, 4);
    return i;
}

// Prepares the script once, then runs it from its first node in every iteration. The in-line
// switch is global, so its earlier value is put back after the loop and a run by handlers does not
// affect the benchmarks that follow.
void RunOurs(benchmark::State& state, const std::string& script, bool inlineSteps = true) {
    Machine m = Prepare(script);
    const bool wasInline = AI::InlineStepsEnabled();
    AI::SetInlineSteps(inlineSteps);
    std::size_t allocated = 0;
    for (auto _ : state) {
        // The heap count is read just around the run, so only allocations made between the two
        // reads are added up.
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        // RunNodes takes the address of resume and can move it, so each iteration points it back
        // at the first node. The three counts are zeroed with it, so nothing left on the stacks
        // carries over.
        m.resume = m.block->nodes.data();
        AI::Regs.valueCount = 0;
        AI::Regs.callDepth = 0;
        AI::Regs.frameCount = 0;
        const int status = AI::RunNodes(m.block.get(), &m.resume, 0, 0, false);
        allocated += Karnwick::Bench::HeapAllocations() - before;
        // The counter alone would not prove that this pass ran, because the previous pass leaves
        // the same 100000 in the arena. The status is therefore tested as well.
        if (status != 7 || Counter() != LoopCount)
            state.SkipWithError("the script did not count to the end");
    }
    AI::SetInlineSteps(wasInline);
    if (allocated != 0)
        state.SkipWithError("the interpreter allocated while running");
    state.counters["allocations"] = static_cast<double>(allocated);
    // An inverted rate gives the time per script loop in seconds, despite the name, and main
    // multiplies it by 1e9. For example, 10 iterations in 0.02 s are 1000000 loops, so the value
    // is 2e-8, or 20 ns.
    state.counters["ns_per_iteration"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * LoopCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RunLua(benchmark::State& state, const char* chunk) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    // On success the chunk leaves its function on the Lua stack. On failure the state is closed by
    // hand, as nothing else owns it.
    if (luaL_dostring(lua, chunk) != LUA_OK) {
        state.SkipWithError("lua chunk failed");
        lua_close(lua);
        return;
    }
    // luaL_ref pops the function and keeps it in the registry, so each iteration can push it again
    // without compiling the chunk anew.
    const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        lua_pushinteger(lua, LoopCount);
        // The call takes the function and its argument off the stack and leaves one result. The
        // pop below removes it, so the stack does not grow over the iterations.
        lua_call(lua, 1, 1);
        if (lua_tointeger(lua, -1) != LoopCount)
            state.SkipWithError("lua did not count to the end");
        lua_pop(lua, 1);
    }
    state.counters["ns_per_iteration"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * LoopCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    lua_close(lua);
}

void OursCounting(benchmark::State& state) {
    RunOurs(state, CountingScript);
}
void LuaCountingLoop(benchmark::State& state) {
    RunLua(state, LuaCounting);
}
void OursCalling(benchmark::State& state) {
    RunOurs(state, CallingScript);
}
void LuaCallingLoop(benchmark::State& state) {
    RunLua(state, LuaCalling);
}
void OursCountingByHandlers(benchmark::State& state) {
    RunOurs(state, CountingScript, false);
}
void OursCallingByHandlers(benchmark::State& state) {
    RunOurs(state, CallingScript, false);
}

// Each benchmark runs five times and reports only aggregates, the median among them, so one
// disturbed repetition has little effect on the closing ratios.
BENCHMARK(OursCounting)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LuaCountingLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(OursCalling)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LuaCallingLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(OursCountingByHandlers)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(OursCallingByHandlers)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median ns per iteration of each benchmark for the closing ratios.
} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // The names must match the registered functions. The Lua results serve twice, against the
    // normal runs and the handler-only runs. Deduction turns the literals into const char*, so
    // rows with texts of different lengths share one tuple type.
    for (const auto& [what, ours, lua] :
         {std::tuple{"counting loop", "OursCounting", "LuaCountingLoop"},
          std::tuple{"function call loop", "OursCalling", "LuaCallingLoop"},
          std::tuple{"counting loop, handlers only", "OursCountingByHandlers", "LuaCountingLoop"},
          std::tuple{"function call loop, handlers only", "OursCallingByHandlers", "LuaCallingLoop"}}) {
        const double o = reporter.Counter(ours, "ns_per_iteration") * 1e9;
        const double l = reporter.Counter(lua, "ns_per_iteration") * 1e9;
        // Both values must be positive, because ours is the divisor and a missing side would make
        // the ratio meaningless. With ours at 5 ns and Lua at 10 ns the ratio is 2.000.
        if (o > 0 && l > 0)
            std::printf("%s: ours %.2f ns/iteration, Lua 5.4 %.2f ns/iteration, ratio Lua/ours %.3f\n", what,
                        o, l, l / o);
    }
    return 0;
}
