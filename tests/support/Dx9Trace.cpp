/*
 * Checks a recorded list of Direct3D 9 calls against expected ones and explains any mismatch. Both
 * assertion functions walk the trace with Matches, and on failure they put the expected call and
 * the whole trace into the message. Narrowing the trace with Only first matters most for
 * EqualsCalls, where an unrelated call counts as a difference.
 */
#include "support/Dx9Trace.h"

#include <algorithm>

namespace Karnwick::Testing {
namespace {

std::string DescribeExpected(const ExpectedCall& call) {
    std::string text(Engine::Render::DX9::D3D9::MethodName(call.method));
    text += '(';
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i)
            text += ", ";
        // An open argument prints as an asterisk, so the values 3 and open read as "(3, *)".
        text += call.args[i] ? std::to_string(*call.args[i]) : "*";
    }
    text += ")";
    if (call.result) {
        char tail[24];
        std::snprintf(tail, sizeof tail, " = 0x%08X", static_cast<unsigned>(*call.result));
        text += tail;
    }
    return text;
}

} // namespace

std::vector<TraceEntry> Only(const std::vector<TraceEntry>& trace, std::initializer_list<Method> methods) {
    std::vector<TraceEntry> selected;
    for (const TraceEntry& entry : trace)
        if (std::find(methods.begin(), methods.end(), entry.method) != methods.end())
            selected.push_back(entry);
    return selected;
}

bool Matches(const TraceEntry& entry, const ExpectedCall& expected) {
    // Fewer expected arguments than recorded ones are fine, but more can never match. This check
    // also keeps the index below within the recorded count.
    if (entry.method != expected.method || expected.args.size() > entry.args.count)
        return false;
    for (std::size_t i = 0; i < expected.args.size(); ++i)
        if (expected.args[i] && *expected.args[i] != entry.args.values[i])
            return false;
    return !expected.result || *expected.result == entry.result;
}

std::string Describe(const std::vector<TraceEntry>& trace) {
    std::string text;
    for (const TraceEntry& entry : trace)
        text += "  " + entry.ToString() + "\n";
    return text;
}

::testing::AssertionResult ContainsInOrder(const std::vector<TraceEntry>& trace,
                                           const std::vector<ExpectedCall>& expected) {
    std::size_t next = 0;
    // Each traced call satisfies at most one expected call, so expecting A twice needs two A
    // calls. For the trace A, C, B and the expected A, B, next goes 1, 1, 2 and the check passes.
    // An empty expected list passes at once.
    for (const TraceEntry& entry : trace)
        if (next < expected.size() && Matches(entry, expected[next]))
            ++next;
    if (next == expected.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the trace lacks " << DescribeExpected(expected[next])
                                         << " (after the first " << next << " expected calls); it holds:\n"
                                         << Describe(trace);
}

::testing::AssertionResult EqualsCalls(const std::vector<TraceEntry>& trace,
                                       const std::vector<ExpectedCall>& expected) {
    // Running to the longer length catches missing and extra calls: with 2 traced and 3 expected,
    // index 2 fails. The bounds are tested before Matches, so neither list is read past its end.
    for (std::size_t i = 0; i < std::max(trace.size(), expected.size()); ++i)
        if (i >= trace.size() || i >= expected.size() || !Matches(trace[i], expected[i]))
            return ::testing::AssertionFailure()
                   << "call " << i << " differs: expected "
                   << (i < expected.size() ? DescribeExpected(expected[i]) : std::string("nothing"))
                   << "; the trace:\n"
                   << Describe(trace);
    return ::testing::AssertionSuccess();
}

} // namespace Karnwick::Testing
