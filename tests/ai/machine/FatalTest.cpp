/*
 * Feeds the machine scripts with a fault in each and checks that the run stops with the message
 * for that fault. Most tests stay in one process, where a fatal error arrives as a FatalStop
 * exception and FatalOf gives its text, or an empty one if the run had no fault. Where one test
 * runs several scripts, Reset comes between them so that each starts afresh. The last test removes
 * that exit, lets a child process log the report and abort, and compares the log with the expected
 * lines.
 */
#include "ai/MachineFixture.h"

#include "core/Log.h"
#include "support/TempFolder.h"

#include <cctype>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;
namespace fs = std::filesystem;

using FatalTest = MachineTest;

// Whether a log line is the pattern with a node address ("0x" and hex digits) in place of each "%p".
bool MatchesWithAddresses(std::string_view line, std::string_view pattern) {
    // Each pass consumes the text up to one "%p" and the address in its place. For "node=%p {a"
    // against "node=0x7f10 {a" the first pass leaves " {a" on both sides, and the next compares
    // the rest exactly.
    for (;;) {
        const std::size_t at = pattern.find("%p");
        if (at == std::string_view::npos)
            return line == pattern;
        // The prefix is compared first because it fails on a line shorter than `at`; the second
        // substr would throw for a position past the line's end.
        if (line.substr(0, at) != pattern.substr(0, at) || line.substr(at, 2) != "0x")
            return false;
        // All hex digits are taken greedily, so the pattern text after a "%p" must not begin with
        // one. The cast is needed because isxdigit is undefined for negative char values.
        std::size_t end = at + 2;
        while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end])))
            ++end;
        // A bare "0x" without digits is no address.
        if (end == at + 2)
            return false;
        line.remove_prefix(end);
        pattern.remove_prefix(at + 2);
    }
}

// Every script fault the machine cannot go on from is a fatal machine error with its own message,
// never a wild access or an endless loop. The scripts are in the machine's form (kinds, type indexes and
// slots) unless prepared.
TEST_F(FatalTest, ScriptFaultsAreFatal) {
    // Offsets sit at the edges of the 15360-byte arena. An int at 15358 would end at 15362. An int
    // at 15356 just fits, but the vector write through it needs 12 bytes. Element -2 of the array
    // at 0 lies at 4 - 8 = -4, behind its 4-byte header. Slot 0xFFFF reads as -1 in 16 signed
    // bits.
    struct Case {
        const char* name;
        const char* script;
        // True sends the script through preparation first; false hands over nodes written as kind,
        // type or slot, and value, which allows numbers that preparation would not produce from a
        // normal script.
        bool prepare;
        const char* message;
    } const cases[] = {
        {"empty operator slot", "node 1 75 0", false, "unregistered builtin"},
        {"operator slot past the table", "node 1 76 0", false, "builtin index out of range"},
        {"negative slot", "node 2 0xFFFF 0", false, "builtin index out of range"},
        {"library slot past the table", "node 2 1451 0", false, "builtin index out of range"},
        {"auxiliary slot past the table", "node 3 27 0", false, "builtin index out of range"},
        {"empty auxiliary slot", "node 3 21 0", false, "unregistered builtin"},
        {"kind outside the table", "node 22 0 0", false, "invalid node kind"},
        {"end of arguments outside a call", "node 16 0 0", false, "unexpected node kind"},
        {"function end met in line", "node 20 0 0", false, "unexpected node kind"},
        {"type index 29", "node 0 29 0", false, "invalid value type"},
        {"local of type 29", "node 4 29 0", false, "invalid value type"},
        {"take from an empty stack", "op add", true, "value stack underflow"},
        {"push past the value area", "again:\n int 1\n jump again", true, "value stack overflow"},
        {"local past the arena", "local int 15358", true, "local outside the locals arena"},
        {"array element before the arena", "int -2\n local1 int 0", true, "local outside the locals arena"},
        {"array element far past it", "int 0x10000000\n local1 int 0", true,
         "local outside the locals arena"},
        {"3-D header past the arena", "int 0\n int 0\n int 0\n local3 int 15352", true,
         "local outside the locals arena"},
        {"dimensions past the arena", "int 1\n int 1\n int 2\n dims int 15356", true,
         "local outside the locals arena"},
        {"vector write past an int at the arena's end", "local int 15356\n local vec3 0\n op vassign", true,
         "value access outside its variable"},
        {"instance variable without an instance", "var int 0", true, "instance variable without an instance"},
        {"jump outside the block", "node 1 52 100", false, "jump outside its code block"},
        {"yield outside the block", "node 1 5 0xFFFFFF00", false, "jump outside its code block"},
        {"code without an end", ".noend\n int 1", true, "next node outside its code block"},
        {"body without an end", "fn 3\n int 1", true, "function body without an end"},
        {"constant past the block", ".noend\n node 0 7 0", false, "constant runs past its code block"},
        {"call of an unlinked function", "call 20000\n endargs", true, "call of an unlinked function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        AI::CodeBlock& block = c.prepare ? Prepared(c.script) : Raw(c.script);
        EXPECT_EQ(FatalOf(block), c.message);
    }
}

TEST_F(FatalTest, InstanceVariablesStayInsideTheLiveBuffer) {
    AI::Instance instance;
    instance.liveVariables.assign(8, 0);
    // With 8 bytes, an int at 8 starts past the end and a vec3 at 0 needs 12. Element 1 of the
    // array at 0 lies at 4 + 4 = 8, and element -3 of the one at 4 at 8 - 12 = -4. The 2-D array
    // at 4 has no room for its header and an element.
    for (const char* script : {"var int 8", "var vec3 0", "int 1\n var1 int 0", "int -3\n var1 int 4",
                               "int 0\n int 0\n var2 int 4"}) {
        SCOPED_TRACE(script);
        Reset();
        EXPECT_EQ(FatalOf(Prepared(script), &instance), "instance variable outside the variable buffer");
    }
    // The last 4 bytes are in reach.
    EXPECT_EQ(FatalOf(Prepared("var int 4"), &instance), "");
}

TEST_F(FatalTest, CallFaults) {
    // A descriptor without a body.
    Declare(7);
    // Linking accepts the call because the descriptor exists; the missing body is found when the
    // call runs.
    EXPECT_EQ(FatalOf(Linked("call 7\n endargs")), "call of a function without a body");

    // A body without its end node.
    Reset();
    Declare(6);
    // Without its end node the function counts as having no body, hence the same message as above.
    Prepared("fn 6\n int 1");
    EXPECT_EQ(FatalOf(Linked("call 6\n endargs")), "call of a function without a body");

    // A function header inside a body is dispatched, and fatal.
    Reset();
    Declare(5);
    Prepared("fn 5\n fn 4\n endfn");
    EXPECT_EQ(FatalOf(Linked("call 5\n endargs")), "unexpected node kind");

    // A status inside a body has no meaning to the call.
    Reset();
    Declare(8);
    // The operator returns a status instead of a next node, which a top-level run can act on but a
    // call cannot.
    Prepared("fn 8\n op endstep\n endfn");
    EXPECT_EQ(FatalOf(Linked("call 8\n endargs")), "status inside a function call");

    // Recursion that touches a local runs its frames past the arena.
    Reset();
    Declare(9);
    // The body calls itself, so this block has to be linked as well, not just prepared. Each frame
    // takes 4 + 128 = 132 bytes of the 8192 from 7168 to the arena's end: 62 frames fit and the
    // 63rd reaches past it.
    Linked("fn 9\n local int 0\n call 9\n endargs\n endfn");
    EXPECT_EQ(FatalOf(Linked("call 9\n endargs")), "call frame outside the locals arena");

    // A call node without its end of arguments.
    Reset();
    Declare(11);
    Prepared("fn 11\n endfn");
    // The raw call below does not go through Linked, so the functions are linked here; otherwise
    // the run could stop at an unlinked function before it looks for the end of arguments.
    AI::LinkLoadedFunctions();
    EXPECT_EQ(FatalOf(Raw(".noend\n node 15 0 0")), "call without its end of arguments");

    // A full descriptor stack.
    Reset();
    Declare(10);
    Prepared("fn 10\n endfn");
    AI::CodeBlock& call = Linked("call 10\n endargs");
    // The depth is set to the limit by hand, so the very next call has no descriptor entry left.
    // Function 10 has no locals, which keeps the frame check out of the way.
    AI::Regs.callDepth = AI::StackCapacity;
    resume = call.nodes.data();
    try {
        AI::RunNodes(&call, &resume, 0, 0, false);
        ADD_FAILURE() << "no fatal error";
    } catch (const FatalStop& stop) {
        EXPECT_STREQ(stop.what(), "call stack overflow");
    }
}

TEST_F(FatalTest, ResumeNodesStayInTheirBlock) {
    AI::CodeBlock& block = Prepared("int 1");
    AI::CodeBlock& other = Prepared("int 2");
    // The node is a real one, but it belongs to the other block; running on from it would leave
    // the block that bounds the checks.
    resume = other.nodes.data();
    try {
        AI::RunNodes(&block, &resume, 0, 0, false);
        ADD_FAILURE() << "no fatal error";
    } catch (const FatalStop& stop) {
        EXPECT_STREQ(stop.what(), "resume node outside its code block");
    }
}

// The real thing, in a child process: the fatal line and the three dumps reach the log, then the program
// aborts. The child writes its log into a folder named after its parent.
TEST_F(FatalTest, FatalErrorLogsTheReportAndAborts) {
    // The style is a global flag of the test library, so it is saved here and put back after the
    // death test.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child starts the test program anew and runs this test up to the death
    // statement, rather than going on from a fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process id keeps parallel runs apart. The child computes a different name here from its
    // own id, which is why the death statement finds the folder through getppid().
    const fs::path folder = fs::temp_directory_path() / ("karnwick-fatal-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The empty pattern accepts whatever the child prints to its error output; the checks on the
    // log below judge the report.
    EXPECT_DEATH(
        {
            AI::SetFatalExitForTesting(nullptr);
            Engine::Log::Close();
            fs::current_path(fs::temp_directory_path() / ("karnwick-fatal-" + std::to_string(getppid())));
            Engine::Log::Open();
            // The sixth node names the empty operator slot 75 (id 2111).
            AI::CodeBlock& block =
                Prepared("int 1\n int 2\n int 3\n int 4\n int 5\n op 2111\n nop\n nop\n int 9", 0x2A);
            Run(block);
        },
        "");
    GTEST_FLAG_SET(death_test_style, style);
    const std::string log = ReadLog(folder);
    // Removed before the assertions, so that a failed one does not leave the folder behind.
    fs::remove_all(folder);

    std::vector<std::string> lines;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find('\n', at);
        // For a last line without a newline, `end` is npos and substr cuts the huge length down to
        // what is left. A final newline adds no empty line.
        lines.push_back(log.substr(at, end - at));
        at = end == std::string::npos ? log.size() : end + 1;
    }
    // The faulty node shows b=004B, which is slot 75, and t=01, the operator kind. The id 42 is
    // the 0x2A given to Prepared. Nine written nodes and the end node make 10; the dump lists five
    // before the faulty node and two after it, so the last constant is missing.
    const std::vector<std::string> expected = {
        "[error] FATAL ai VM: unregistered builtin; table=2 index=75 id=2111 track=0 trackKey=0x00000000 "
        "fn=-1 world=0x00000000 model=0x00000000 objectKey=0x00000000 objectToken=0x00000000 values=5 "
        "arena=0xA0 args=0/0x0 node=%p {a=00000000 b=004B t=01}",
        "[info] ai dev[owner]: node %p - owner not found",
        "[info] ai dev[fatal-builtin]: fn id=42 track 0 node #5 (of 10)",
        "[info] ai dev[fatal-builtin]:     0 a=00000001 b=0001 t=00",
        "[info] ai dev[fatal-builtin]:     1 a=00000002 b=0001 t=00",
        "[info] ai dev[fatal-builtin]:     2 a=00000003 b=0001 t=00",
        "[info] ai dev[fatal-builtin]:     3 a=00000004 b=0001 t=00",
        "[info] ai dev[fatal-builtin]:     4 a=00000005 b=0001 t=00",
        "[info] ai dev[fatal-builtin]:  >  5 a=00000000 b=004B t=01",
        "[info] ai dev[fatal-builtin]:     6 a=00000000 b=0000 t=11",
        "[info] ai dev[fatal-builtin]:     7 a=00000000 b=0000 t=11",
        "[info] ai dev[fatal-builtin]: empty call stack",
    };
    // Stops the test on a mismatch, since the loop below uses one index for both lists; the whole
    // log is printed to show which line is extra or absent.
    ASSERT_EQ(lines.size(), expected.size()) << log;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(MatchesWithAddresses(lines[i], expected[i])) << lines[i];
}

} // namespace
